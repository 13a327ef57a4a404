// SPDX-License-Identifier: MIT
#pragma once

#include "updater/update_job.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

class QPushButton;
class QSystemTrayIcon;

namespace lanxing::updater {

class Downloader;

// The 256-pixel strip that fills as the download arrives.
class ProgressStrip final : public QWidget {
public:
    static constexpr int kWidth = 256;
    explicit ProgressStrip(QWidget* parent);
    void setFill(int pixels);
    int fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_fill = 0;
};

// The updater's one window: it asks for the size, checks the release's
// signed manifest, downloads off the GUI thread with progress, pause and
// resume, checks the file against the manifest, puts the new program in
// place of the old one and ends, naming the program to start next: the new
// one with the program's arguments, or after any failure the old one, so
// that a release that cannot be installed never keeps the user from the
// version that works.
class UpdaterWindow final : public QWidget {
    Q_OBJECT
public:
    // `publicKey` is the raw key; empty when the configured one is invalid.
    UpdaterWindow(UpdateJob job, std::filesystem::path directory, QByteArray publicKey);
    ~UpdaterWindow() override;

    // Shows the window and starts the work; ended() follows in every case.
    void begin();

    // What the window asks of the user; message boxes unless replaced (tests).
    void setMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }
    void setRetryHandler(std::function<bool(const QString&)> handler) { m_askRetry = std::move(handler); }

    // How long a download may go without a byte before the user is asked to
    // retry or give up (a minute unless set).
    static constexpr std::chrono::milliseconds kStallLimit{60000};
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }

    // The program to start once the window has ended: the new version after
    // an update, the old one with --no-update-check and the reason after a
    // failure; nothing when the file to replace is not a name in the
    // updater's folder. The caller starts it, after the window is gone.
    const std::optional<ProgramStart>& handOver() const { return m_handOver; }

    QPushButton& pauseButton() { return *m_pauseButton; }
    QLabel& downloadLabel() { return *m_downloadLine; }
    QLabel& percentLabel() { return *m_percent; }
    QLabel& speedLabel() { return *m_speed; }
    QLabel& elapsedLabel() { return *m_elapsed; }
    QLabel& remainingLabel() { return *m_remaining; }
    QLabel& headlineLabel() { return *m_headline; }
    ProgressStrip& strip() { return *m_strip; }
    qint64 bytesSoFar() const;
    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporary() const { return m_temporary; }

Q_SIGNALS:
    void paused(qint64 bytes);
    // The window is closed and the updater's work is over.
    void ended();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onSizeKnown(qint64 total);
    void onSizeUnknown();
    void onManifestAccepted(qint64 size);
    void onCannotCreate(const QString& reason);
    void progressTick();
    void showShare(qint64 bytes);
    void showDownloadLine();
    void togglePause();
    void onDownloaded();
    void onRejected(const QString& reason);
    void install();
    void onInstalled(bool ok);
    void watchForStall();
    void onStalled();
    void resumeDownload();
    // Ends the update without installing: shows `message` (when there is
    // one) and names the old program to start, told why.
    void fail(const QString& message, const std::string& reason);
    void finish();

    UpdateJob m_job;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    QByteArray m_publicKey;

    QLabel* m_headline = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_new = nullptr;
    QLabel* m_downloadLine = nullptr;
    QLabel* m_percent = nullptr;
    ProgressStrip* m_strip = nullptr;
    QLabel* m_speed = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QSystemTrayIcon* m_tray = nullptr;

    QTimer m_progressTick;
    QTimer m_lineTick;
    qint64 m_total = 0;
    qint64 m_lastBytes = 0;
    qint64 m_elapsedSeconds = 0;
    bool m_paused = false;
    bool m_finishing = false;
    std::chrono::milliseconds m_stallLimit = kStallLimit;
    QElapsedTimer m_sinceLastByte;
    qint64 m_bytesAtLastByte = 0;
    std::optional<ProgramStart> m_handOver;
    QPoint m_dragOffset;

    std::function<void(const QString&)> m_message;
    std::function<bool(const QString&)> m_askRetry;

    // The downloader lives on its own thread and is deleted there.
    QThread m_worker;
    Downloader* m_downloader = nullptr;
};

} // namespace lanxing::updater

// SPDX-License-Identifier: MIT
#pragma once

#include "updater/release_transfer.h"

#include <QFile>
#include <QObject>
#include <QUrl>

#include <atomic>

class QTimer;

namespace lanxing::updater {

// The updater's work off the GUI thread: the size query, the resumable
// download into the temporary file, the signature check and putting the
// file in place (a rename over a large file can make the file system write
// it out first, and the fallback copies it). Slots are invoked queued from
// the window and block the worker while they run (libcurl straight into the
// file: the fastest path on a fast link); results come back as signals.
// bytesSoFar(), interrupt() and close() may be called from any thread.
class Downloader final : public QObject {
    Q_OBJECT
public:
    Downloader(const QUrl& url, const QString& temporaryPath);
    ~Downloader() override;

    qint64 bytesSoFar() const { return m_bytes.load(); }
    // Ends the transfer in progress soon, so a queued pause() runs at once.
    void interrupt() { m_transfer.stop(); }
    // Ends the transfer in progress and every later one: the window is going.
    void close()
    {
        m_closed = true;
        m_transfer.stop();
    }

public Q_SLOTS:
    // HEAD: sizeKnown with Content-Length when the answer is 200 and has one,
    // else sizeUnknown.
    void querySize();
    // Downloads from the bytes the temporary file already holds to `total`.
    void start(qint64 total);
    // Stops the transfer, keeping what has arrived; paused() tells how much.
    // Call interrupt() first so that it need not wait for the transfer.
    void pause();
    // Fetches the address + ".sig" and checks the downloaded file against
    // it: verified() or rejected(reason).
    // An empty key counts as an invalid one.
    void verify(const QByteArray& publicKey);
    // Moves (or copies) the verified download over `target`: installed(true),
    // or installed(false) while the target cannot be replaced.
    void install(const QString& target);

Q_SIGNALS:
    void sizeKnown(qint64 total);
    void sizeUnknown();
    void finished();
    void paused(qint64 bytes);
    void verified();
    void rejected(const QString& reason);
    void installed(bool ok);

private:
    void requestNextPart();
    QTimer& retryTimer();

    std::string m_url;
    QFile m_file;
    ReleaseTransfer m_transfer;
    QTimer* m_retry = nullptr;
    qint64 m_total = 0;
    bool m_running = false;
    std::atomic<bool> m_closed{false};
    std::atomic<qint64> m_bytes{0};
};

} // namespace lanxing::updater

// SPDX-License-Identifier: MIT
#pragma once

#include "net/transfer.h"
#include "updater/release_file.h"
#include "updater/update_job.h"

#include <QObject>
#include <QUrl>

#include <atomic>

class QTimer;

namespace lanxing::updater {

// The updater's work off the GUI thread: the size query, the release's
// manifest and signature, the resumable download into the temporary file
// (hashed as it arrives and never longer than the manifest says), the check
// of the complete file and putting it in place (the rename and the syncs
// before it can make the file system write the file out). Slots are invoked
// queued from the window and block the worker while they run (libcurl
// straight into the file: the fastest path on a fast link); results come
// back as signals. bytesSoFar(), interrupt() and close() may be called from
// any thread.
class Downloader final : public QObject {
    Q_OBJECT
public:
    Downloader(const QUrl& url, const QString& temporaryPath);
    ~Downloader() override;

    qint64 bytesSoFar() const { return m_bytes.load(); }
    // Ends the transfer in progress soon, so a queued pause() runs at once.
    void interrupt() { m_session.cancel(); }
    // Ends the transfer in progress and every later one: the window is going.
    void close()
    {
        m_closed = true;
        m_session.cancel();
    }

public Q_SLOTS:
    // HEAD: sizeKnown with Content-Length when the answer is 200 and has one,
    // else sizeUnknown.
    void querySize();
    // Fetches the address + ".manifest" and + ".sig" and accepts the
    // manifest as checkReleaseManifest() does, and only when it names the
    // size the size query announced: manifestAccepted(size) or
    // rejected(reason). An empty key counts as an invalid one.
    void checkManifest(const QByteArray& publicKey, const lanxing::updater::UpdateJob& job, qint64 announced);
    // Downloads the accepted release from the bytes the temporary file
    // already holds to the manifest's size. The temporary file is created
    // on the first start: cannotCreate(reason) when anything is at its name.
    // More bytes than the manifest's size end it with rejected(reason).
    void start();
    // Stops the transfer, keeping what has arrived; paused() tells how much.
    // Call interrupt() first so that it need not wait for the transfer.
    void pause();
    // Checks the complete download's size and SHA-256 against the manifest:
    // verified() or rejected(reason).
    void verify();
    // Puts the verified download in place of `target`: installed(true), or
    // installed(false) while the target cannot be replaced.
    void install(const QString& target);

Q_SIGNALS:
    void sizeKnown(qint64 total);
    void sizeUnknown();
    void manifestAccepted(qint64 size);
    void cannotCreate(const QString& reason);
    void finished();
    void paused(qint64 bytes);
    void verified();
    // The temporary file is gone when this is sent.
    void rejected(const QString& reason);
    void installed(bool ok);

private:
    void requestNextPart();
    void reject(const QString& reason);
    QTimer& retryTimer();

    std::string m_url;
    ReleaseFile m_file;
    net::Session m_session;
    QTimer* m_retry = nullptr;
    ReleaseManifest m_manifest;
    bool m_running = false;
    std::atomic<bool> m_closed{false};
    std::atomic<qint64> m_bytes{0};
};

} // namespace lanxing::updater

// SPDX-License-Identifier: MIT
#include "updater/downloader.h"

#include <QTimer>

#include <filesystem>

namespace lanxing::updater {

namespace {

constexpr int kRetryDelayMs = 1000;
// A manifest is five short lines and a signature 64 bytes; anything much
// longer is neither.
constexpr std::size_t kMaxManifestBytes = 4096;
constexpr std::size_t kMaxSignatureBytes = 4096;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

Downloader::Downloader(const QUrl& url, const QString& temporaryPath)
    : m_url(url.toString(QUrl::FullyEncoded).toStdString())
    , m_file(std::filesystem::u8path(temporaryPath.toStdString()))
{
}

Downloader::~Downloader() = default;

QTimer& Downloader::retryTimer()
{
    // Created on first use, so it belongs to the thread the downloader runs on.
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setInterval(kRetryDelayMs);
        connect(m_retry, &QTimer::timeout, this, &Downloader::requestNextPart);
    }
    return *m_retry;
}

void Downloader::querySize()
{
    if (const std::optional<std::int64_t> length = m_transfer.contentLength(m_url))
        Q_EMIT sizeKnown(*length);
    else
        Q_EMIT sizeUnknown();
}

void Downloader::checkManifest(const QByteArray& publicKey, const UpdateJob& job, qint64 announced)
{
    std::string error;
    const std::optional<std::string> manifest = m_transfer.fetch(m_url + ".manifest", kMaxManifestBytes, error);
    if (!manifest) {
        reject(QStringLiteral("无法获取发布清单（%1）").arg(qs(error)));
        return;
    }
    const std::optional<std::string> signature = m_transfer.fetch(m_url + ".sig", kMaxSignatureBytes, error);
    if (!signature) {
        reject(QStringLiteral("无法获取签名文件（%1）").arg(qs(error)));
        return;
    }
    const std::optional<std::string> key =
        publicKey.isEmpty() ? std::nullopt : std::optional<std::string>(publicKey.toStdString());
    ManifestVerdict verdict = checkReleaseManifest(*manifest, *signature, key, job, ownReleasePlatform());
    if (!verdict.accepted) {
        reject(qs(verdict.rejection));
        return;
    }
    if (verdict.accepted->size != announced) {
        reject(QStringLiteral("服务器报告的文件长度 %1 字节与发布清单的 %2 字节不符")
                   .arg(announced)
                   .arg(verdict.accepted->size));
        return;
    }
    m_manifest = std::move(*verdict.accepted);
    Q_EMIT manifestAccepted(m_manifest.size);
}

void Downloader::start()
{
    if (m_closed)
        return;
    m_running = true;
    m_transfer.resume();
    requestNextPart();
}

void Downloader::requestNextPart()
{
    if (!m_running || m_closed)
        return;
    if (!m_file.isOpen()) {
        std::string error;
        if (!m_file.create(error)) {
            m_running = false;
            Q_EMIT cannotCreate(qs(error));
            return;
        }
    }
    const std::int64_t total = m_manifest.size;
    m_bytes = m_file.size();
    if (m_bytes < total) {
        const ReleaseTransfer::Sink sink{
            [this, total](std::string_view piece) {
                // A byte beyond the manifest's size ends the transfer: the
                // server is not sending the release.
                if (m_file.size() + static_cast<std::int64_t>(piece.size()) > total) {
                    m_tooLong = true;
                    return false;
                }
                std::string error;
                if (!m_file.append(piece, error))
                    return false;
                m_bytes = m_file.size();
                return true;
            },
            [this] {
                // The server ignored the range and sends the whole file again.
                std::string error;
                const bool emptied = m_file.restart(error);
                m_bytes = m_file.size();
                return emptied;
            }};
        const ReleaseTransfer::Outcome outcome = m_transfer.download(m_url, m_bytes.load(), sink);
        m_bytes = m_file.size();
        if (m_tooLong) {
            m_running = false;
            reject(QStringLiteral("服务器发送的数据超过发布清单所写的 %1 字节").arg(total));
            return;
        }
        // A pause or the window closing: pause() (queued next) or nothing.
        if (outcome == ReleaseTransfer::Outcome::Stopped)
            return;
    }
    if (m_bytes >= total) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    // Dropped, refused or cut short: the next attempt continues from the
    // bytes that arrived.
    retryTimer().start();
}

void Downloader::pause()
{
    m_running = false;
    if (m_retry)
        m_retry->stop();
    m_bytes = m_file.size();
    Q_EMIT paused(m_bytes);
}

void Downloader::verify()
{
    if (const std::optional<std::string> reason = downloadRejection(m_manifest, m_file.size(), m_file.sha256()))
        reject(qs(*reason));
    else
        Q_EMIT verified();
}

void Downloader::reject(const QString& reason)
{
    m_file.discard();
    m_bytes = 0;
    Q_EMIT rejected(reason);
}

void Downloader::install(const QString& target)
{
    std::string error;
    Q_EMIT installed(m_file.install(std::filesystem::u8path(target.toStdString()), error));
}

} // namespace lanxing::updater

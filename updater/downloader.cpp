// SPDX-License-Identifier: MIT
#include "updater/downloader.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <optional>

namespace lanxing::updater {

namespace {

constexpr int kRetryDelayMs = 1000;
// A manifest is five short lines and a signature 64 bytes; anything much
// longer is neither.
constexpr std::int64_t kMaxManifestBytes = 4096;
constexpr std::int64_t kMaxSignatureBytes = 4096;
// Resolving plus connecting, as two 5 s steps.
constexpr std::chrono::milliseconds kConnectTimeout{10000};
// The size query gives up when nothing arrives for this long.
constexpr std::chrono::seconds kSizeQueryStall{5};
// A download is dropped (and retried) when nothing arrives for this long.
constexpr std::chrono::seconds kDownloadStall{10};
constexpr long kMaxRedirects = 10;
// Large receive pieces: fewer callbacks and writes on a fast link.
constexpr long kReceiveBufferBytes = 1024 * 1024;

// The updater's requests: its fixed headers, only a 200 answer (or the part
// asked for), redirects only to http and https addresses, and the file's
// own bytes, which byte ranges and the manifest's size count.
net::Request releaseRequest(net::Method method, const std::string& url, std::chrono::seconds stall)
{
    net::Request request;
    request.method = method;
    request.url = url;
    request.headers = {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
                       "Accept-Language: zh-cn", "Connection: Keep-Alive", "Accept-Encoding: identity"};
    request.accept = net::Accept::Only200;
    request.maxRedirects = kMaxRedirects;
    request.decodeContent = false;
    request.timeouts.connect = kConnectTimeout;
    request.timeouts.stall = stall;
    return request;
}

// A small file at `url`, of at most `limit` bytes.
net::Result fetchSmall(net::Session& session, const std::string& url, std::int64_t limit)
{
    net::Request request = releaseRequest(net::Method::Get, url, kDownloadStall);
    request.maxBytes = limit;
    return session.perform(request);
}

// The download's bytes into the release file, counted for the window.
class ReleaseSink final : public net::BodySink {
public:
    ReleaseSink(ReleaseFile& file, std::atomic<qint64>& bytes) : m_file(file), m_bytes(bytes) {}
    bool append(std::string_view piece) override
    {
        std::string error;
        if (!m_file.append(piece, error))
            return false;
        m_bytes = m_file.size();
        return true;
    }
    bool restart() override
    {
        std::string error;
        const bool emptied = m_file.restart(error);
        m_bytes = m_file.size();
        return emptied;
    }

private:
    ReleaseFile& m_file;
    std::atomic<qint64>& m_bytes;
};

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
    const net::Result head = m_session.perform(releaseRequest(net::Method::Head, m_url, kSizeQueryStall));
    if (head.ok() && head.contentLength > 0)
        Q_EMIT sizeKnown(head.contentLength);
    else
        Q_EMIT sizeUnknown();
}

void Downloader::checkManifest(const QByteArray& publicKey, const UpdateJob& job, qint64 announced)
{
    const net::Result manifest = fetchSmall(m_session, m_url + ".manifest", kMaxManifestBytes);
    if (!manifest.ok()) {
        reject(QStringLiteral("无法获取发布清单（%1）").arg(qs(manifest.error)));
        return;
    }
    const net::Result signature = fetchSmall(m_session, m_url + ".sig", kMaxSignatureBytes);
    if (!signature.ok()) {
        reject(QStringLiteral("无法获取签名文件（%1）").arg(qs(signature.error)));
        return;
    }
    const std::optional<std::string> key =
        publicKey.isEmpty() ? std::nullopt : std::optional<std::string>(publicKey.toStdString());
    ManifestVerdict verdict = checkReleaseManifest(manifest.body, signature.body, key, job, ownReleasePlatform());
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
    m_session.resume();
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
        ReleaseSink sink(m_file, m_bytes);
        net::Request request = releaseRequest(net::Method::Get, m_url, kDownloadStall);
        request.offset = m_bytes.load();
        request.sink = &sink;
        // A byte beyond the manifest's size ends the transfer: the server is
        // not sending the release.
        request.maxBytes = total;
        request.receiveBuffer = kReceiveBufferBytes;
        const net::Result result = m_session.perform(request);
        m_bytes = m_file.size();
        if (result.failure == net::Failure::TooLarge) {
            m_running = false;
            reject(QStringLiteral("服务器发送的数据超过发布清单所写的 %1 字节").arg(total));
            return;
        }
        // A pause or the window closing: pause() (queued next) or nothing.
        if (result.failure == net::Failure::Cancelled)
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

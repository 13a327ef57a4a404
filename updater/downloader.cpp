// SPDX-License-Identifier: MIT
#include "updater/downloader.h"

#include "updater/update_job.h"

#include <QTimer>

#include <filesystem>

namespace lanxing::updater {

namespace {

constexpr int kRetryDelayMs = 1000;
// A signature file is 64 bytes; anything much longer is not one.
constexpr std::size_t kMaxSignatureBytes = 4096;

} // namespace

Downloader::Downloader(const QUrl& url, const QString& temporaryPath)
    : m_url(url.toString(QUrl::FullyEncoded).toStdString()), m_file(temporaryPath)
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

void Downloader::start(qint64 total)
{
    if (m_closed)
        return;
    m_total = total;
    m_running = true;
    m_transfer.resume();
    requestNextPart();
}

void Downloader::requestNextPart()
{
    if (!m_running || m_closed)
        return;
    // Unbuffered: libcurl hands over large pieces, each written at once.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        retryTimer().start();
        return;
    }
    m_bytes = m_file.size();
    if (m_bytes < m_total) {
        const ReleaseTransfer::Sink sink{
            [this](std::string_view piece) {
                const auto size = static_cast<qint64>(piece.size());
                if (m_file.write(piece.data(), size) != size)
                    return false;
                m_bytes += size;
                return true;
            },
            [this] {
                // The server ignored the range and sends the whole file again.
                m_bytes = 0;
                return m_file.resize(0);
            }};
        const ReleaseTransfer::Outcome outcome = m_transfer.download(m_url, m_bytes.load(), sink);
        m_bytes = m_file.size();
        // A pause or the window closing: pause() (queued next) or nothing.
        if (outcome == ReleaseTransfer::Outcome::Stopped)
            return;
    }
    if (m_bytes >= m_total) {
        m_running = false;
        m_file.close();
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
    m_file.close();
    m_bytes = m_file.size();
    Q_EMIT paused(m_bytes);
}

void Downloader::verify(const QByteArray& publicKey)
{
    std::string error;
    const std::optional<std::string> signature = m_transfer.fetch(m_url + ".sig", kMaxSignatureBytes, error);
    if (!signature) {
        Q_EMIT rejected(QStringLiteral("无法获取签名文件（%1）").arg(QString::fromStdString(error)));
        return;
    }
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        Q_EMIT rejected(QStringLiteral("无法读取下载的文件：%1").arg(file.errorString()));
        return;
    }
    const QByteArray release = file.readAll();
    const std::optional<std::string> key =
        publicKey.isEmpty() ? std::nullopt : std::optional<std::string>(publicKey.toStdString());
    if (std::optional<std::string> reason = releaseRejection(
            std::string_view(release.constData(), static_cast<std::size_t>(release.size())), *signature, key))
        Q_EMIT rejected(QString::fromStdString(*reason));
    else
        Q_EMIT verified();
}

void Downloader::install(const QString& target)
{
    std::string error;
    Q_EMIT installed(installDownload(std::filesystem::u8path(m_file.fileName().toStdString()),
                                     std::filesystem::u8path(target.toStdString()), error));
}

} // namespace lanxing::updater

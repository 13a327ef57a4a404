// SPDX-License-Identifier: MIT
#include "updater/downloader.h"

#include "updater/update_job.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <filesystem>

namespace lanxing::updater {

namespace {

constexpr int kSizeQueryTimeoutMs = 5000;
// With nothing arriving for this long the transfer is dropped and retried.
constexpr int kStallTimeoutMs = 10000;
constexpr int kRetryDelayMs = 1000;

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Redirects are followed only to http and https addresses.
void allowOnlyWebRedirects(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isDownloadAddress(target.toString().toStdString()))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
}

} // namespace

Downloader::Downloader(const QUrl& url, const QString& temporaryPath) : m_url(url), m_file(temporaryPath) {}

Downloader::~Downloader()
{
    if (m_reply)
        m_reply->abort();
}

QNetworkAccessManager& Downloader::network()
{
    // Created on first use, so it belongs to the thread the downloader runs on.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setInterval(kRetryDelayMs);
        connect(m_retry, &QTimer::timeout, this, &Downloader::requestNextPart);
    }
    return *m_network;
}

QNetworkRequest Downloader::request(const QUrl& url, int timeoutMs) const
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");
    request.setRawHeader("Accept-Language", "zh-cn");
    request.setRawHeader("Connection", "Keep-Alive");
    // Byte ranges must count the file's own bytes, not a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(timeoutMs);
    return request;
}

void Downloader::querySize()
{
    QNetworkReply* reply = network().head(request(m_url, kSizeQueryTimeoutMs));
    allowOnlyWebRedirects(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->error() == QNetworkReply::NoError && statusOf(reply) == 200 && length.isValid()
            && length.toLongLong() > 0)
            Q_EMIT sizeKnown(length.toLongLong());
        else
            Q_EMIT sizeUnknown();
    });
}

void Downloader::start(qint64 total)
{
    m_total = total;
    m_running = true;
    network();
    requestNextPart();
}

void Downloader::requestNextPart()
{
    if (!m_running || m_reply)
        return;
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        retryLater();
        return;
    }
    m_bytes = m_file.size();
    if (m_bytes >= m_total) {
        m_running = false;
        m_file.close();
        Q_EMIT finished();
        return;
    }
    QNetworkRequest get = request(m_url, kStallTimeoutMs);
    if (m_bytes > 0)
        get.setRawHeader("Range", "bytes=" + QByteArray::number(m_bytes.load()) + "-");
    m_statusChecked = false;
    m_reply = network().get(get);
    allowOnlyWebRedirects(m_reply);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onData);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::onTransferEnded);
}

void Downloader::onData()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (!m_statusChecked) {
        const int status = statusOf(reply);
        if (status == 200 && m_file.size() > 0) {
            // The server ignored the range and sends the whole file again.
            m_file.resize(0);
            m_file.seek(0);
        } else if (status != 200 && status != 206) {
            reply->abort();
            return;
        }
        m_statusChecked = true;
    }
    const QByteArray data = reply->readAll();
    if (m_file.write(data) != data.size()) {
        reply->abort();
        return;
    }
    m_bytes += data.size();
}

void Downloader::onTransferEnded()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (!m_running)
        return;
    m_file.flush();
    if (reply->error() == QNetworkReply::NoError && m_statusChecked && m_bytes >= m_total) {
        m_running = false;
        m_file.close();
        Q_EMIT finished();
        return;
    }
    // Dropped, refused or cut short: the next attempt continues from the
    // bytes that arrived.
    retryLater();
}

void Downloader::retryLater()
{
    if (m_running)
        m_retry->start();
}

void Downloader::pause()
{
    m_running = false;
    if (m_retry)
        m_retry->stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        if (m_statusChecked) {
            const QByteArray rest = reply->readAll();
            m_file.write(rest);
            m_bytes += rest.size();
        }
        reply->abort();
        reply->deleteLater();
    }
    m_file.close();
    m_bytes = m_file.size();
    Q_EMIT paused(m_bytes);
}

void Downloader::verify(const QByteArray& publicKey)
{
    QNetworkReply* reply = network().get(request(QUrl(m_url.toString() + QStringLiteral(".sig")), kStallTimeoutMs));
    allowOnlyWebRedirects(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, publicKey] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || statusOf(reply) != 200) {
            const int status = statusOf(reply);
            Q_EMIT rejected(QStringLiteral("无法获取签名文件（%1）")
                                .arg(status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
            return;
        }
        const QByteArray signature = reply->readAll();
        QFile file(m_file.fileName());
        if (!file.open(QIODevice::ReadOnly)) {
            Q_EMIT rejected(QStringLiteral("无法读取下载的文件：%1").arg(file.errorString()));
            return;
        }
        const QByteArray release = file.readAll();
        const std::optional<std::string> key =
            publicKey.isEmpty() ? std::nullopt : std::optional<std::string>(publicKey.toStdString());
        if (std::optional<std::string> reason =
                releaseRejection(std::string_view(release.constData(), static_cast<std::size_t>(release.size())),
                                 std::string_view(signature.constData(), static_cast<std::size_t>(signature.size())),
                                 key))
            Q_EMIT rejected(QString::fromStdString(*reason));
        else
            Q_EMIT verified();
    });
}

void Downloader::install(const QString& target)
{
    std::string error;
    Q_EMIT installed(installDownload(std::filesystem::u8path(m_file.fileName().toStdString()),
                                     std::filesystem::u8path(target.toStdString()), error));
}

} // namespace lanxing::updater

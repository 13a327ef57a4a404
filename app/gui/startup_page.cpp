// SPDX-License-Identifier: MIT
#include "app/gui/startup_page.h"

#include "common/text_encoding.h"

#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>

namespace lanxing {

namespace {

QString charsetIn(const QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QString decodePage(const std::string& body, const std::string& contentType)
{
    static const QRegularExpression headerCharset(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9_.:-]+))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // <meta charset="gbk"> or <meta http-equiv="Content-Type" content="text/html; charset=gbk">,
    // looked for in the page's first bytes read as Latin-1.
    static const QRegularExpression metaCharset(
        QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?([A-Za-z0-9_.:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    constexpr std::size_t kMetaWindow = 4096;

    QString charset = charsetIn(QString::fromStdString(contentType), headerCharset);
    if (charset.isEmpty())
        charset = charsetIn(QString::fromLatin1(body.data(), static_cast<qsizetype>(std::min(body.size(), kMetaWindow))),
                            metaCharset);
    if (charset == QLatin1String("gbk") || charset == QLatin1String("gb2312") || charset == QLatin1String("gb18030")
        || charset == QLatin1String("x-gbk"))
        return QString::fromStdString(gbkToUtf8(body));
    if (!charset.isEmpty() && charset != QLatin1String("utf-8") && charset != QLatin1String("utf8")) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    }
    return QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
}

QStringList imageSources(const QString& html)
{
    static const QRegularExpression img(QStringLiteral(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList sources;
    for (QRegularExpressionMatchIterator it = img.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedStart(group) >= 0) {
                sources.append(match.captured(group).trimmed());
                break;
            }
        }
    }
    return sources;
}

StartupPageLoader::StartupPageLoader(std::function<void(const StartupPage&)> onLoaded)
    : m_onLoaded(std::move(onLoaded))
{
}

StartupPageLoader::~StartupPageLoader()
{
    m_http.cancelAll();
}

void StartupPageLoader::load(const std::string& address)
{
    m_worker.post([this, address] {
        const net::Result document = m_http.fetchDocument(address);
        if (!document.ok() || document.body.empty())
            return;
        auto page = std::make_shared<StartupPage>();
        page->html = decodePage(document.body, document.contentType);
        page->address = QUrl(QString::fromStdString(document.url));
        int fetched = 0;
        for (const QString& source : imageSources(page->html)) {
            const QUrl image = page->address.resolved(QUrl(source));
            if (fetched >= kMaxImages || !isWebAddress(image) || page->images.contains(image))
                continue;
            ++fetched;
            const net::Result bytes = m_http.fetchDocument(image.toString(QUrl::FullyEncoded).toStdString());
            if (bytes.ok())
                page->images.insert(image, QByteArray::fromStdString(bytes.body));
        }
        QMetaObject::invokeMethod(
            &m_receiver, [this, page] { m_onLoaded(*page); }, Qt::QueuedConnection);
    });
}

StartupPageView::StartupPageView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
}

void StartupPageView::showPage(const StartupPage& page)
{
    m_address = page.address;
    m_images = page.images;
    document()->setBaseUrl(page.address);
    setHtml(page.html);
}

QUrl StartupPageView::resolve(const QUrl& link) const
{
    return m_address.resolved(link);
}

QVariant StartupPageView::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        const auto found = m_images.constFind(resolve(name));
        if (found != m_images.constEnd()) {
            QImage image;
            image.loadFromData(*found);
            return image;
        }
        // Nothing else is read: no local files, no addresses of other kinds.
        return QVariant();
    }
    return QTextBrowser::loadResource(type, name);
}

} // namespace lanxing

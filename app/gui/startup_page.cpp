// SPDX-License-Identifier: MIT
#include "app/gui/startup_page.h"

#include "common/text_encoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <vector>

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

namespace {

// Reads HTML tags the way the toolkit's HTML reader does, so that the tags
// seen here are the tags it sees: the same word rules (quoted values may
// hold '>'), the same comment and declaration skipping.
class TagReader {
public:
    explicit TagReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype position() const { return m_pos; }
    // At "--", the start of a comment after "<!".
    bool atComment() const { return m_pos + 1 < m_text.size() && m_text[m_pos] == u'-' && m_text[m_pos + 1] == u'-'; }
    bool at(QChar c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    // Moves past the next '<'; false when there is none.
    bool nextTag()
    {
        const qsizetype open = m_text.indexOf(u'<', m_pos);
        m_pos = open < 0 ? m_text.size() : open + 1;
        return open >= 0;
    }
    void skip(qsizetype count = 1) { m_pos = std::min(m_pos + count, m_text.size()); }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace() && m_text[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }
    bool atSpace() const { return m_pos < m_text.size() && m_text[m_pos].isSpace(); }
    // Past the next `end` (or to the end of the text).
    void skipPast(QStringView end)
    {
        const qsizetype found = m_text.indexOf(end, m_pos);
        m_pos = found < 0 ? m_text.size() : found + end.size();
    }
    // One word: in double quotes, in single quotes (a quote after a
    // backslash does not end it), or up to a space, '<', '>', '=' or "/>".
    QStringView word()
    {
        const qsizetype size = m_text.size();
        if (at(u'"')) {
            const qsizetype start = ++m_pos;
            skipPast(u"\"");
            return m_text.mid(start, std::max<qsizetype>(0, m_pos - start - 1));
        }
        if (at(u'\'')) {
            const qsizetype start = ++m_pos;
            while (m_pos < size) {
                const QChar c = m_text[m_pos++];
                if (c == u'\'' && m_text[m_pos - 2] != u'\\')
                    return m_text.mid(start, m_pos - start - 1);
            }
            return m_text.mid(start);
        }
        const qsizetype start = m_pos;
        while (m_pos < size) {
            const QChar c = m_text[m_pos];
            if (c == u'>' || c == u'<' || c == u'=' || c.isSpace()
                || (c == u'/' && m_pos + 1 < size && m_text[m_pos + 1] == u'>'))
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }
    // The attributes after a tag name: key, or key = value.
    void skipAttributes()
    {
        while (!atEnd()) {
            skipSpace();
            if (at(u'>') || at(u'/') || word().isEmpty())
                return;
            skipSpace();
            if (at(u'=')) {
                skip();
                skipSpace();
                word();
            }
        }
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// An element as written and as matched: a plain name (letters and digits)
// matches in any case, as the reader lowers it; any other name matches only
// as written, since the reader also decodes entities in it.
struct OpenElement {
    QString written;
    QString key;
};

QString keyOf(QStringView name)
{
    const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 128 && c.isLetterOrNumber();
    });
    return plain ? name.toString().toLower() : name.toString();
}

bool isOneOf(const QString& key, std::initializer_list<QLatin1String> names)
{
    return std::any_of(names.begin(), names.end(), [&key](QLatin1String n) { return key == n; });
}

} // namespace

std::optional<ClosedHtml> closeElements(QStringView html, int limit)
{
    ClosedHtml result;
    QString& out = result.html;
    out.reserve(html.size() + html.size() / 8);
    std::vector<OpenElement> open; // outermost first
    const auto topIs = [&open](std::initializer_list<QLatin1String> names) {
        return !open.empty() && isOneOf(open.back().key, names);
    };
    const auto closeTop = [&] {
        out += QLatin1String("</") + open.back().written + QLatin1Char('>');
        open.pop_back();
    };
    const auto opened = [&](QString written, QString key) {
        open.push_back({std::move(written), std::move(key)});
        result.depth = std::max(result.depth, static_cast<int>(open.size()));
        return result.depth <= limit;
    };
    const auto openImplied = [&](const char* name) {
        out += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
        return opened(QLatin1String(name), QLatin1String(name));
    };
    TagReader reader(html);
    qsizetype copied = 0; // the text before this is in `out`
    while (reader.nextTag()) {
        const qsizetype tagStart = reader.position() - 1;
        out += html.mid(copied, tagStart - copied);
        reader.skipSpace();
        if (reader.at(u'!')) { // a comment or a declaration, as written
            reader.skip();
            if (reader.atComment())
                reader.skipPast(u"-->");
            else
                reader.skipPast(u">");
            out += html.mid(tagStart, reader.position() - tagStart);
            copied = reader.position();
            continue;
        }
        if (reader.at(u'/')) { // an end tag closes up to its element, or is left out
            reader.skip();
            const QString key = keyOf(reader.word());
            reader.skipPast(u">");
            copied = reader.position();
            const auto match = std::find_if(open.rbegin(), open.rend(),
                                            [&key](const OpenElement& e) { return !key.isEmpty() && e.key == key; });
            if (match != open.rend()) {
                const auto keep = static_cast<std::size_t>(open.rend() - match) - 1;
                while (open.size() > keep)
                    closeTop();
            }
            continue;
        }
        const bool quoted = reader.at(u'"') || reader.at(u'\'');
        const QStringView name = reader.word();
        if (reader.atSpace())
            reader.skipAttributes();
        reader.skipPast(u">");
        const QStringView tag = html.mid(tagStart, reader.position() - tagStart);
        copied = reader.position();
        if (quoted)
            continue; // a name in quotes could not be closed in so many words: left out
        const QString key = keyOf(name);
        if (key.isEmpty()
            || isOneOf(key, {QLatin1String("img"), QLatin1String("br"), QLatin1String("hr"), QLatin1String("meta")})) {
            out += tag; // holds nothing
            continue;
        }
        if (key == QLatin1String("td") || key == QLatin1String("th")) {
            // A cell ends the open cells of its row; a cell outside a row
            // gets a table and a row.
            while (topIs({QLatin1String("td"), QLatin1String("th")}))
                closeTop();
            if (!topIs({QLatin1String("tr")}) && !(openImplied("table") && openImplied("tr")))
                return std::nullopt;
        } else if (key == QLatin1String("tr")) {
            while (topIs({QLatin1String("td"), QLatin1String("th"), QLatin1String("tr")}))
                closeTop();
            if (!topIs({QLatin1String("table"), QLatin1String("thead"), QLatin1String("tbody"), QLatin1String("tfoot")})
                && !openImplied("table"))
                return std::nullopt;
        } else if ((key == QLatin1String("p") || key == QLatin1String("li")) && !open.empty()
                   && open.back().key == key) {
            closeTop(); // a new paragraph or list item ends the one it would go into
        }
        out += tag;
        if (!opened(name.toString(), key))
            return std::nullopt;
    }
    out += html.mid(copied);
    while (!open.empty())
        closeTop();
    return result;
}

DocumentShape shapeOf(const QTextDocument& document)
{
    struct Frame {
        const QTextFrame* frame;
        int depth;
        qint64 weight; // of a cell in this frame: 2^(tables around it)
    };
    DocumentShape shape;
    // Walked without recursion however deep the frames go.
    std::vector<Frame> frames{{document.rootFrame(), 0, 1}};
    while (!frames.empty()) {
        const Frame at = frames.back();
        frames.pop_back();
        shape.frameNesting = std::max(shape.frameNesting, at.depth);
        qint64 weight = at.weight;
        if (const auto* table = qobject_cast<const QTextTable*>(at.frame)) {
            shape.tableCells += qint64{table->rows()} * table->columns() * weight;
            weight = std::min<qint64>(weight * 2, StartupPageLimits::kMaxTableCells + 1);
        }
        const QList<QTextFrame*> children = at.frame->childFrames();
        for (const QTextFrame* child : children)
            frames.push_back({child, at.depth + 1, weight});
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        shape.longestParagraph = std::max(shape.longestParagraph, block.length());
    shape.characters = document.characterCount();
    return shape;
}

std::optional<QImage> decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64{declared.width()} * declared.height() > StartupPageLimits::kMaxImagePixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()
        || qint64{image.width()} * image.height() > StartupPageLimits::kMaxImagePixels)
        return std::nullopt;
    return image;
}

PageDocument::PageDocument(const QUrl& address, QHash<QUrl, QImage> images, QObject* parent)
    : QTextDocument(parent), m_images(std::move(images))
{
    setBaseUrl(address);
    // Nothing from a process-wide provider either.
    setResourceProvider([](const QUrl&) { return QVariant(); });
}

std::optional<QImage> PageDocument::fetchedImage(const QUrl& name) const
{
    const auto found = m_images.constFind(baseUrl().resolved(name));
    if (found == m_images.constEnd())
        return std::nullopt;
    return *found;
}

QVariant PageDocument::loadResource(int type, const QUrl& name)
{
    switch (type) {
    case ImageResource: {
        // Never an empty answer: on one the text layout loads the image
        // from a file named by the src.
        static const QImage blank = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            return pixel;
        }();
        return fetchedImage(name).value_or(blank);
    }
    case StyleSheetResource:
        // Linked style sheets are not fetched; the page's own style
        // elements and attributes still apply.
        return QString();
    default:
        return QVariant();
    }
}

std::unique_ptr<PageDocument> buildPageDocument(const StartupPage& page)
{
    if (static_cast<std::size_t>(page.html.size()) > StartupPageLimits::kMaxPageBytes)
        return nullptr;
    const std::optional<ClosedHtml> closed = closeElements(page.html);
    if (!closed)
        return nullptr;
    auto document = std::make_unique<PageDocument>(page.address, page.images);
    document->setHtml(closed->html);
    // What the layout will walk, as built: the reader's repair of broken
    // HTML can nest tables in ways a count of tags does not see.
    const DocumentShape shape = shapeOf(*document);
    if (shape.frameNesting > StartupPageLimits::kMaxFrameNesting || shape.tableCells > StartupPageLimits::kMaxTableCells
        || shape.longestParagraph > StartupPageLimits::kMaxParagraphCharacters
        || shape.characters > StartupPageLimits::kMaxCharacters)
        return nullptr;
    return document;
}

StartupPageLoader::StartupPageLoader(Handler onLoaded) : m_onLoaded(std::move(onLoaded)) {}

StartupPageLoader::~StartupPageLoader()
{
    m_http.cancelAll();
}

void StartupPageLoader::load(const std::string& address)
{
    m_worker.post([this, address] {
        const net::Result fetched = m_http.fetchDocument(address, StartupPageLimits::kMaxPageBytes);
        if (!fetched.ok() || fetched.body.empty())
            return;
        StartupPage page;
        page.html = decodePage(fetched.body, fetched.contentType);
        page.address = QUrl(QString::fromStdString(fetched.url));
        if (!closeElements(page.html))
            return; // too deep: before any image is fetched for it
        QSet<QUrl> tried;
        for (const QString& source : imageSources(page.html)) {
            const QUrl image = page.address.resolved(QUrl(source));
            if (tried.size() >= StartupPageLimits::kMaxImages || !isWebAddress(image) || tried.contains(image))
                continue;
            tried.insert(image);
            const net::Result bytes =
                m_http.fetchDocument(image.toString(QUrl::FullyEncoded).toStdString(), StartupPageLimits::kMaxImageBytes);
            if (!bytes.ok())
                continue;
            if (std::optional<QImage> decoded = decodeImage(QByteArray::fromStdString(bytes.body)))
                page.images.insert(image, *decoded);
        }
        std::unique_ptr<PageDocument> built = buildPageDocument(page);
        if (!built)
            return;
        // Built here, used from now on by the window's thread only.
        built->moveToThread(m_receiver.thread());
        auto handOver = std::make_shared<std::unique_ptr<PageDocument>>(std::move(built));
        QMetaObject::invokeMethod(
            &m_receiver, [this, handOver] { m_onLoaded(std::move(*handOver)); }, Qt::QueuedConnection);
    });
}

StartupPageView::StartupPageView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
}

void StartupPageView::showDocument(std::unique_ptr<PageDocument> document)
{
    PageDocument* previous = m_document;
    m_document = document.release();
    m_document->setParent(this);
    setDocument(m_document);
    delete previous;
}

QUrl StartupPageView::resolve(const QUrl& link) const
{
    return m_document ? m_document->baseUrl().resolved(link) : link;
}

QVariant StartupPageView::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource && m_document) {
        if (std::optional<QImage> image = m_document->fetchedImage(name))
            return *image;
    }
    return QVariant();
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/service_worker.h"
#include "service/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lanxing {

// What the start-up page may bring. A page past a limit is not shown; an
// image past one is left out (it shows as nothing). The last four keep each
// step of the view's layout short, since the window's thread lays a page out
// in steps of a growing number of characters, each paragraph and each table
// in one go, and a table inside a table twice for every table around it.
struct StartupPageLimits {
    static constexpr std::size_t kMaxPageBytes = 512 * 1024;      // the page's text as sent (decoded)
    static constexpr std::size_t kMaxImageBytes = 2 * 1024 * 1024; // one image as sent
    static constexpr int kMaxImages = 16;                           // distinct images fetched
    static constexpr qint64 kMaxImagePixels = 1024 * 1024;          // one image decoded (4 MiB at 32 bits)
    static constexpr int kMaxNesting = 64;                          // open elements inside one another
    static constexpr int kMaxFrameNesting = 8;                      // tables (and other frames) inside one another
    static constexpr qint64 kMaxTableCells = 256;                   // a cell inside n tables counts 2^(n-1)
    static constexpr int kMaxParagraphCharacters = 8192;            // one paragraph
    static constexpr int kMaxCharacters = 32 * 1024;                // the page's text as shown
};

// The start-up page as fetched: its text, the address it came from (after
// redirects) and the images it shows, decoded, by their resolved address.
struct StartupPage {
    QString html;
    QUrl address;
    QHash<QUrl, QImage> images;
};

// The page's text: the charset of the Content-Type header, else that of the
// page's meta tag, else UTF-8.
QString decodePage(const std::string& body, const std::string& contentType);
// The src of every img tag, as written.
QStringList imageSources(const QString& html);
// The page's text with every element it opens closed in so many words,
// where the toolkit's HTML reader would close it (an end tag closes up to
// its element, a new p or li ends one directly around it, a new cell or row
// ends the open cells and rows of its table), and with the table and row
// the reader adds around a stray cell or row written out. End tags that
// close nothing and tags named in quotes are left out; img, br, hr and meta
// hold nothing; a self-closed tag ("<x/>") is taken as open until its
// parent closes. The reader, which only ever closes more than it is told,
// then nests the elements no deeper than `depth`.
struct ClosedHtml {
    QString html;
    int depth = 0;
};
// Nothing when the elements go deeper than `limit`.
std::optional<ClosedHtml> closeElements(QStringView html, int limit = StartupPageLimits::kMaxNesting);
// What of a document's build costs its layout.
struct DocumentShape {
    int frameNesting = 0;     // frames (tables, boxes) inside one another; the root frame is 0
    qint64 tableCells = 0;    // the cells of all tables, spanned ones included, weighted as in StartupPageLimits
    int longestParagraph = 0; // characters of the longest block
    int characters = 0;       // of the whole document
};
DocumentShape shapeOf(const QTextDocument& document);
// An image as sent, decoded; nothing when it cannot be read or is larger
// than StartupPageLimits::kMaxImagePixels.
std::optional<QImage> decodeImage(const QByteArray& bytes);

// The start-up page's text document. Every resource it asks for comes from
// what the loader fetched: an image not fetched is a blank pixel (the text
// layout would otherwise read the src as a file name), a style sheet is
// empty (linked style sheets are not fetched), and any other kind is nothing.
// No resource is ever read from a file, a search path or a data address.
class PageDocument final : public QTextDocument {
    Q_OBJECT
public:
    PageDocument(const QUrl& address, QHash<QUrl, QImage> images, QObject* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // The fetched image at `name` resolved against the page's address.
    std::optional<QImage> fetchedImage(const QUrl& name) const;

private:
    QHash<QUrl, QImage> m_images;
};

// The document the page's text makes, or nothing when the page or the
// document it makes goes past a limit. Works on any thread: the loader
// builds it on its own, so that reading a page never holds up the window.
std::unique_ptr<PageDocument> buildPageDocument(const StartupPage& page);

// Fetches the start-up page and its images (http and https only) on a
// worker thread of its own, builds its document there and hands it to
// `onLoaded` on the GUI thread (owned by the receiver from then on). A page
// that fails or goes past a limit is never handed over. Destroying the
// loader cancels a fetch in flight and waits for it.
class StartupPageLoader final {
public:
    using Handler = std::function<void(std::unique_ptr<PageDocument>)>;

    explicit StartupPageLoader(Handler onLoaded);
    ~StartupPageLoader();
    StartupPageLoader(const StartupPageLoader&) = delete;
    StartupPageLoader& operator=(const StartupPageLoader&) = delete;

    void load(const std::string& address);

private:
    Handler m_onLoaded;
    CurlHttpClient m_http;
    QObject m_receiver;     // on the GUI thread: the result is posted to it
    ServiceWorker m_worker; // last: joined before the members above go
};

// The HTML view of the start-up page: shows the document the loader built;
// relative links resolve against the page's address.
class StartupPageView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit StartupPageView(QWidget* parent = nullptr);
    // Shows `document` in place of the page shown before, which is deleted.
    void showDocument(std::unique_ptr<PageDocument> document);
    // `link` resolved against the page's address.
    QUrl resolve(const QUrl& link) const;
    // Only the page's fetched images; nothing of any other kind, so that
    // the browser's own loading (files, search paths) never runs.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    PageDocument* m_document = nullptr; // a child of this view
};

} // namespace lanxing

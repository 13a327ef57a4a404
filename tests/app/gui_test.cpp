// SPDX-License-Identifier: MIT
// The window's commands, offscreen.
#include "app/gui/main_window.h"
#include "app/gui/qt_call_waiter.h"
#include "app/gui/splash_window.h"
#include "app/shell/application.h"
#include "engine/plan_record.h"
#include "common/service_time.h"
#include "common/text_encoding.h"
#include "tests/app/shell_fakes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTreeWidget>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using namespace lanxing::testing;

// Receives the links handed to the system browser.
class LinkCatcher final : public QObject {
    Q_OBJECT
public:
    // Links in the order the handlers received them.
    QList<QUrl> urls;
public Q_SLOTS:
    // The name "open" is what setUrlHandler is given below. QDesktopServices calls this slot with
    // each link instead of starting a browser.
    void open(const QUrl& url) { urls.append(url); }
};

// Builds a started Application around a real MainWindow, with a scripted service, a clock the test
// sets by hand and a fixed tick source. Settings are kept in the scratch directory, so every test
// begins from the same plan of 50 draws.
struct WindowFixture : ::testing::Test {
    fs::path dir = lanxing::testing::scratchPath("lanxing-gui");
    MainWindow window;
    RecordingSplash splash;
    ScriptedService service;
    ManualClock clock;
    FixedTickSource ticks{3};
    std::unique_ptr<Application> app;
    QStringList messages;

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The newest draw and the due time of the next one. The countdown test relies on this due
        // time, 12:05:00.
        service.setNewest("20261213050", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:05:00");
        service.setRows(50);
        // With no start-up page address, no page is fetched during start-up.
        service.startup.advert1.clear(); // no page unless a test serves one
        // Messages the window reports go into messages, where tests compare them.
        window.setMessageHandler([this](const QString& text) { messages.append(text); });
        app = std::make_unique<Application>(window, window.planBox(), splash, service, clock, ticks, AppSettings(dir),
                                            Endpoints{"http://primary/appinit.php", "http://fallback/"});
        window.attach(*app);
        // start() runs here, so a failed start-up fails the test before its body runs.
        ASSERT_TRUE(app->start());
    }
    void TearDown() override { fs::remove_all(dir); }
    QString plan() { return window.planBoxWidget().toPlainText(); }
};

// The started window has its fixed 1049×667 size, all 50 stored draws in the history list, formula
// 3 selected and the countdown timer running at 100 ms.
TEST_F(WindowFixture, showsTheStartedPlan)
{
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1049, 667));
    EXPECT_EQ(window.historyList().topLevelItemCount(), 50);
    EXPECT_EQ(window.formulaCombo().currentText(), QStringLiteral("3"));
    EXPECT_TRUE(window.countdownTimer().isActive());
    EXPECT_EQ(window.countdownTimer().interval(), 100);
    EXPECT_TRUE(plan().contains(QStringLiteral("当前计划统计：总计")));
    EXPECT_EQ(window.periodLabel().text(), QStringLiteral("当前期号：20261213050"));
}

// Clicking the switch button with the same formula selected must neither create the settings file
// nor rebuild the plan. Choosing index 0 and clicking writes 1 and rebuilds.
TEST_F(WindowFixture, formulaSwitchWritesAndRebuildsOnlyOnAChange)
{
    const QString before = plan();
    QTest::mouseClick(&window.switchButton(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(app->settings().path()));
    EXPECT_EQ(plan(), before);

    window.formulaCombo().setCurrentIndex(0);
    QTest::mouseClick(&window.switchButton(), Qt::LeftButton);
    // Reading through a fresh AppSettings proves the value reached the file and is not only held
    // in memory.
    EXPECT_EQ(AppSettings(dir).readFormulaPeriods(), 1);
    EXPECT_NE(plan(), before);
    EXPECT_EQ(app->state().formulaPeriods, 1);
}

TEST_F(WindowFixture, clearAndRefetchConfirms)
{
    QTest::mouseClick(&window.clearButton(), Qt::LeftButton);
    // Clearing and fetching again reports exactly one confirmation and leaves a full plan with its
    // statistics.
    EXPECT_EQ(messages, QStringList{QStringLiteral("清理成功！计划已经重新获取。")});
    EXPECT_TRUE(plan().contains(QStringLiteral("当前计划统计")));
}

TEST_F(WindowFixture, copyPutsTheWholePlanOnTheClipboard)
{
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(&window.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plan());
    // The tip's place follows the window.
    const QPoint before = window.copyTipPosition();
    // Moving the window by (40, 30) must move the tip's point by the same amount, so the point is
    // computed when asked for and not stored.
    window.move(window.pos() + QPoint(40, 30));
    EXPECT_EQ(window.copyTipPosition(), before + QPoint(40, 30));
    // The point is the top centre of the copy button in screen coordinates.
    EXPECT_EQ(window.copyTipPosition(),
              window.copyButton().mapToGlobal(QPoint(window.copyButton().width() / 2, 0)));

    // The tip stands on that point, beside the button rather than over it.
    QTest::mouseClick(&window.copyButton(), Qt::LeftButton);
    const QLabel& tip = window.copyTip();
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.text(), QStringLiteral("已复制到剪辑版"));
    // The tip's bottom row is the row just above the point and its left edge is on the point. So
    // the tip starts at the button's middle and sits above the button.
    EXPECT_EQ(tip.geometry().bottomLeft() + QPoint(0, 1), window.copyTipPosition());
    const QRect button(window.copyButton().mapToGlobal(QPoint(0, 0)), window.copyButton().size());
    EXPECT_FALSE(tip.geometry().intersects(button));
}

// Typing, backspace, return and paste must leave the text unchanged. Select-all and cut puts the
// whole plan on the clipboard and leaves it in the box, and there is no context menu.
TEST_F(WindowFixture, planBoxRefusesEditsButCopies)
{
    CopyOnlyPlanBox& box = window.planBoxWidget();
    box.setFocus();
    const QString before = plan();
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plan(), before);

    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before); // cut copies
    EXPECT_EQ(plan(), before);                               // and leaves the text
    EXPECT_EQ(box.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(WindowFixture, linksOpenInTheBrowserOnlyAsWebAddresses)
{
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // A handler is also set for file links, so a file link that got through would be recorded here
    // rather than opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    window.openLink(QUrl(QStringLiteral("https://example.org/a b")));
    window.openLink(QUrl(QStringLiteral("file:///etc/passwd")));
    window.openLink(QUrl(QStringLiteral("javascript:alert(1)")));
    // Only the https link arrives, unchanged, space included. The file and javascript links are
    // dropped.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a b"))});
    // Handlers are removed before catcher goes out of scope, so no later test calls into a
    // destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(WindowFixture, historyColumnsShowTheirWholeTextWithTheScrollbar)
{
    QTreeWidget& list = window.historyList();
    // In the window's own font, not a smaller one.
    EXPECT_EQ(list.font(), window.font());
    // A 51st row makes the list taller than its view, so the vertical scroll bar appears.
    window.addHistoryRowAtTop("20261213051", "10,09,08,07,06,05,04,03,02,01");
    // Processing events lets the list lay itself out, so the scroll bar's visibility and the
    // column sizes are current.
    QCoreApplication::processEvents();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    EXPECT_EQ(list.topLevelItem(0)->text(1), QStringLiteral("10,09,08,07,06,05,04,03,02,01")); // kept whole
    const int shown = list.viewport()->width();
    int used = 0;
    for (int column = 0; column < 2; ++column) {
        int needed = 0;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            // The numbers show as two lines of five.
            const QString text = list.topLevelItem(row)->text(column);
            // The numbers column is measured as the two lines it is drawn in.
            // "10,09,08,07,06,05,04,03,02,01" splits into left(15) "10,09,08,07,06," and mid(15)
            // "05,04,03,02,01".
            for (const QString& line : column == 0 ? QStringList{text} : QStringList{text.left(15), text.mid(15)})
                needed = std::max(needed, list.fontMetrics().horizontalAdvance(line));
        }
        EXPECT_GT(list.header()->sectionSize(column), needed) << column;
        used += list.header()->sectionSize(column);
    }
    // Both columns together fit in the viewport beside the scroll bar, so neither is cut off.
    EXPECT_LE(used, shown);
    // Two text lines per row need at least twice the font height.
    EXPECT_GE(list.visualItemRect(list.topLevelItem(0)).height(), 2 * list.fontMetrics().height());
}

TEST_F(WindowFixture, theWindowHasOneFixedSize)
{
    EXPECT_EQ(window.minimumSize(), QSize(1049, 667));
    EXPECT_EQ(window.maximumSize(), QSize(1049, 667));
}

TEST_F(WindowFixture, noPlanTextGoesUnderTheFormulaPanel)
{
    const QWidget& panel = window.formulaPanel();
    // These fixed rectangles are in window coordinates.
    EXPECT_EQ(panel.geometry(), QRect(332, 222, 186, 32));
    EXPECT_EQ(window.formulaCombo().geometry(), QRect(89, 5, 40, 20));
    EXPECT_EQ(window.switchButton().geometry(), QRect(128, 0, 57, 31));
    EXPECT_EQ(window.planBoxWidget().geometry(), QRect(5, 222, 530, 395));
    // The plan's text lives in the viewport; the panel stays out of it.
    const QWidget* viewport = window.planBoxWidget().viewport();
    const QRect text(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    EXPECT_FALSE(text.intersects(panel.geometry())) << text.y() << " " << panel.geometry().bottom();
    // The panel spans 222 to 253, so its bottom is 222 + 32 − 1 = 253. The viewport must start at
    // 254 plus the frame width: directly below the panel and inside the box's frame.
    EXPECT_EQ(text.top(), panel.geometry().bottom() + 1 + window.planBoxWidget().frameWidth());
}

TEST_F(WindowFixture, anOutageIsShownNearTheCountdownUntilACheckSucceeds)
{
    // isVisibleTo asks whether the label itself is hidden, whatever the window's own state.
    EXPECT_FALSE(window.serviceUnansweredLabel().isVisibleTo(&window));
    window.setServiceStatus(ServiceStatus::NotAnswering);
    EXPECT_TRUE(window.serviceUnansweredLabel().isVisible());
    EXPECT_EQ(window.serviceUnansweredLabel().text(), QStringLiteral("数据服务无响应，正在重试……"));
    // Below the countdown, above the plan box.
    const QRect label = window.serviceUnansweredLabel().geometry();
    EXPECT_GT(label.top(), window.countdownLabel().geometry().bottom());
    EXPECT_LT(label.bottom(), window.planBoxWidget().geometry().top());
    window.setServiceStatus(ServiceStatus::DataUnusable);
    EXPECT_EQ(window.serviceUnansweredLabel().text(), QStringLiteral("数据服务的数据无法使用，正在重试……"));
    // A successful answer hides the label again.
    window.setServiceStatus(ServiceStatus::Answering);
    EXPECT_FALSE(window.serviceUnansweredLabel().isVisible());
}

// A web server on a loopback port of its own, serving the start-up page.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    std::string base;

    // `routes` adds a test's own pages before the server starts.
    explicit PageServer(const std::function<void(httplib::Server&)>& routes = {})
    {
        // A 3×2 red picture, encoded once as PNG and served at /pages/pic.png.
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const std::string pictureBytes = png.toStdString();

        // Reaches the page only through a redirect, so the view must follow it and use the final
        // address as the base.
        server.Get("/start", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/pages/index.html");
        });
        server.Get("/pages/index.html", [](const httplib::Request&, httplib::Response& res) {
            // Holds a relative link, a relative image, a root-relative image with a query, and an
            // image given as a file URL.
            res.set_content(utf8ToGbk("<html><body><p>欢迎使用</p><a href=\"next.html\">下一页</a>"
                                      "<img src=\"pic.png\"><img src='/pages/pic.png?again'>"
                                      "<img src=\"file:///etc/hostname\"></body></html>"),
                            "text/html; charset=GBK");
        });
        // The header names no character set, so only the meta tag says that the body is GBK.
        server.Get("/pages/meta.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(utf8ToGbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset=gb2312\"></head><body>元标记的字符集</body></html>"),
                            "text/html");
        });
        server.Get("/pages/pic.png", [pictureBytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(pictureBytes, "image/png");
        });
        // Redirects to a file URL, which the view must not follow.
        server.Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        // Test routes are added before binding, so they exist before the first request can arrive.
        if (routes)
            routes(server);
        // One request per connection: stopping never waits for a kept-alive one.
        server.set_keep_alive_max_count(1);
        // Binding to any port lets the system choose a free one on loopback. The server's base
        // address is built from that port.
        const int port = server.bind_to_any_port("127.0.0.1");
        base = "http://127.0.0.1:" + std::to_string(port);
        thread = std::thread([this] { server.listen_after_bind(); });
        // The server starts listening on its own thread. Waiting until it runs keeps the first
        // request from arriving before it listens.
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
        // stop() ends the listen loop, and join then waits for the thread to finish before the
        // server object is destroyed.
        server.stop();
        thread.join();
    }
};

TEST_F(WindowFixture, theStartupPageIsShownAsTheServiceSendsIt)
{
    PageServer pages;
    StartupPageView& view = window.startupPage();
    const auto showing = [&view](const char* text) {
        return QTest::qWaitFor([&] { return view.toPlainText().contains(QString::fromUtf8(text)); }, 10000);
    };
    // Redirected, GBK by its header, relative addresses against where it came from.
    window.setStartupPageAddress(pages.base + "/start");
    ASSERT_TRUE(showing("欢迎使用")) << view.toPlainText().toStdString();
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("下一页")));
    // The base address is where the redirect ended, so relative names resolve under /pages/.
    EXPECT_EQ(view.document()->baseUrl(), QUrl(QString::fromStdString(pages.base + "/pages/index.html")));
    // The relative image and the root-relative one with a query both resolve against the base and
    // load the 3×2 picture.
    for (const char* source : {"pic.png", "/pages/pic.png?again"}) {
        const QImage image = view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(source))).value<QImage>();
        EXPECT_EQ(image.size(), QSize(3, 2)) << source;
    }
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());

    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // A relative link from the page is resolved against the page's base before it is handed to the
    // browser.
    window.openLink(QUrl(QStringLiteral("next.html")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QString::fromStdString(pages.base + "/pages/next.html"))});

    // A redirect out of http and https is not followed; the page after it
    // (loaded in order) tells that it has been dealt with. GBK by its meta tag.
    window.setStartupPageAddress(pages.base + "/tofile");
    window.setStartupPageAddress(pages.base + "/pages/meta.html");
    ASSERT_TRUE(showing("元标记的字符集")) << view.toPlainText().toStdString();
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("root:")));
}

// Encodes an image as PNG bytes in memory, for serving from test routes.
QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Nothing of a local file: no bytes, no text, no image larger than the blank
// pixel that stands for a missing one.
bool holdsNothing(const QVariant& value)
{
    // Besides an invalid value and empty text or bytes, an image or pixmap no larger than 1×1
    // counts as nothing. Any other type counts as content, so an unexpected kind of value fails
    // the check.
    if (!value.isValid())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    case QMetaType::QImage:
        return value.value<QImage>().width() <= 1 && value.value<QImage>().height() <= 1;
    case QMetaType::QPixmap:
        return value.value<QPixmap>().width() <= 1 && value.value<QPixmap>().height() <= 1;
    default:
        return false;
    }
}

// Every local source is offered here: a file URL, a plain path, a name relative to the working
// folder, a table background, a style sheet link and an @import. Any one of them, read, would push
// the page well past 300 pixels.
TEST_F(WindowFixture, theStartupPageReadsNoLocalFile)
{
    // A tall picture and a style sheet with a tall margin: either one, read,
    // makes the page far taller than its one line of text.
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString picture = local.filePath(QStringLiteral("tall.png"));
    QImage tall(40, 900, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(picture));
    const QString sheet = local.filePath(QStringLiteral("page.css"));
    writeFile(sheet.toStdString(), "p { margin-top: 900px; }");
    const QString fileUrl = QUrl::fromLocalFile(picture).toString();
    const QString sheetUrl = QUrl::fromLocalFile(sheet).toString();
    // %1 is the sheet's file URL and %2 its plain path. The @import uses the file URL.
    QString html = QStringLiteral("<html><head>"
                                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">"
                                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"%2\">"
                                  "<style>@import url(%1);</style>")
                       .arg(sheetUrl, sheet);
    // %1 is the picture's file URL and %2 its plain path. "tall.png" is relative, and only
    // resolves to the picture if the working folder is searched.
    QString body = QStringLiteral("<p>本地</p><img src=\"%1\"><img src=\"%2\"><img src=\"tall.png\">"
                                  "<table background=\"%1\"><tr><td>x</td></tr></table>")
                       .arg(fileUrl, picture);
#ifndef _WIN32
    // A FIFO never answers a read until someone writes to it.
    const QString fifo = local.filePath(QStringLiteral("pipe"));
    // Mode 0600 makes a named pipe that only this user may open.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    html += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">").arg(fifo);
    body += QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(fifo, QUrl::fromLocalFile(fifo).toString());
#endif
    html += QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
    // The route holds html by reference. html is declared before pages, so it outlives the server
    // that reads it.
    PageServer pages([&html](httplib::Server& server) {
        server.Get("/local.html", [&html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html.toStdString(), "text/html; charset=UTF-8");
        });
    });

    // The watchdog frees a window thread stuck on the FIFO, and tells.
    std::atomic<bool> done{false};
    std::atomic<bool> freed{false};
    // Checks every 50 ms. After 20 seconds it sets freed and opens the FIFO on every pass until
    // done, so a read blocked on the FIFO ends.
    std::thread watchdog([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() > giveUp) {
                freed = true;
#ifndef _WIN32
                std::fstream open(fifo.toStdString(), std::ios::in | std::ios::out); // closing it ends the read
#endif
            }
        }
    });
    // Relative names are tried against the working folder as a last resort.
    const QString before = QDir::currentPath();
    // The temporary folder becomes the working folder, so a relative "tall.png" would find the
    // file if it were ever looked up there.
    QDir::setCurrent(local.path());
    StartupPageView& view = window.startupPage();
    window.setStartupPageAddress(pages.base + "/local.html");
    const bool shown =
        QTest::qWaitFor([&] { return view.toPlainText().contains(QStringLiteral("本地")); }, 30000);
    // Both calls force any resource the page would load during layout or painting to be asked for
    // before the checks.
    const QSizeF size = view.document()->size(); // lays the whole page out
    view.grab();                                  // and paints it
    // The working folder is restored and the watchdog joined before any ASSERT can return early. A
    // joinable std::thread being destroyed would end the program.
    QDir::setCurrent(before);
    done = true;
    watchdog.join();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(freed) << "the window waited on a FIFO";
    // Plain text of one line stays far below 300 pixels. Either local resource would reach about
    // 900.
    EXPECT_LT(size.height(), 300) << "a local picture or style sheet was used";

    // Asked for directly, no kind of resource gives anything of a file.
    const QString passwd = QStringLiteral("/etc/passwd");
    // The same files are named as file URLs and as bare paths, along with a system file in both
    // forms.
    for (const QUrl& name : {QUrl::fromLocalFile(sheet), QUrl::fromLocalFile(picture), QUrl(sheet), QUrl(picture),
                             QUrl(QStringLiteral("file:///etc/passwd")), QUrl(passwd)}) {
        // Every resource type is tried. The document's own resource cache is checked too, so
        // nothing reaches it by another route.
        for (int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                         int(QTextDocument::StyleSheetResource), int(QTextDocument::MarkdownResource),
                         int(QTextDocument::UserResource)}) {
            EXPECT_FALSE(view.loadResource(type, name).isValid()) << type << " " << name.toString().toStdString();
            EXPECT_TRUE(holdsNothing(view.document()->resource(type, name)))
                << type << " " << name.toString().toStdString();
        }
    }
}

TEST_F(WindowFixture, theStartupPageStaysWithinItsLimits)
{
    using Limits = StartupPageLimits;
    std::atomic<bool> released{false};
    // Its destructor runs on any exit from the test, including an early ASSERT. It is declared
    // after pages, so it runs before the server stops, letting the held response end first.
    struct Release { // lets the held page go before the server stops
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    };
    // Counts fetches of the small pictures. The handler runs on the server's thread, hence the
    // atomic.
    std::atomic<int> pictureRequests{0};
    const std::string smallPicture = pngOf([] {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }()).toStdString();
    // Over the byte limit: noise does not compress (and has no more pixels
    // than allowed). Over the pixel limit: one colour, a few bytes.
    const std::string heavyPicture = pngOf([] {
        QImage image(1024, 1024, QImage::Format_RGB32);
        std::mt19937 noise(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = noise();
        }
        return image;
    }()).toStdString();
    ASSERT_GT(heavyPicture.size(), Limits::kMaxImageBytes);
    // A single colour compresses to a few bytes, yet 2048×1024 pixels exceeds the pixel limit.
    const std::string widePicture = pngOf([] {
        QImage image(2048, 1024, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }()).toStdString();
    ASSERT_LT(widePicture.size(), Limits::kMaxImageBytes);

    // Opens levels of <div> and never closes them, then adds the text.
    const auto nested = [](int levels, const char* text) {
        std::string page;
        for (int i = 0; i < levels; ++i)
            page += "<div>";
        return page + text;
    };
    // Two oversized pictures come first, followed by four more small ones than the image limit
    // allows.
    std::string pictures = "<p>图片</p><img src=\"heavy.png\"><img src=\"wide.png\">";
    for (int i = 0; i < Limits::kMaxImages + 4; ++i)
        pictures += "<img src=\"small" + std::to_string(i) + ".png\">";

    PageServer pages([&](httplib::Server& server) {
        // The body is moved into each handler, so it outlives this lambda.
        const auto serve = [&server](const std::string& path, std::string body, const char* type) {
            server.Get(path, [body = std::move(body), type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            });
        };
        // Exactly at the nesting limit is shown. One level deeper is refused.
        serve("/deepest.html", nested(Limits::kMaxNesting, "最深"), "text/html; charset=UTF-8");
        serve("/too-deep.html", nested(Limits::kMaxNesting + 1, "太深"), "text/html; charset=UTF-8");
        std::string large = "<p>太大</p>";
        // Padding with spaces makes the page one byte over the page limit.
        large.resize(Limits::kMaxPageBytes + 1, ' ');
        serve("/too-large.html", large, "text/html; charset=UTF-8");
        // The first cell plus kMaxTableCells more puts one cell over the limit in a single row.
        std::string cells = "<table><tr><td>太多";
        for (int i = 1; i <= Limits::kMaxTableCells; ++i)
            cells += "<td>x";
        serve("/too-many-cells.html", cells, "text/html; charset=UTF-8");
        // kMaxParagraphCharacters x's plus the two characters of "太长" put the paragraph over its
        // limit.
        serve("/too-long.html", "<p>太长" + std::string(Limits::kMaxParagraphCharacters, 'x'), "text/html; charset=UTF-8");
        serve("/pictures.html", pictures, "text/html; charset=UTF-8");
        serve("/heavy.png", heavyPicture, "image/png");
        serve("/wide.png", widePicture, "image/png");
        // One route serves every small picture name, such as small0.png, and counts each request.
        server.Get(R"(/small\d+\.png)", [&](const httplib::Request&, httplib::Response& res) {
            ++pictureRequests;
            res.set_content(smallPicture, "image/png");
        });
        // A page with no length that sends twice the limit and then holds the
        // connection open: only a loader that stops reading at the limit
        // gets past it. (Of a type the server sends uncompressed, so that
        // the bytes leave as they are written.)
        server.Get("/endless.html", [&released](const httplib::Request&, httplib::Response& res) {
            // No length is sent. Each call writes a chunk of at least 64 KiB until twice the page
            // limit has gone out. It then holds for up to 600 × 50 ms = 30 s, until released or
            // the client has gone, and returns false to end the response.
            res.set_chunked_content_provider("application/octet-stream", [&released](size_t offset, httplib::DataSink& sink) {
                // Built once on first use and shared by every later call.
                static const std::string chunk = [] {
                    std::string text;
                    while (text.size() < 64 * 1024)
                        text += "<p>无尽</p>";
                    return text;
                }();
                if (offset < 2 * Limits::kMaxPageBytes)
                    return sink.write(chunk.data(), chunk.size());
                for (int i = 0; i < 600 && !released && sink.is_writable(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            });
        });
    });
    const Release release{released};
    StartupPageView& view = window.startupPage();
    const auto showing = [&view](const char* text, int milliseconds = 20000) {
        return QTest::qWaitFor([&] { return view.toPlainText().contains(QString::fromUtf8(text)); }, milliseconds);
    };
    // Every text the view has had is recorded, so a refused page that showed even briefly is
    // caught below.
    QStringList shown; // every text the view has had
    QObject::connect(&view, &QTextEdit::textChanged, &view, [&] { shown.append(view.toPlainText()); });
    window.setStartupPageAddress(pages.base + "/deepest.html");
    ASSERT_TRUE(showing("最深"));

    // Pages are loaded in order: once the last one shows, those before it
    // have been dealt with.
    for (const char* refused : {"/too-deep.html", "/too-large.html", "/too-many-cells.html", "/too-long.html", "/endless.html"})
        window.setStartupPageAddress(pages.base + refused);
    window.setStartupPageAddress(pages.base + "/pictures.html");
    // Well within the transfer's own time limit, which would otherwise end
    // the held page.
    ASSERT_TRUE(showing("图片", 8000));
    for (const char* text : {"太深", "太大", "太多", "太长", "无尽"})
        EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(QString::fromUtf8(text))) << text;

    // The heavy and the wide picture take two of the places; the small ones
    // fill the rest, and the last of them are not fetched.
    const auto image = [&view](const char* source) {
        return view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(source))).value<QImage>();
    };
    // The heavy and the wide picture are not loaded, while a small one loads at its 3×2 size.
    EXPECT_TRUE(image("heavy.png").isNull());
    EXPECT_TRUE(image("wide.png").isNull());
    EXPECT_EQ(image("small0.png").size(), QSize(3, 2));
    // The two oversized pictures take two of the kMaxImages places, so kMaxImages − 2 small ones
    // are fetched.
    EXPECT_EQ(pictureRequests, Limits::kMaxImages - 2);
    // The last small picture, number kMaxImages + 3, is beyond the limit and is never fetched.
    EXPECT_TRUE(image(("small" + std::to_string(Limits::kMaxImages + 3) + ".png").c_str()).isNull());
}

// The character set is taken from the header first, then from a meta tag in either form. When the
// header gives a set, the meta tag is ignored.
TEST(PageText, charsetComesFromTheHeaderThenTheMetaTag)
{
    const std::string gbk = utf8ToGbk("开奖");
    struct Case {
        std::string body;
        const char* contentType;
    } cases[] = {
        {gbk, "text/html; charset=GBK"},
        {gbk, "text/html;charset=\"gb2312\""},
        {"<meta charset=gbk>" + gbk, "text/html"},
        {"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=GB18030'>" + gbk, ""},
        {"<meta charset=\"gbk\">" + std::string("开奖"), "text/html; charset=utf-8"}, // the header wins
        {"开奖", ""},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(decodePage(c.body, c.contentType).endsWith(QStringLiteral("开奖"))) << c.contentType;
    // Sources are found in tags and attributes of either case and with any quoting. A space inside
    // quotes stays part of the name.
    EXPECT_EQ(imageSources(QStringLiteral("<IMG alt=x SRC=a.png><img src=\"b c.png\"><img src='d.gif'>")),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b c.png"), QStringLiteral("d.gif")}));
}

// closeElements writes every end tag where QTextDocument would end the element. Its depth is the
// deepest nesting that results: "<p>a<p>b<P>c" has depth 1, because each new paragraph ends the
// open one.
TEST(PageText, elementsAreClosedWhereTheReaderClosesThem)
{
    struct Case {
        const char* html;
        const char* closed;
        int depth;
    } cases[] = {
        {"<div><div><span>x</span></div></div>", "<div><div><span>x</span></div></div>", 3},
        {"<p>a<p>b<P>c", "<p>a</p><p>b</p><P>c</P>", 1}, // a new paragraph ends the open one
        {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>", 2},
        {"<table><tr><td>a<td>b<tr><td>c</table>",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 3},
        {"<td>a", "<table><tr><td>a</td></tr></table>", 3}, // the table and row the reader adds
        {"</b></font><div>x", "<div>x</div>", 1},          // end tags that close nothing
        {"<div><b><i></div>x", "<div><b><i></i></b></div>x", 3},
        {"<div title=\"a>b<div>\"><DIV>x", "<div title=\"a>b<div>\"><DIV>x</DIV></div>", 2},
        {"<!-- <div><div> --><!DOCTYPE html><br><img src=x>", "<!-- <div><div> --><!DOCTYPE html><br><img src=x>", 0},
        {"<\"odd name\">x", "x", 0},                        // a name in quotes is left out
        {"a < b", "a < b</b>", 1},                           // the reader takes "< b" for a tag too
    };
    for (const Case& c : cases) {
        const std::optional<ClosedHtml> closed = closeElements(QString::fromUtf8(c.html));
        ASSERT_TRUE(closed) << c.html;
        EXPECT_EQ(closed->html, QString::fromUtf8(c.closed)) << c.html;
        EXPECT_EQ(closed->depth, c.depth) << c.html;
        // The reader makes the same of both.
        QTextDocument original;
        QTextDocument rewritten;
        original.setHtml(QString::fromUtf8(c.html));
        rewritten.setHtml(closed->html);
        // The rewritten page must give the same plain text as the original, so closing changes
        // only structure.
        EXPECT_EQ(rewritten.toPlainText(), original.toPlainText()) << c.html;
    }

    // An end tag that the reader ignores, because the element it names was
    // ended by a new paragraph, must not let the rest nest unseen: each
    // round of this page leaves the reader's lists ten levels deeper.
    const QString round = QStringLiteral("<p><b><p>") + QStringLiteral("<ul>").repeated(10)
                          + QStringLiteral("<li>x</b>");
    const QString page = round.repeated(20);
    const auto deepestList = [](const QString& html) {
        QTextDocument document;
        document.setHtml(html);
        int deepest = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (const QTextList* list = block.textList())
                deepest = std::max(deepest, list->format().indent());
        return deepest;
    };
    const std::optional<ClosedHtml> closed = closeElements(page);
    ASSERT_TRUE(closed);
    // Only the rewritten page keeps list indentation within the computed depth.
    EXPECT_GT(deepestList(page), closed->depth); // what the reader makes of the page as sent
    EXPECT_LE(deepestList(closed->html), closed->depth);
    // 100000 nested divs are refused, and closeElements returns nothing.
    EXPECT_FALSE(closeElements(QStringLiteral("<div>").repeated(100000)));
}

TEST(PageText, documentsPastALayoutLimitAreRefused)
{
    using Limits = StartupPageLimits;
    const auto tables = [](int levels) {
        return QStringLiteral("<table><tr><td>").repeated(levels) + QStringLiteral("x");
    };
    // Each cell adds "<td>x". tables(n) nests n tables, one cell deep each.
    const auto cells = [](int count) { return QStringLiteral("<td>x").repeated(count); };
    const auto paragraph = [](int characters) { return QStringLiteral("<p>") + QString(characters, QLatin1Char('x')); };
    struct Case {
        QString html;
        bool shown;
    } cases[] = {
        {QStringLiteral("<div>").repeated(Limits::kMaxNesting) + QStringLiteral("x"), true},
        {QStringLiteral("<div>").repeated(Limits::kMaxNesting + 1) + QStringLiteral("x"), false},
        {tables(Limits::kMaxFrameNesting), true},
        {tables(Limits::kMaxFrameNesting + 1), false},
        {QStringLiteral("<table><tr>") + cells(Limits::kMaxTableCells), true},
        {QStringLiteral("<table><tr>") + cells(Limits::kMaxTableCells + 1), false},
        // A cell of a table inside a table counts twice: 1 + 2 * n cells.
        {QStringLiteral("<table><tr><td><table><tr>") + cells((Limits::kMaxTableCells - 1) / 2), true},
        {QStringLiteral("<table><tr><td><table><tr>") + cells((Limits::kMaxTableCells - 1) / 2 + 1), false},
        {paragraph(Limits::kMaxParagraphCharacters - 1), true}, // with its paragraph end
        {paragraph(Limits::kMaxParagraphCharacters), false},
        {paragraph(999).repeated(Limits::kMaxCharacters / 1000), true}, // 1000 characters each
        {paragraph(999).repeated(Limits::kMaxCharacters / 1000 + 1), false},
        {QString(static_cast<int>(Limits::kMaxPageBytes) - 1, QLatin1Char(' ')) + QLatin1Char('x'), true},
        {QString(static_cast<int>(Limits::kMaxPageBytes), QLatin1Char(' ')) + QLatin1Char('x'), false},
    };
    const QUrl address(QStringLiteral("http://127.0.0.1/"));
    // A null document means the page is refused.
    for (const Case& c : cases)
        EXPECT_EQ(buildPageDocument({c.html, address, {}}) != nullptr, c.shown) << c.html.left(80).toStdString();
}

TEST(ClosingTheWindow, cancelsTheCallInFlightAndEveryLaterOne)
{
    BlockingService inner;
    QtCallWaiter waiter;
    // The last argument is called to cancel. Here it aborts the blocked call in inner.
    WorkerDrawService service(inner, waiter, [&inner] { inner.abort(); });
    MainWindow window;
    window.show();
    // The window closes while the call waits on the worker.
    inner.onEntered = [&window] {
        QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
    };
    bool answered = true;
    std::vector<std::string> pieces;
    // A zero-delay timer starts the call inside the event loop that exec runs.
    QTimer::singleShot(0, &window, [&] { answered = service.newestDraw(pieces); });
    QApplication::exec(); // ends once the last window has closed
    EXPECT_FALSE(answered);
    EXPECT_TRUE(inner.aborted());
    EXPECT_TRUE(service.cancelled());
    // Once cancelled, a later call fails without reaching inner: calls stays at 1.
    EXPECT_FALSE(service.newestDraw(pieces));
    EXPECT_EQ(inner.calls, 1);
}

// Counts the paint events of the widgets that `watched` picks, application-wide.
class PaintWatch final : public QObject {
public:
    // Installed on the whole application, so it sees every object's events from construction until
    // destruction.
    PaintWatch(std::function<bool(QObject*)> watched, std::function<void()> onPaint = {})
        : m_watched(std::move(watched)), m_onPaint(std::move(onPaint))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_watched(object)) {
            ++paints;
            if (m_onPaint)
                m_onPaint();
        }
        // Returning false lets each event go on to its widget, so the watch only counts.
        return false;
    }
    int paints = 0;

private:
    std::function<bool(QObject*)> m_watched;
    std::function<void()> m_onPaint;
};

// The splash is painted in the wait for the connection, not before its
// request goes out: the two go on side by side.
TEST(Splash, isPaintedWhileTheConnectionIsUnderWay)
{
    // init does not return until open() is called. The paint watch below calls it on each splash
    // paint.
    GatedService inner(GatedService::Gated::Init); // init waits for the first paint
    QtCallWaiter waiter;
    WorkerDrawService service(inner, waiter, {});
    PaintWatch splashPaints([](QObject* object) { return qobject_cast<SplashWindow*>(object) != nullptr; },
                            [&inner] { inner.open(); });
    QtSplashController splash;
    ASSERT_TRUE(splash.show("正在连接服务器……"));
    // Showing the splash does not paint it at once. A paint here would mean painting came before
    // the request.
    EXPECT_EQ(splashPaints.paints, 0);
    EXPECT_TRUE(service.init("http://primary/appinit.php", kAppId));
    // The gate opened while init waited, so the splash was painted during the connection.
    EXPECT_TRUE(inner.openedInTime());
    EXPECT_GT(splashPaints.paints, 0);
    EXPECT_TRUE(splash.close());
}

// What the application asks of a scripted service, with `beforeRecentDraws`
// run as the draw load asks for the recent draws.
class SlowRecentDraws final : public DrawService {
public:
    // Forwards every call to inner, running the hook just before selectDraw.
    SlowRecentDraws(ScriptedService& inner, std::function<void()> beforeRecentDraws)
        : m_inner(inner), m_beforeRecentDraws(std::move(beforeRecentDraws))
    {
    }
    bool init(const std::string& url, std::int32_t appId) override { return m_inner.init(url, appId); }
    void setInitAttemptObserver(std::function<void(int)> observer) override
    {
        m_inner.setInitAttemptObserver(std::move(observer));
    }
    StartupData copyStartupData() override { return m_inner.copyStartupData(); }
    std::string newestPeriod() override { return m_inner.newestPeriod(); }
    bool newestDraw(std::vector<std::string>& pieces) override { return m_inner.newestDraw(pieces); }
    bool selectDraw(std::int32_t count, DrawTable& table) override
    {
        m_beforeRecentDraws();
        return m_inner.selectDraw(count, table);
    }
    std::string lastError() override { return m_inner.lastError(); }
    bool lastCallAnswered() override { return m_inner.lastCallAnswered(); }

private:
    ScriptedService& m_inner;
    std::function<void()> m_beforeRecentDraws;
};

// The start-up page given during start-up is fetched once the window has
// been painted with the first plan, however long start-up takes.
TEST(StartupPage, givenDuringStartUpIsFetchedOnceTheFirstPlanIsPainted)
{
    // Set on the server's thread when the page is fetched, hence the atomic.
    std::atomic<bool> served{false};
    PageServer pages([&served](httplib::Server& server) {
        server.Get("/early.html", [&served](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>早到的页面</p>", "text/html; charset=utf-8");
            served = true;
        });
    });
    ScriptedService scripted;
    scripted.setNewest("20261213050", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:05:00");
    scripted.setRows(50);
    scripted.startup.advert1 = pages.base + "/early.html";
    // The recent draws come late, with the window's events running meanwhile:
    // time enough to fetch the page and show it.
    SlowRecentDraws service(scripted, [] { QTest::qWait(300); });
    const fs::path dir = lanxing::testing::scratchPath("lanxing-gui-early-page");
    fs::remove_all(dir);
    fs::create_directories(dir);
    MainWindow window;
    // Any message from the window fails the test.
    window.setMessageHandler([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    RecordingSplash splash;
    ManualClock clock;
    FixedTickSource ticks{3};
    Application app(window, window.planBox(), splash, service, clock, ticks, AppSettings(dir),
                    Endpoints{"http://primary/appinit.php", "http://fallback/"});
    window.attach(app);
    PaintWatch windowPaints([&window](QObject* object) { return object == &window; });
    int paintsBeforeThePage = -1;
    StartupPageView& view = window.startupPage();
    // Records how many times the window had been painted when the page text first arrived.
    QObject::connect(&view, &QTextEdit::textChanged, &view, [&] {
        if (paintsBeforeThePage < 0)
            paintsBeforeThePage = windowPaints.paints;
    });
    ASSERT_TRUE(app.start());
    // start() returned without the page having been fetched, however long the recent draws took.
    EXPECT_FALSE(served);
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.toPlainText().contains(QStringLiteral("早到的页面")); }, 10000));
    // The window had been painted at least once before the page appeared.
    EXPECT_GT(paintsBeforeThePage, 0);
    fs::remove_all(dir);
}

TEST(Splash, hasNoMaximiseOrMinimiseButtonAndShowsItsMessage)
{
    QtSplashController splash;
    ASSERT_TRUE(splash.show("正在连接服务器……"));
    const Qt::WindowFlags flags = splash.window()->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes make the splash impossible to resize.
    EXPECT_EQ(splash.window()->minimumSize(), splash.window()->maximumSize());
    splash.setMessage("正在连接服务器……\n第 2 次尝试");
    // A message of two lines is kept whole, newline included.
    EXPECT_EQ(splash.window()->message(), QStringLiteral("正在连接服务器……\n第 2 次尝试"));
    EXPECT_TRUE(splash.close());
}

TEST_F(WindowFixture, statsWindowShowsTheRecordAndFollowsEveryDraw)
{
    // 统计 sits between the two buttons below the plan, on their row.
    const QRect stats = window.statsButton().geometry();
    EXPECT_GT(stats.left(), window.clearButton().geometry().right());
    EXPECT_LT(stats.right(), window.copyButton().geometry().left());
    EXPECT_EQ(stats.center().y(), window.copyButton().geometry().center().y());

    StatsWindow& statsWindow = window.statsWindow();
    EXPECT_FALSE(statsWindow.isVisible());
    QTest::mouseClick(&window.statsButton(), Qt::LeftButton);
    ASSERT_TRUE(statsWindow.isVisible());
    EXPECT_EQ(statsWindow.windowTitle(), QStringLiteral("统计"));

    // Recomputes everything from the engine's first entry on each call, so a call after new draws
    // compares against the updated record.
    auto expectCurrent = [&] {
        const PlanEntry& entry = app->engine().entries().front();
        const PlanRecord record = recordOf(entry);
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Periods), QStringLiteral("%1期").arg(entry.items.size()));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Hits), QStringLiteral("%1期").arg(record.hits));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Rate), QString::fromStdString(formatPercent(record.rate)));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Chance),
                  QString::fromStdString(formatPercent(record.chance)));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Sigma), QString::fromStdString(formatSigma(record.sigma)));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::CurrentRun),
                  QString::fromStdString(formatCurrentRun(record)));
        EXPECT_EQ(statsWindow.figureText(StatsWindow::Figure::Open),
                  QString::fromStdString(entry.items.back().startPeriod + "→" + entry.items.back().endPeriod + "期"));
        // The chart holds one point per closed period of the record.
        EXPECT_EQ(statsWindow.chart().course().size(), static_cast<std::size_t>(record.closed()));
    };
    expectCurrent();
    const int updates = statsWindow.updates();
    const std::size_t items = app->engine().entries().front().items.size();

    // Two new draws come in through the draw watch, as in the running program.
    struct Draw {
        const char* period;
        const char* numbers;
        const char* due;  // when it is drawn
        const char* next; // when the one after it is
    };
    for (const Draw& d : {Draw{"20261213051", "10,09,08,07,06,05,04,03,02,01", "2026-12-13 12:05:00", "2026-12-13 12:10:00"},
                          Draw{"20261213052", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:10:00", "2026-12-13 12:15:00"}}) {
        // The service reports the draw with the due time of the next one. The clock is then set
        // just past this draw's due time plus the check gap, so the draw watch checks.
        service.setNewest(d.period, d.numbers, d.next);
        clock.now = *parseServiceDateTime(d.due) + DrawWatch::kCheckGap;
        // Three ticks per draw, so the work runs at least once for each.
        for (int t = 0; t < 3; ++t)
            app->onTimerTick();
    }
    ASSERT_EQ(app->state().history.front().period, "20261213052");
    // Each draw updated the open stats window at least once.
    EXPECT_GE(statsWindow.updates(), updates + 2);
    expectCurrent();
    EXPECT_GE(app->engine().entries().front().items.size(), items);
    statsWindow.repaint(); // the chart paints offscreen without trouble
}

TEST_F(WindowFixture, timerTicksDriveTheCountdown)
{
    // The next draw is due at 12:05:00, set in SetUp. From 12:04:01 that leaves 59 seconds, shown
    // as "00：59".
    clock.now = *parseServiceDateTime("2026-12-13 12:04:01");
    // Three ticks of the 100 ms timer do the work once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.countdownLabel().text() == QStringLiteral("00：59"); }, 2000));
}

} // namespace
} // namespace lanxing

int main(int argc, char** argv)
{
    // Set before QApplication is created, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The moc output included below supplies LinkCatcher's slot, which the link handlers call by
    // name.
    return RUN_ALL_TESTS();
}

#include "gui_test.moc"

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
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <filesystem>
#include <thread>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using namespace lanxing::testing;

// Receives the links handed to the system browser.
class LinkCatcher final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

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
        service.setNewest("20261213050", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:05:00");
        service.setRows(50);
        service.startup.advert1.clear(); // no page unless a test serves one
        window.setMessageHandler([this](const QString& text) { messages.append(text); });
        app = std::make_unique<Application>(window, window.planBox(), splash, service, clock, ticks, AppSettings(dir),
                                            Endpoints{"http://primary/appinit.php", "http://fallback/"});
        window.attach(*app);
        ASSERT_TRUE(app->start());
    }
    void TearDown() override { fs::remove_all(dir); }
    QString plan() { return window.planBoxWidget().toPlainText(); }
};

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

TEST_F(WindowFixture, formulaSwitchWritesAndRebuildsOnlyOnAChange)
{
    const QString before = plan();
    QTest::mouseClick(&window.switchButton(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(app->settings().path()));
    EXPECT_EQ(plan(), before);

    window.formulaCombo().setCurrentIndex(0);
    QTest::mouseClick(&window.switchButton(), Qt::LeftButton);
    EXPECT_EQ(AppSettings(dir).readFormulaPeriods(), 1);
    EXPECT_NE(plan(), before);
    EXPECT_EQ(app->state().formulaPeriods, 1);
}

TEST_F(WindowFixture, clearAndRefetchConfirms)
{
    QTest::mouseClick(&window.clearButton(), Qt::LeftButton);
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
    window.move(window.pos() + QPoint(40, 30));
    EXPECT_EQ(window.copyTipPosition(), before + QPoint(40, 30));
    EXPECT_EQ(window.copyTipPosition(),
              window.copyButton().mapToGlobal(QPoint(window.copyButton().width() / 2, 0)));

    // The tip stands on that point, beside the button rather than over it.
    QTest::mouseClick(&window.copyButton(), Qt::LeftButton);
    const QLabel& tip = window.copyTip();
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.text(), QStringLiteral("已复制到剪辑版"));
    EXPECT_EQ(tip.geometry().bottomLeft() + QPoint(0, 1), window.copyTipPosition());
    const QRect button(window.copyButton().mapToGlobal(QPoint(0, 0)), window.copyButton().size());
    EXPECT_FALSE(tip.geometry().intersects(button));
}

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
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    window.openLink(QUrl(QStringLiteral("https://example.org/a b")));
    window.openLink(QUrl(QStringLiteral("file:///etc/passwd")));
    window.openLink(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a b"))});
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(WindowFixture, historyColumnsShowTheirWholeTextWithTheScrollbar)
{
    QTreeWidget& list = window.historyList();
    // In the window's own font, not a smaller one.
    EXPECT_EQ(list.font(), window.font());
    window.addHistoryRowAtTop("20261213051", "10,09,08,07,06,05,04,03,02,01");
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
            for (const QString& line : column == 0 ? QStringList{text} : QStringList{text.left(15), text.mid(15)})
                needed = std::max(needed, list.fontMetrics().horizontalAdvance(line));
        }
        EXPECT_GT(list.header()->sectionSize(column), needed) << column;
        used += list.header()->sectionSize(column);
    }
    EXPECT_LE(used, shown);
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
    EXPECT_EQ(panel.geometry(), QRect(332, 222, 186, 32));
    EXPECT_EQ(window.formulaCombo().geometry(), QRect(89, 5, 40, 20));
    EXPECT_EQ(window.switchButton().geometry(), QRect(128, 0, 57, 31));
    EXPECT_EQ(window.planBoxWidget().geometry(), QRect(5, 222, 530, 395));
    // The plan's text lives in the viewport; the panel stays out of it.
    const QWidget* viewport = window.planBoxWidget().viewport();
    const QRect text(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    EXPECT_FALSE(text.intersects(panel.geometry())) << text.y() << " " << panel.geometry().bottom();
    EXPECT_EQ(text.top(), panel.geometry().bottom() + 1 + window.planBoxWidget().frameWidth());
}

TEST_F(WindowFixture, anOutageIsShownNearTheCountdownUntilACheckSucceeds)
{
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
    window.setServiceStatus(ServiceStatus::Answering);
    EXPECT_FALSE(window.serviceUnansweredLabel().isVisible());
}

// A web server on a loopback port of its own, serving the start-up page.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    std::string base;

    PageServer()
    {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const std::string pictureBytes = png.toStdString();

        server.Get("/start", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/pages/index.html");
        });
        server.Get("/pages/index.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(utf8ToGbk("<html><body><p>欢迎使用</p><a href=\"next.html\">下一页</a>"
                                      "<img src=\"pic.png\"><img src='/pages/pic.png?again'>"
                                      "<img src=\"file:///etc/hostname\"></body></html>"),
                            "text/html; charset=GBK");
        });
        server.Get("/pages/meta.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(utf8ToGbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset=gb2312\"></head><body>元标记的字符集</body></html>"),
                            "text/html");
        });
        server.Get("/pages/pic.png", [pictureBytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(pictureBytes, "image/png");
        });
        server.Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        // One request per connection: stopping never waits for a kept-alive one.
        server.set_keep_alive_max_count(1);
        const int port = server.bind_to_any_port("127.0.0.1");
        base = "http://127.0.0.1:" + std::to_string(port);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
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
    EXPECT_EQ(view.document()->baseUrl(), QUrl(QString::fromStdString(pages.base + "/pages/index.html")));
    for (const char* source : {"pic.png", "/pages/pic.png?again"}) {
        const QImage image = view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(source))).value<QImage>();
        EXPECT_EQ(image.size(), QSize(3, 2)) << source;
    }
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());

    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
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
    EXPECT_EQ(imageSources(QStringLiteral("<IMG alt=x SRC=a.png><img src=\"b c.png\"><img src='d.gif'>")),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b c.png"), QStringLiteral("d.gif")}));
}

TEST(ClosingTheWindow, cancelsTheCallInFlightAndEveryLaterOne)
{
    BlockingService inner;
    QtCallWaiter waiter;
    WorkerDrawService service(inner, waiter, [&inner] { inner.abort(); });
    MainWindow window;
    window.show();
    // The window closes while the call waits on the worker.
    inner.onEntered = [&window] {
        QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
    };
    bool answered = true;
    std::vector<std::string> pieces;
    QTimer::singleShot(0, &window, [&] { answered = service.newestDraw(pieces); });
    QApplication::exec(); // ends once the last window has closed
    EXPECT_FALSE(answered);
    EXPECT_TRUE(inner.aborted());
    EXPECT_TRUE(service.cancelled());
    EXPECT_FALSE(service.newestDraw(pieces));
    EXPECT_EQ(inner.calls, 1);
}

TEST(Splash, hasNoMaximiseOrMinimiseButtonAndShowsItsMessage)
{
    QtSplashController splash;
    ASSERT_TRUE(splash.show("正在连接服务器……"));
    const Qt::WindowFlags flags = splash.window()->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(splash.window()->minimumSize(), splash.window()->maximumSize());
    splash.setMessage("正在连接服务器……\n第 2 次尝试");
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
        service.setNewest(d.period, d.numbers, d.next);
        clock.now = *parseServiceDateTime(d.due) + DrawWatch::kCheckGap;
        for (int t = 0; t < 3; ++t)
            app->onTimerTick();
    }
    ASSERT_EQ(app->state().history.front().period, "20261213052");
    EXPECT_GE(statsWindow.updates(), updates + 2);
    expectCurrent();
    EXPECT_GE(app->engine().entries().front().items.size(), items);
    statsWindow.repaint(); // the chart paints offscreen without trouble
}

TEST_F(WindowFixture, timerTicksDriveTheCountdown)
{
    clock.now = *parseServiceDateTime("2026-12-13 12:04:01");
    // Three ticks of the 100 ms timer do the work once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.countdownLabel().text() == QStringLiteral("00：59"); }, 2000));
}

} // namespace
} // namespace lanxing

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "gui_test.moc"

// SPDX-License-Identifier: MIT
// The window's commands, offscreen.
#include "app/gui/main_window.h"
#include "app/shell/application.h"
#include "engine/plan_record.h"
#include "common/service_time.h"
#include "tests/app/shell_fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>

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
    fs::path dir = fs::temp_directory_path() / ("lanxing-gui-" + std::to_string(::getpid()));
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
        window.setMessageHandler([this](const QString& text) { messages.append(text); });
        app = std::make_unique<Application>(window, window.planBox(), splash, service, clock, ticks, AppSettings(dir),
                                            Endpoints{"http://primary/appinit.php", "http://fallback/"});
        window.attach(*app);
        ASSERT_TRUE(app->start());
        window.show();
    }
    void TearDown() override { fs::remove_all(dir); }
    QString plan() { return window.planBoxWidget().toPlainText(); }
};

TEST_F(WindowFixture, showsTheStartedPlan)
{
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

// SPDX-License-Identifier: MIT
#pragma once

#include "app/gui/copy_only_plan_box.h"
#include "app/gui/startup_page.h"
#include "app/gui/stats_window.h"
#include "app/shell/shell_interfaces.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;
class QTextBrowser;
class QToolButton;
class QTreeWidget;

namespace lanxing {

class Application;

// The program's window: the live draw, the countdown, the plan box with the
// formula switch, the history list and the start-up page.
class MainWindow final : public QWidget, public MainWindowView {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Wires the buttons and the timer to the application's commands.
    void attach(Application& app);

    PlanBox& planBox() { return m_planBoxWriter; }
    CopyOnlyPlanBox& planBoxWidget() { return *m_planBox; }
    QPushButton& switchButton() { return *m_switchButton; }
    QPushButton& clearButton() { return *m_clearButton; }
    QPushButton& copyButton() { return *m_copyButton; }
    QPushButton& statsButton() { return *m_statsButton; }
    StatsWindow& statsWindow() { return *m_stats; }
    QComboBox& formulaCombo() { return *m_formulaCombo; }
    QTreeWidget& historyList() { return *m_history; }
    StartupPageView& startupPage() { return *m_page; }
    QLabel& countdownLabel() { return *m_countdown; }
    QWidget& formulaPanel() { return *m_formulaPanel; }
    QLabel& serviceUnansweredLabel() { return *m_unanswered; }
    QLabel& copyTip() { return *m_copyTip; }
    QLabel& periodLabel() { return *m_period; }
    QTimer& countdownTimer() { return m_timer; }

    // Where messages go; a modal message box unless replaced (tests).
    void setMessageHandler(std::function<void(const QString&)> handler) { m_messageHandler = std::move(handler); }
    // Where the balloon tip of 复制 pops up, in screen coordinates: the tip
    // stands on this point (its lower left corner).
    QPoint copyTipPosition() const;
    // Opens a link of the start-up page, resolved against the page's
    // address, in the system browser (http and https only, as one argument),
    // once start-up is complete.
    void openLink(const QUrl& url);

    // MainWindowView
    void setCountdownText(const std::string& text) override;
    void addHistoryRowAtTop(const std::string& period, const std::string& numbers) override;
    void showCurrentDraw(const std::string& label, const std::string& numbers) override;
    void setCountdownTimerStopped(bool stopped) override;
    std::int32_t readFormulaPeriods() override;
    void selectFormulaPeriods(std::int32_t count) override;
    void setCaption(const std::string& caption) override;
    void clearHistoryRows() override;
    void setStartupPageAddress(const std::string& address) override;
    void showMessage(const std::string& text) override;
    void showNotice(const std::string& text) override;
    void processPendingEvents() override;
    void showWindow() override;
    void setServiceStatus(ServiceStatus status) override;

    // The notice shown last (a tip over the history list that goes by itself).
    const QString& lastNotice() const { return m_lastNotice; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void copyPlan();
    void setUpHistoryList();
    // Starts fetching the start-up page at `address`.
    void loadStartupPage(const std::string& address);

    Application* m_app = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_period = nullptr;
    std::array<QLabel*, 10> m_numbers{};
    QLabel* m_countdown = nullptr;
    QLabel* m_unanswered = nullptr;
    CopyOnlyPlanBox* m_planBox = nullptr;
    QtPlanBox m_planBoxWriter;
    QWidget* m_formulaPanel = nullptr;
    QComboBox* m_formulaCombo = nullptr;
    QPushButton* m_switchButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_statsButton = nullptr;
    StatsWindow* m_stats = nullptr; // its own window, hidden until 统计 is pressed
    QTreeWidget* m_history = nullptr;
    QLabel* m_copyTip = nullptr;
    StartupPageView* m_page = nullptr;
    QTimer m_timer;
    QPoint m_dragOffset;
    bool m_dragging = false;
    std::function<void(const QString&)> m_messageHandler;
    QString m_lastNotice;
    // The start-up page's address given while start-up was under way: it is
    // fetched once the window has been painted with the first plan, which
    // needs nothing of it, so that fetching, reading and laying it out do
    // not hold the first plan back. Only the last address given is kept.
    std::optional<std::string> m_heldPageAddress;
    bool m_paintedAfterStartup = false;
    // Last: destroyed first, so no fetch outlives the window.
    std::unique_ptr<StartupPageLoader> m_pageLoader;
};

} // namespace lanxing

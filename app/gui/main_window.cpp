// SPDX-License-Identifier: MIT
#include "app/gui/main_window.h"

#include "app/gui/url_opener.h"
#include "app/shell/app_constants.h"
#include "app/shell/application.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace lanxing {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The race colours of the ten cars, for the number labels.
QString numberStyle(int number)
{
    // Entry n - 1 holds the colour for number n. Anything outside 1 to 10, such as the 0 the
    // labels start with or text that toInt cannot read, gets the first colour.
    static const char* const colours[] = {"#9e9e9e", "#f2d81d", "#1e88e5", "#4a4a4a", "#fb8c00",
                                          "#26c6da", "#5e35b1", "#bdbdbd", "#e53935", "#7cb342"};
    const char* colour = number >= 1 && number <= 10 ? colours[number - 1] : "#9e9e9e";
    return QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; border-radius: 4px; }")
        .arg(QLatin1String(colour));
}

// The numbers column of the history list in two lines of five numbers: in
// the window's font the ten numbers and the period do not fit the list's
// width on one line. The item keeps the numbers text as it is.
class TwoLineNumbersDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the displayed text changes; the item's data stays the comma list. In "01,02,…,10" the
    // fifth comma is at index 14, so a line separator inserted at 15 moves "06,…,10" to a second
    // line. Text of 15 characters or fewer, or with no comma at that place, is left as it is.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        // "01,02,03,04,05,06,07,08,09,10": the break goes after the fifth comma.
        constexpr qsizetype kFirstLine = 15;
        if (text.size() > kFirstLine && text.at(kFirstLine - 1) == QLatin1Char(','))
            text.insert(kFirstLine, QChar::LineSeparator);
        return text;
    }
};

// The label is a child of parent, which owns and deletes it.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

} // namespace

// m_planBoxWriter is built from *m_planBox, so the box has to exist first; the order in which the
// members are declared decides this. The window has no frame, so the title strip, its buttons and
// dragging are all handled here.
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_planBox(new CopyOnlyPlanBox(this))
    , m_planBoxWriter(*m_planBox)
{
    setObjectName(QStringLiteral("MainWindow"));
    // The controls have fixed places: the window cannot be resized.
    setFixedSize(1049, 667);
    move(50, 50);
    setStyleSheet(QStringLiteral("QWidget#MainWindow { background: #f4f6fb; }"));

    // The title label sits on the blue strip drawn in paintEvent, and setCaption fills it in.
    m_title = label(this, QString(), QRect(9, 4, 806, 24));
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: bold;"));
    auto* minimise = new QToolButton(this);
    minimise->setGeometry(993, 0, 28, 33);
    minimise->setText(QStringLiteral("—"));
    minimise->setAutoRaise(true);
    connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
    auto* close = new QToolButton(this);
    close->setGeometry(1021, 0, 28, 33);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    for (QToolButton* b : {minimise, close})
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; border: none; }"
                                        "QToolButton:hover { background: #3f63b5; }"));

    QFont caption = font();
    caption.setPointSize(13);
    caption.setBold(true);
    label(this, QStringLiteral("实时开奖"), QRect(7, 37, 83, 32))->setFont(caption);
    m_period = label(this, QStringLiteral("当前期号:00000000-00"), QRect(198, 69, 154, 16));
    for (int i = 0; i < 10; ++i) {
        // Ten labels, 50 pixels apart starting at x 33. numberStyle(0) gives them the grey for an
        // unknown number until the first draw arrives.
        m_numbers[static_cast<std::size_t>(i)] = label(this, QStringLiteral("00"), QRect(33 + 50 * i, 98, 27, 28));
        m_numbers[static_cast<std::size_t>(i)]->setAlignment(Qt::AlignCenter);
        m_numbers[static_cast<std::size_t>(i)]->setStyleSheet(numberStyle(0));
    }
    label(this, QStringLiteral("开奖剩余时间："), QRect(65, 171, 115, 16));
    m_countdown = label(this, QStringLiteral("00：00：00"), QRect(183, 167, 152, 24));
    m_countdown->setStyleSheet(QStringLiteral("color: #d32f2f; font-size: 16px; font-weight: bold;"));
    // The label stays hidden until setServiceStatus reports a status other than Answering.
    m_unanswered = label(this, QString::fromUtf8(kServiceUnansweredText), QRect(65, 195, 300, 20));
    m_unanswered->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    m_unanswered->hide();

    m_planBox->setGeometry(5, 222, 530, 395);
    auto* panel = new QWidget(this);
    m_formulaPanel = panel;
    panel->setGeometry(332, 222, 186, 32);
    // The panel stands over the box's top right: no text goes under it.
    m_planBox->reserveTop(panel->height());
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    label(panel, QStringLiteral("公式期数设置"), QRect(12, 4, 77, 24));
    m_formulaCombo = new QComboBox(panel);
    m_formulaCombo->setGeometry(89, 5, 40, 20);
    m_formulaCombo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    m_switchButton = new QPushButton(QStringLiteral("切换"), panel);
    m_switchButton->setGeometry(128, 0, 57, 31);
    m_clearButton = new QPushButton(QStringLiteral("清理计划并重新获取"), this);
    m_clearButton->setGeometry(178, 621, 146, 34);
    m_copyButton = new QPushButton(QStringLiteral("复制"), this);
    m_copyButton->setGeometry(451, 622, 57, 31);
    // Between the two buttons below the plan; opens the record against chance.
    m_statsButton = new QPushButton(QStringLiteral("统计"), this);
    m_statsButton->setGeometry(359, 622, 57, 31);
    m_stats = new StatsWindow(this);
    // The statistics window is created once and kept. The button shows it again and brings it to
    // the front instead of making a new one.
    connect(m_statsButton, &QPushButton::clicked, this, [this] {
        m_stats->show();
        m_stats->raise();
        m_stats->activateWindow();
    });

    label(this, QStringLiteral("历史开奖"), QRect(546, 37, 230, 32))->setFont(caption);
    label(this, QStringLiteral("     开奖期号        开奖号"), QRect(546, 69, 230, 25));
    m_history = new QTreeWidget(this);
    m_history->setGeometry(546, 93, 230, 565);
    setUpHistoryList();

    m_page = new StartupPageView(this);
    m_page->setGeometry(786, 42, 259, 616);
    connect(m_page, &QTextBrowser::anchorClicked, this, &MainWindow::openLink);

    // The tip is a top-level tool-tip window, so it can be placed at any screen point. copyPlan
    // moves it and shows it.
    m_copyTip = new QLabel(QStringLiteral("已复制到剪辑版"), this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_copyTip->setStyleSheet(QStringLiteral(
        "QLabel { background: #ffffe1; color: black; border: 1px solid #767676; padding: 3px 6px; }"));
    m_copyTip->adjustSize();

    connect(m_copyButton, &QPushButton::clicked, this, &MainWindow::copyPlan);
    // The timer does nothing useful until attach connects its ticks. setCountdownTimerStopped
    // starts and stops it.
    m_timer.setInterval(100);

    // The message box has the window as its parent only while the window is visible. Before the
    // window is shown, the box has no parent.
    m_messageHandler = [this](const QString& text) {
        QMessageBox::information(isVisible() ? this : nullptr, windowTitle(), text);
    };
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpHistoryList()
{
    m_history->setColumnCount(2);
    m_history->setHeaderHidden(true);
    m_history->setRootIsDecorated(false);
    m_history->setIndentation(0);
    m_history->setTextElideMode(Qt::ElideNone);
    m_history->setItemDelegateForColumn(1, new TwoLineNumbersDelegate(m_history));
    // Both columns as wide as their text, with room for the scrollbar from
    // the start, so that its arrival cuts nothing off; the frame's pixels go
    // to the text.
    m_history->setFrameShape(QFrame::NoFrame);
    m_history->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_history->header()->setStretchLastSection(false);
    m_history->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Until attach is called, the switch and clear buttons and the timer are connected to nothing.
// After it, they call through m_app, so the application has to outlive the window.
void MainWindow::attach(Application& app)
{
    m_app = &app;
    app.setRecordView(*m_stats);
    connect(m_switchButton, &QPushButton::clicked, this, [this] { m_app->switchFormulaPeriods(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { m_app->clearAndRefetch(); });
    connect(&m_timer, &QTimer::timeout, this, [this] { m_app->onTimerTick(); });
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // This is the 33-pixel title strip that mousePressEvent uses for dragging.
    painter.fillRect(QRect(0, 0, width(), 33), QColor(0x2d, 0x4d, 0x9a));
    // This block runs once, on the first paint after startupComplete is set.
    if (m_app && m_app->state().startupComplete && !m_paintedAfterStartup) {
        m_paintedAfterStartup = true;
        // The first plan is on screen: the start-up page held back until now
        // is fetched once this paint has ended.
        if (m_heldPageAddress)
            QTimer::singleShot(0, this, [this] {
                if (m_heldPageAddress)
                    loadStartupPage(*std::exchange(m_heldPageAddress, std::nullopt));
            });
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // The title strip moves the frameless window.
    m_dragging = event->button() == Qt::LeftButton && event->position().y() < 33;
    if (m_dragging)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Moves have no effect once the left button is up, although m_dragging stays set until the
    // next press.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void MainWindow::copyPlan()
{
    constexpr int kTipMilliseconds = 3000;
    // The whole plan text is copied, whatever part of it is selected.
    QGuiApplication::clipboard()->setText(m_planBox->toPlainText());
    // A tip of our own: a tool tip would be moved off the point by the style.
    const QPoint point = copyTipPosition();
    // The tip is resized before its height is read, so its bottom edge lands on the button's top
    // edge.
    m_copyTip->adjustSize();
    m_copyTip->move(point.x(), point.y() - m_copyTip->height());
    m_copyTip->show();
    // The tip is the timer's context, so the hide call is dropped if the tip is destroyed first.
    QTimer::singleShot(kTipMilliseconds, m_copyTip, &QWidget::hide);
}

QPoint MainWindow::copyTipPosition() const
{
    // The middle of the button's top edge.
    return m_copyButton->mapToGlobal(QPoint(static_cast<int>(m_copyButton->width() / 2.0), 0));
}

void MainWindow::openLink(const QUrl& url)
{
    // Links do nothing until startup is complete. Relative links are resolved against the page,
    // and only http and https targets open in the browser.
    if (!m_app || !m_app->state().startupComplete)
        return;
    const QUrl target = m_page->resolve(url);
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        openInBrowser(target);
}

void MainWindow::setCountdownText(const std::string& text)
{
    m_countdown->setText(qs(text));
}

void MainWindow::addHistoryRowAtTop(const std::string& period, const std::string& numbers)
{
    // Each new row goes to the top, so the newest period comes first.
    m_history->insertTopLevelItem(0, new QTreeWidgetItem({qs(period), qs(numbers)}));
}

void MainWindow::showCurrentDraw(const std::string& label, const std::string& numbers)
{
    m_period->setText(qs(label));
    // An empty numbers string updates only the period label and leaves the previous numbers in
    // place.
    if (numbers.empty())
        return;
    const QStringList parts = qs(numbers).split(QLatin1Char(','));
    // At most ten parts are used. With fewer parts, only the first labels change and the rest keep
    // their old text and colour.
    for (int i = 0; i < 10 && i < parts.size(); ++i) {
        m_numbers[static_cast<std::size_t>(i)]->setText(parts[i]);
        m_numbers[static_cast<std::size_t>(i)]->setStyleSheet(numberStyle(parts[i].toInt()));
    }
}

void MainWindow::setCountdownTimerStopped(bool stopped)
{
    // Restarting uses the same 100 ms interval that the constructor sets.
    if (stopped)
        m_timer.stop();
    else
        m_timer.start(100);
}

std::int32_t MainWindow::readFormulaPeriods()
{
    // The combo holds "1" to "3", so the result is 1 to 3. With no selection the text is empty,
    // and toInt gives 0.
    return m_formulaCombo->currentText().toInt();
}

void MainWindow::selectFormulaPeriods(std::int32_t count)
{
    // Index count - 1 selects the matching item. Index -1 clears the selection, which
    // readFormulaPeriods then reads as 0.
    m_formulaCombo->setCurrentIndex(count >= 1 && count <= 3 ? count - 1 : -1);
}

void MainWindow::setCaption(const std::string& caption)
{
    setWindowTitle(qs(caption));
    m_title->setText(qs(caption));
}

void MainWindow::clearHistoryRows()
{
    m_history->clear();
}

void MainWindow::setStartupPageAddress(const std::string& address)
{
    // While the application is attached and the first paint after startup has not happened yet,
    // the address is held; a later address replaces an earlier one. Otherwise the page loads at
    // once.
    if (m_app && !m_paintedAfterStartup)
        m_heldPageAddress = address;
    else
        loadStartupPage(address);
}

void MainWindow::loadStartupPage(const std::string& address)
{
    // Fetched on the loader's thread and shown when it arrives; links on it
    // open in the system browser (openLink).
    if (!m_pageLoader)
        m_pageLoader = std::make_unique<StartupPageLoader>(
            [this](std::unique_ptr<PageDocument> page) { m_page->showDocument(std::move(page)); });
    m_pageLoader->load(address);
}

void MainWindow::showMessage(const std::string& text)
{
    m_messageHandler(qs(text));
}

void MainWindow::showNotice(const std::string& text)
{
    constexpr int kNoticeMilliseconds = 8000;
    // The notice is stored even while the window is hidden. It is shown only when the window is
    // visible, as a tool tip over the history list for eight seconds.
    m_lastNotice = qs(text);
    if (isVisible())
        QToolTip::showText(m_history->mapToGlobal(QPoint(8, 8)), m_lastNotice, m_history, QRect(),
                           kNoticeMilliseconds);
}

void MainWindow::processPendingEvents()
{
    QCoreApplication::processEvents();
}

void MainWindow::showWindow()
{
    show();
    activateWindow();
}

void MainWindow::setServiceStatus(ServiceStatus status)
{
    // Only a status other than Answering changes the text. Answering just hides the label and
    // leaves its last text.
    if (status != ServiceStatus::Answering)
        m_unanswered->setText(QString::fromUtf8(serviceStatusText(status)));
    m_unanswered->setVisible(status != ServiceStatus::Answering);
}

} // namespace lanxing

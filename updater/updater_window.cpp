// SPDX-License-Identifier: MIT
#include "updater/updater_window.h"

#include "common/system_error_text.h"
#include "update/version_check.h"
#include "updater/downloader.h"
#include "updater/progress_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <system_error>

namespace lanxing::updater {

namespace fs = std::filesystem;

namespace {

// Height of the painted title strip and of the close button.
constexpr int kTitleHeight = 33;
// The speed shown is the bytes gained in one tick, scaled to a second.
constexpr int kProgressTickMs = 1000;
// How often the byte line is refreshed and the stall check runs.
constexpr int kLineTickMs = 35;
// The wait between closing the window and emitting ended().
constexpr int kEndDelayMs = 200;
const QColor kTitleBlue(0x2d, 0x4d, 0x9a);

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// u8string keeps non-ASCII paths intact, because fromStdString reads UTF-8.
QString qpath(const fs::path& path)
{
    return QString::fromStdString(path.u8string());
}

// The label belongs to `parent` and is deleted with it.
QLabel* label(QWidget* parent, const QRect& geometry)
{
    auto* l = new QLabel(parent);
    l->setGeometry(geometry);
    return l;
}

// The tray picture: a white arrow on the title strip's blue.
QIcon trayIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kTitleBlue);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(0, 0, 32, 32);
    painter.setBrush(Qt::white);
    const QPoint arrow[] = {{16, 26}, {7, 15}, {12, 15}, {12, 6}, {20, 6}, {20, 15}, {25, 15}};
    painter.drawPolygon(arrow, 7);
    return QIcon(pixmap);
}

} // namespace

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent)
{
    // One border pixel on each side, so a full fill is kWidth pixels inside the frame.
    resize(kWidth + 2, 14);
}

void ProgressStrip::setFill(int pixels)
{
    // Repaints only when the fill changes, since it is set on every tick.
    if (pixels == m_fill)
        return;
    m_fill = pixels;
    update();
}

void ProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(0xb0, 0xbc, 0xd8));
    painter.setBrush(Qt::white);
    // The outline is drawn at width - 1 and height - 1 because the pen's rectangle covers one more
    // pixel; the fill starts inside it at (1, 1).
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (m_fill > 0)
        painter.fillRect(1, 1, m_fill, height() - 2, QColor(0x3f, 0x63, 0xb5));
}

UpdaterWindow::UpdaterWindow(UpdateJob job, fs::path directory, QByteArray publicKey)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_job(std::move(job))
    , m_target(targetPath(directory, m_job.targetFileName))
    , m_temporary(temporaryPath(directory, m_job.targetFileName))
    , m_publicKey(std::move(publicKey))
{
    setObjectName(QStringLiteral("UpdaterWindow"));
    setStyleSheet(QStringLiteral("QWidget#UpdaterWindow { background: #f4f6fb; }"));
    resize(440, 262);

    auto* title = label(this, QRect(9, 4, 380, 24));
    title->setText(QStringLiteral("软件更新"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: bold;"));
    auto* close = new QToolButton(this);
    close->setGeometry(width() - 28, 0, 28, kTitleHeight);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; border: none; }"
                                        "QToolButton:hover { background: #3f63b5; }"));
    // Closing runs closeEvent, which gives the update up unless it is already finishing.
    connect(close, &QToolButton::clicked, this, &QWidget::close);

    m_headline = label(this, QRect(20, 44, 400, 40));
    m_headline->setWordWrap(true);
    m_headline->setStyleSheet(QStringLiteral("font-weight: bold; color: #2d4d9a;"));
    m_current = label(this, QRect(20, 88, 190, 20));
    m_new = label(this, QRect(220, 88, 190, 20));
    m_downloadLine = label(this, QRect(20, 118, 300, 20));
    m_percent = label(this, QRect(330, 118, 90, 20));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_strip = new ProgressStrip(this);
    m_strip->move(20, 144);
    m_speed = label(this, QRect(20, 168, 190, 20));
    m_elapsed = label(this, QRect(20, 192, 190, 20));
    m_remaining = label(this, QRect(220, 192, 210, 20));
    m_pauseButton = new QPushButton(QStringLiteral("暂停下载"), this);
    m_pauseButton->setGeometry(330, 222, 90, 30);
    // Enabled only once the manifest is accepted and the download starts.
    m_pauseButton->setEnabled(false);
    connect(m_pauseButton, &QPushButton::clicked, this, &UpdaterWindow::togglePause);

    m_downloadLine->setText(qs(downloadLine(0, 0)));
    m_percent->setText(qs(percentText(0, 0)));
    m_speed->setText(qs(speedText(0)));
    m_elapsed->setText(qs(elapsedText(0)));
    m_remaining->setText(qs(remainingText(0, 0, 0)));

    m_progressTick.setInterval(kProgressTickMs);
    connect(&m_progressTick, &QTimer::timeout, this, &UpdaterWindow::progressTick);
    m_lineTick.setInterval(kLineTickMs);
    connect(&m_lineTick, &QTimer::timeout, this, [this] {
        showDownloadLine();
        watchForStall();
    });

    // The dialogs are parented to the window only while it is visible, so the message shown by
    // begin() before show() has no hidden parent.
    m_message = [this](const QString& text) {
        QMessageBox::information(isVisible() ? this : nullptr, windowTitle(), text);
    };
    m_askRetry = [this](const QString& text) {
        return QMessageBox::warning(isVisible() ? this : nullptr, windowTitle(), text,
                                    QMessageBox::Retry | QMessageBox::Cancel)
            == QMessageBox::Retry;
    };

    // The downloader has no parent so it can move to the worker thread. It is deleted there when
    // the thread finishes, and its signals reach this window's slots queued on the GUI thread.
    m_downloader = new Downloader(QUrl(qs(m_job.downloadUrl)), qpath(m_temporary));
    m_downloader->moveToThread(&m_worker);
    connect(&m_worker, &QThread::finished, m_downloader, &QObject::deleteLater);
    connect(m_downloader, &Downloader::sizeKnown, this, &UpdaterWindow::onSizeKnown);
    connect(m_downloader, &Downloader::sizeUnknown, this, &UpdaterWindow::onSizeUnknown);
    connect(m_downloader, &Downloader::manifestAccepted, this, &UpdaterWindow::onManifestAccepted);
    connect(m_downloader, &Downloader::cannotCreate, this, &UpdaterWindow::onCannotCreate);
    connect(m_downloader, &Downloader::finished, this, &UpdaterWindow::onDownloaded);
    connect(m_downloader, &Downloader::paused, this, &UpdaterWindow::paused);
    connect(m_downloader, &Downloader::verified, this, &UpdaterWindow::install);
    connect(m_downloader, &Downloader::installed, this, &UpdaterWindow::onInstalled);
    connect(m_downloader, &Downloader::rejected, this, &UpdaterWindow::onRejected);
    m_worker.start();
}

// quit and wait let the downloader be deleted on its own thread before the window's members go.
UpdaterWindow::~UpdaterWindow()
{
    // A transfer in progress ends at once instead of running to its end.
    m_downloader->close();
    m_worker.quit();
    m_worker.wait();
}

qint64 UpdaterWindow::bytesSoFar() const
{
    return m_downloader->bytesSoFar();
}

// A bad name ends without a failure notice and sets no program to start, because no file at such a
// name is started.
void UpdaterWindow::begin()
{
    // Only a name in the updater's own folder is replaced, or started.
    if (!isBareFileName(m_job.targetFileName)) {
        m_message(QStringLiteral("更新失败!文件名无效：") + qs(m_job.targetFileName));
        finish();
        return;
    }
    if (!isDownloadAddress(m_job.downloadUrl)) {
        fail(QStringLiteral("更新失败!下载地址无效：") + qs(m_job.downloadUrl), "下载地址无效");
        return;
    }
    // Whatever is at the temporary name goes, a link included (the link
    // itself, not what it points to).
    std::error_code ec;
    // remove() takes away a link itself rather than its target, and a missing file leaves `ec`
    // clear.
    fs::remove(m_temporary, ec);
    if (ec) {
        fail(QStringLiteral("创建临时文件失败！文件可能被占用！请手动删除文件：") + qpath(m_temporary),
             "无法删除临时文件 " + m_temporary.u8string() + "（" + systemErrorText(ec) + "）");
        return;
    }
    setWindowTitle(QStringLiteral("软件更新 ") + qs(m_job.softwareName));
    m_headline->setText(qs(m_job.softwareName + "已更新至" + m_job.newVersion + "版，正在为您升级至最新版本..."));
    m_current->setText(qs("当前版本：" + m_job.currentVersion));
    m_new->setText(qs("更新版本：" + m_job.newVersion));
    show();
    // Queued so querySize runs on the worker thread after the window is shown.
    QMetaObject::invokeMethod(m_downloader, &Downloader::querySize, Qt::QueuedConnection);
}

void UpdaterWindow::onSizeUnknown()
{
    fail(QStringLiteral("更新失败!无法获取文件长度！"), "无法获取文件长度");
}

void UpdaterWindow::onSizeKnown(qint64 total)
{
    // Larger than any release: give up now rather than try for ever.
    if (total > kMaxReleaseSize) {
        fail(QStringLiteral("更新失败!文件过大（%1 字节，上限 %2 字节）").arg(total).arg(kMaxReleaseSize),
             "文件过大（" + std::to_string(total) + " 字节）");
        return;
    }
    // Nothing is downloaded before the signed manifest is accepted.
    QMetaObject::invokeMethod(
        m_downloader, [d = m_downloader, key = m_publicKey, job = m_job, total] { d->checkManifest(key, job, total); },
        Qt::QueuedConnection);
}

void UpdaterWindow::onCannotCreate(const QString& reason)
{
    fail(QStringLiteral("创建临时文件失败！文件可能被占用！请手动删除文件：") + qpath(m_temporary)
             + QStringLiteral("（") + reason + QStringLiteral("）"),
         "无法创建临时文件（" + reason.toStdString() + "）");
}

void UpdaterWindow::onManifestAccepted(qint64 total)
{
    // The order matters. The counters are reset before the timers start, and the direct
    // progressTick() call shows the first second at once, so elapsed starts at 1.
    m_total = total;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(trayIcon(), this);
        m_tray->setToolTip(QStringLiteral("软件更新器工作中.."));
        m_tray->show();
    }
    QMetaObject::invokeMethod(m_downloader, &Downloader::start, Qt::QueuedConnection);
    m_elapsedSeconds = 0;
    m_lastBytes = 0;
    m_pauseButton->setEnabled(true);
    m_progressTick.start();
    m_lineTick.start();
    m_sinceLastByte.start();
    m_bytesAtLastByte = 0;
    progressTick();
}

void UpdaterWindow::watchForStall()
{
    // A pause or the end is never a stall, so the check does nothing while either holds.
    if (m_paused || m_finishing)
        return;
    const qint64 bytes = bytesSoFar();
    // Any change in the byte count restarts the stall clock. m_stallLimit is compared with elapsed
    // milliseconds.
    if (bytes != m_bytesAtLastByte) {
        m_bytesAtLastByte = bytes;
        m_sinceLastByte.start();
        return;
    }
    if (m_sinceLastByte.elapsed() >= m_stallLimit.count())
        onStalled();
}

void UpdaterWindow::onStalled()
{
    // The download keeps what has arrived while the user decides.
    m_progressTick.stop();
    m_lineTick.stop();
    // interrupt() is called directly from this thread to end the transfer in progress; the queued
    // pause then runs on the worker.
    m_downloader->interrupt();
    QMetaObject::invokeMethod(m_downloader, &Downloader::pause, Qt::QueuedConnection);
    m_speed->setText(qs(pausedSpeedText()));
    // Rounds up to whole seconds: 10000 ms gives 10 and 10001 ms gives 11.
    const qint64 seconds = (m_stallLimit.count() + 999) / 1000;
    if (m_askRetry(QStringLiteral("下载已停止：%1 秒没有收到数据，服务器可能无法访问。\n"
                                  "点击“重试”继续下载，点击“取消”放弃这次更新。")
                       .arg(seconds))) {
        // The window may have been closed while the dialog was open, and then nothing is resumed.
        if (m_finishing)
            return;
        resumeDownload();
        m_lineTick.start();
        return;
    }
    // The empty message shows no further dialog, because the user has already answered.
    fail(QString(), "下载中断（" + std::to_string(seconds) + " 秒没有收到数据），已取消");
}

void UpdaterWindow::resumeDownload()
{
    QMetaObject::invokeMethod(m_downloader, &Downloader::start, Qt::QueuedConnection);
    // Starting from the current count makes the first tick's rate cover only new bytes. Restarting
    // the stall clock keeps the paused time from counting.
    m_lastBytes = bytesSoFar();
    m_bytesAtLastByte = m_lastBytes;
    m_sinceLastByte.start();
    m_progressTick.start();
}

void UpdaterWindow::showDownloadLine()
{
    m_downloadLine->setText(qs(downloadLine(bytesSoFar(), m_total)));
}

void UpdaterWindow::showShare(qint64 bytes)
{
    m_percent->setText(qs(percentText(bytes, m_total)));
    m_strip->setFill(stripFill(bytes, m_total, ProgressStrip::kWidth));
}

void UpdaterWindow::progressTick()
{
    const qint64 bytes = bytesSoFar();
    // The rate over the last tick.
    const qint64 rate = std::max<qint64>(bytes - m_lastBytes, 0) * 1000 / kProgressTickMs;
    m_lastBytes = bytes;
    showDownloadLine();
    m_speed->setText(qs(speedText(rate)));
    showShare(bytes);
    // Counts ticks, so paused time is not included.
    ++m_elapsedSeconds;
    m_elapsed->setText(qs(elapsedText(m_elapsedSeconds)));
    m_remaining->setText(qs(remainingText(bytes, m_total, rate)));
}

void UpdaterWindow::togglePause()
{
    if (!m_paused) {
        // m_lineTick keeps running while paused; watchForStall then returns at once because
        // m_paused is set.
        m_downloader->interrupt();
        QMetaObject::invokeMethod(m_downloader, &Downloader::pause, Qt::QueuedConnection);
        m_paused = true;
        m_progressTick.stop();
        m_speed->setText(qs(pausedSpeedText()));
        m_pauseButton->setText(QStringLiteral("继续下载"));
    } else {
        resumeDownload();
        m_paused = false;
        m_pauseButton->setText(QStringLiteral("暂停下载"));
    }
}

void UpdaterWindow::onDownloaded()
{
    m_progressTick.stop();
    m_lineTick.stop();
    showDownloadLine();
    showShare(bytesSoFar());
    m_pauseButton->setEnabled(false);
    // The tray icon exists only between manifest acceptance and the end of the download, and only
    // where a tray is available.
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    // Nothing is moved before the file has been checked against the manifest.
    QMetaObject::invokeMethod(m_downloader, &Downloader::verify, Qt::QueuedConnection);
}

void UpdaterWindow::onRejected(const QString& reason)
{
    // The downloader has deleted its file.
    fail(QStringLiteral("更新文件校验失败！") + reason, "更新文件校验失败：" + reason.toStdString());
}

void UpdaterWindow::install()
{
    // The target is copied into the lambda as a QString, and the install runs on the worker
    // thread.
    QMetaObject::invokeMethod(m_downloader, [d = m_downloader, target = qpath(m_target)] { d->install(target); },
                              Qt::QueuedConnection);
}

void UpdaterWindow::onInstalled(bool ok)
{
    if (!ok) {
        // Each Retry queues another install, and its result comes back here.
        if (m_askRetry(QStringLiteral("替换原文件失败!文件可能被占用!请尝试解除文件占用并重试")))
            install();
        else
            fail(QString(), "替换原文件失败，已取消");
        return;
    }
    m_handOver = ProgramStart{m_target, m_job.programArguments};
    finish();
}

void UpdaterWindow::fail(const QString& message, const std::string& reason)
{
    // The first failure is the one reported, even when the window is closed
    // while its message is shown.
    if (m_finishing || m_handOver)
        return;
    // After any failure, the old program at the target is started with the job's arguments plus
    // the failure notice.
    m_handOver = ProgramStart{
        m_target, argumentsAfterFailedUpdate(m_job.programArguments,
                                             failedUpdateNotice(m_job.newVersion, m_job.currentVersion, reason))};
    if (!message.isEmpty())
        m_message(message);
    finish();
}

void UpdaterWindow::finish()
{
    if (m_finishing)
        return;
    // Set before close(), so closeEvent does not treat this close as a cancel.
    m_finishing = true;
    m_progressTick.stop();
    m_lineTick.stop();
    if (m_tray)
        m_tray->hide();
    // Queued to the worker so the transfer ends there; ended() follows after kEndDelayMs.
    QMetaObject::invokeMethod(m_downloader, &Downloader::pause, Qt::QueuedConnection);
    close();
    QTimer::singleShot(kEndDelayMs, this, &UpdaterWindow::ended);
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closed by the user before the end: the update is given up.
    if (!m_finishing)
        fail(QString(), "更新已取消");
}

void UpdaterWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The title strip is painted over the stylesheet background after the base paint.
    painter.fillRect(QRect(0, 0, width(), kTitleHeight), kTitleBlue);
}

void UpdaterWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void UpdaterWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

} // namespace lanxing::updater

// SPDX-License-Identifier: MIT
#include "app/gui/splash_window.h"

#include "app/shell/app_constants.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace lanxing {

SplashWindow::SplashWindow(const QString& message)
    // A title with a close button only (closing it ends the program), and a
    // fixed size, so that a window manager offers neither maximise nor minimise.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::WindowStaysOnTopHint)
    , m_message(new QLabel(message, this))
{
    setWindowTitle(QString::fromUtf8(kSoftwareName));
    setFixedSize(300, 184);
    move(50, 50);
    m_message->setGeometry(0, 144, 300, 40);
    m_message->setAlignment(Qt::AlignCenter);
}

void SplashWindow::closeByProgram()
{
    m_closingByProgram = true;
    close();
}

void SplashWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingByProgram) {
        // The user gave up waiting: end at once, whatever is in flight.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    event->accept();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    // The picture: the program's name on the title strip's blue.
    QPainter painter(this);
    const QRect picture(0, 51, 300, 93);
    QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
    gradient.setColorAt(0, QColor(0x2d, 0x4d, 0x9a));
    gradient.setColorAt(1, QColor(0x5c, 0x8d, 0xe8));
    painter.fillRect(picture, gradient);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(13);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(picture, Qt::AlignCenter, QString::fromUtf8(kSoftwareName));
}

QtSplashController::~QtSplashController()
{
    close();
}

bool QtSplashController::show(const std::string& message)
{
    if (m_window)
        return false;
    m_window = new SplashWindow(QString::fromStdString(message));
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    // Painted by the first wait for the data service, which lets the window
    // events run while the request is already on its way: painting it here
    // would hold the connection back by as long as the painting takes.
    m_window->show();
    return true;
}

void QtSplashController::setMessage(const std::string& message)
{
    if (m_window)
        m_window->setMessage(QString::fromStdString(message));
}

bool QtSplashController::close()
{
    if (!m_window)
        return false;
    m_window->closeByProgram();
    return true;
}

} // namespace lanxing

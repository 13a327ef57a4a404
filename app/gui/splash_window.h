// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/shell_interfaces.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace lanxing {

// The small window shown while the program connects. The user closing it
// ends the program (exit code 0); the program closing it does not.
class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(const QString& message);
    void closeByProgram();
    QString message() const { return m_message->text(); }
    void setMessage(const QString& message) { m_message->setText(message); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message;
    bool m_closingByProgram = false;
};

class QtSplashController final : public SplashController {
public:
    ~QtSplashController() override;
    bool show(const std::string& message) override;
    bool close() override;
    void setMessage(const std::string& message) override;
    SplashWindow* window() const { return m_window; }

private:
    QPointer<SplashWindow> m_window;
};

} // namespace lanxing

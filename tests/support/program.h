// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#  include <signal.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lanxing::testing {

namespace fs = std::filesystem;

// The program run with arguments in a directory of its own, with nothing on
// standard input and the given environment variables set besides the test's
// own; its output read through pipes. Needs a QCoreApplication
// (tests/support/qt_test_main.cpp).
class Program {
public:
    Program(const std::vector<std::string>& args, const fs::path& directory,
            const std::vector<std::pair<std::string, std::string>>& variables = {})
    {
        QStringList arguments;
        for (const std::string& a : args)
            arguments << QString::fromStdString(a);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto& [name, value] : variables)
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(QString::fromStdString(directory.u8string()));
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(LANXING_BINARY), arguments);
        EXPECT_TRUE(m_process.waitForStarted()) << m_process.errorString().toStdString();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Reads what is there now.
    void drain()
    {
        stdoutText += m_process.readAllStandardOutput().toStdString();
        stderrText += m_process.readAllStandardError().toStdString();
    }
    // Waits, reading the output, until `done` holds; false after the time-out.
    template <class Predicate>
    bool waitUntil(Predicate done, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (done())
                return true;
            if (!m_process.waitForReadyRead(100))
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // ended, or only errors came
        }
        return false;
    }
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout)
    {
        return waitUntil([&] { return stdoutText.find(text) != std::string::npos; }, timeout);
    }
    // The exit code; 128 when the program crashed or was killed, -1 when it
    // is still running after the time-out.
    int wait(std::chrono::seconds timeout)
    {
        // QProcess keeps reading the pipes while it waits.
        const bool ended = m_process.state() == QProcess::NotRunning
            || m_process.waitForFinished(static_cast<int>(std::chrono::milliseconds(timeout).count()));
        drain();
        if (!ended)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : 128;
    }
#ifndef _WIN32
    // Ctrl+C, as a user in the terminal presses it. (The tests that need it
    // run against the reference service, which runs on POSIX systems only.)
    void interrupt() { ::kill(static_cast<pid_t>(m_process.processId()), SIGINT); }
#endif

    std::string stdoutText;
    std::string stderrText;

private:
    QProcess m_process;
};

} // namespace lanxing::testing

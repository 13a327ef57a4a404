// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace lanxing::testing {

namespace fs = std::filesystem;

// The program run with arguments in a directory of its own; its output read
// through pipes.
class Program {
public:
    Program(const std::vector<std::string>& args, const fs::path& directory)
    {
        int out[2], err[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            if (::chdir(directory.c_str()) != 0)
                ::_exit(127);
            std::vector<char*> argv;
            std::string binary = LANXING_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        ::fcntl(m_err, F_SETFL, O_NONBLOCK);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // Reads what is there now.
    void drain()
    {
        char buffer[4096];
        for (int fd : {m_out, m_err}) {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                (fd == m_out ? stdoutText : stderrText).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // Waits, reading the output, until `done` holds; false after the time-out.
    template <class Predicate>
    bool waitUntil(Predicate done, std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (done())
                return true;
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
            ::poll(fds, 2, 100);
        }
        return false;
    }
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout)
    {
        return waitUntil([&] { return stdoutText.find(text) != std::string::npos; }, timeout);
    }
    int wait(std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void interrupt() { ::kill(m_pid, SIGINT); }

    std::string stdoutText;
    std::string stderrText;

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_exited = false;
};

} // namespace lanxing::testing

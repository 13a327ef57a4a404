// SPDX-License-Identifier: MIT
#include "app/console/terminal.h"

#ifdef _WIN32
#  include <windows.h>
#  include <io.h>
#  include <cstdio>
#  include <iostream>
#  include <streambuf>
#  include <string>
#else
#  include <signal.h>
#  include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>

namespace lanxing {

bool standardInputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

bool standardOutputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

namespace {

std::atomic<bool>* g_interruptFlag = nullptr;

extern "C" void onInterruptSignal(int)
{
    if (g_interruptFlag)
        g_interruptFlag->store(true);
}

} // namespace

void catchInterrupts(std::atomic<bool>* flag)
{
    g_interruptFlag = flag;
#ifdef _WIN32
    std::signal(SIGINT, onInterruptSignal);
    std::signal(SIGTERM, onInterruptSignal);
#else
    // No SA_RESTART: a read from the terminal at a prompt returns, and the
    // prompt sees the interruption instead of waiting for a line.
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool graphicalSessionAvailable(const char* display, const char* waylandDisplay, const char* qtPlatform)
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)display;
    (void)waylandDisplay;
    (void)qtPlatform;
    return true;
#else
    const auto named = [](const char* value) { return value != nullptr && *value != '\0'; };
    return named(display) || named(waylandDisplay) || named(qtPlatform);
#endif
}

bool graphicalSessionAvailable()
{
    return graphicalSessionAvailable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                     std::getenv("QT_QPA_PLATFORM"));
}

#ifdef _WIN32

namespace {

// A standard handle that leads somewhere: a file, a pipe or a console that
// the starting process handed over.
bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console behind a C stream, or nothing when it writes elsewhere.
HANDLE consoleOf(FILE* stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Hands UTF-8 text to a console as UTF-16 (WriteConsoleW), so that it shows
// whatever code page the console has; bytes written as they are would be
// read in that code page, and through the C library in its own one first.
// A character whose bytes are split between two writes waits for the rest.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {}

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_pending.push_back(traits_type::to_char_type(c));
        writeWhenLarge();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_pending.append(text, static_cast<std::size_t>(count));
        writeWhenLarge();
        return count;
    }
    int sync() override { return writeWholeCharacters() ? 0 : -1; }

private:
    static constexpr std::size_t kLargeText = 4096;

    // Output that nobody flushes still goes out in pieces of this size.
    void writeWhenLarge()
    {
        if (m_pending.size() >= kLargeText)
            writeWholeCharacters();
    }

    bool writeWholeCharacters()
    {
        std::size_t end = m_pending.size();
        // Step back over a sequence at the end that is still missing bytes.
        for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
            const auto byte = static_cast<unsigned char>(m_pending[end - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back)
                end -= back;
            break;
        }
        if (end == 0)
            return true;
        const int size = static_cast<int>(end);
        const int wideSize = MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), size, wide.data(), wideSize);
        m_pending.erase(0, end);
        DWORD written = 0;
        return WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }

    HANDLE m_console;
    std::string m_pending;
};

void writeToConsoleAsUnicode(std::ostream& stream, FILE* cStream)
{
    if (const HANDLE console = consoleOf(cStream)) {
        stream.flush();
        // Kept to the very end: the streams are flushed after every object
        // with static storage is gone.
        stream.rdbuf(new ConsoleBuffer(console));
    }
}

} // namespace

void attachToParentConsole()
{
    const bool hasOutput = hasHandle(STD_OUTPUT_HANDLE);
    const bool hasError = hasHandle(STD_ERROR_HANDLE);
    if ((!hasOutput || !hasError) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* ignored = nullptr;
        if (!hasOutput)
            freopen_s(&ignored, "CONOUT$", "w", stdout);
        if (!hasError)
            freopen_s(&ignored, "CONOUT$", "w", stderr);
        // A write that failed before left the C++ streams in a failed state.
        std::cout.clear();
        std::cerr.clear();
    }
    writeToConsoleAsUnicode(std::cout, stdout);
    writeToConsoleAsUnicode(std::cerr, stderr);
}

#else

void attachToParentConsole()
{
}

#endif

} // namespace lanxing

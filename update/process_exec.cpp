// SPDX-License-Identifier: MIT
#include "update/process_exec.h"

#include "common/system_error_text.h"

#include <cstdio>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <cerrno>
#  include <unistd.h>
#endif

namespace lanxing {

std::wstring quoteWindowsArgument(const std::wstring& argument)
{
    // A non-empty argument with no space, tab, newline, vertical tab or quote passes through
    // unchanged. An empty one still becomes "" so that it survives as its own argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        // Backslashes are only counted here, because how many get written depends on whether a
        // quote follows them.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, each pending backslash is doubled and one more escapes the quote, so x\"
        // becomes x\\\". Elsewhere they are copied as they are.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

#ifdef _WIN32

void replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    std::string& error)
{
    std::wstring commandLine = quoteWindowsArgument(program.wstring());
    for (const std::string& argument : arguments)
        commandLine += L" " + quoteWindowsArgument(std::filesystem::u8path(argument).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is also passed as the application name, so Windows starts that exact file rather
    // than searching for the first token of the command line.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        error = systemErrorText(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        return;
    }
    // The handles are not needed, since this process is about to end; closing them leaves the
    // child running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // C stdio buffers are flushed by hand so that pending output is not lost when the process ends
    // through ExitProcess.
    std::fflush(nullptr);
    ExitProcess(0);
}

#else

void replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    std::string& error)
{
    std::string path = program.string();
    // execv takes non-const char pointers, so the arguments are copied into strings it may point
    // into.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A successful exec discards this image's stdio buffers, so they are written out first.
    std::fflush(nullptr);
    ::execv(path.c_str(), argv.data());
    // execv returns only on failure, and errno then holds the reason.
    error = systemErrorText(errno);
}

#endif

} // namespace lanxing

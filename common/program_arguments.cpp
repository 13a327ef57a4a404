// SPDX-License-Identifier: MIT
#include "common/program_arguments.h"

#ifdef _WIN32
#  include <windows.h>
#  include <shellapi.h>
#endif

namespace lanxing {

#ifdef _WIN32

namespace {

std::string utf8FromWide(const wchar_t* wide)
{
    // With -1 as the length, the count includes the terminating NUL, so 1 means an empty string
    // and 0 means the conversion failed; both give an empty result.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), length, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}

} // namespace

std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be split, this falls back to argv in the ANSI code page
    // rather than returning nothing.
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    // The array from CommandLineToArgvW is released with LocalFree; each string was already copied
    // into arguments.
    LocalFree(wide);
    return arguments;
}

#else

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

#endif

std::vector<const char*> argumentPointers(const std::vector<std::string>& arguments)
{
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    // A trailing null entry, as argv has, so pointers.size() is the argument count plus one.
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lanxing {

// Hands this process over to `program`, started with `arguments` (argv[0] is
// the program's path; each element arrives as exactly one argument, however
// many spaces or quotes it holds). On POSIX the process image is replaced;
// on Windows the program is started and this process ends with exit code 0.
// Returns only when that failed, with the reason.
void replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    std::string& error);

// Windows' rules for one argument of a command line, as CommandLineToArgvW
// and the C run time read them back: quoted when it holds a space, tab,
// quote or nothing; a quote escaped, backslashes doubled only before a quote.
std::wstring quoteWindowsArgument(const std::wstring& argument);

} // namespace lanxing

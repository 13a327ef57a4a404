// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace lanxing {

// The program's command-line arguments, argv[0] first, as UTF-8. On Windows
// main() receives them in the ANSI code page, which cannot hold every
// character (a plan name or a folder in Chinese on a Western system); they
// are read again from the wide command line there. Elsewhere they are argv
// as given.
std::vector<std::string> programArguments(int argc, char** argv);

// Pointers into `arguments` in the argc/argv form that parsers take; valid
// while `arguments` lives unchanged.
std::vector<const char*> argumentPointers(const std::vector<std::string>& arguments);

} // namespace lanxing

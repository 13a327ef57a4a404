// SPDX-License-Identifier: MIT
#pragma once
// For the command-line programs built on CLI11 (include only where CLI11 is
// linked): one way to end on a bad command line.

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace lanxing {

// The status for a parse that ended early: --help (and --version) print to
// `out` and give 0; anything else (an unknown option, a stray argument, a
// bad or missing value) prints the problem and the usage line to `err` and
// gives 2.
inline int cliParseExit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err)
{
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        const auto* help = dynamic_cast<const CLI::CallForAllHelp*>(&error);
        out << (help ? app.help("", CLI::AppFormatMode::All) : app.help());
        return 0;
    }
    err << app.get_name() << ": " << error.what() << '\n' << CLI::Formatter().make_usage(&app, app.get_name());
    return 2;
}

} // namespace lanxing

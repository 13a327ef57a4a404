// SPDX-License-Identifier: MIT
#pragma once
// For the command-line programs built on CLI11 (include only where CLI11 is
// linked): one way to end on a bad command line, and help without the
// checks' type noise.

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace lanxing {

// The status for a parse that ended early: --help (and --version) print to
// `out` and give 0; anything else (an unknown option, a stray argument, a
// bad or missing value) prints the problem and the usage line to `err` and
// gives 2.
// CLI11's help, with each option's value shown by its type alone: "INT=3",
// not "INT:INT in [1 - 1000]=3" (what a value may be belongs in the
// option's description, where a reader looks for it).
class PlainFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override
    {
        std::string text = CLI::Formatter::make_option_opts(option);
        const std::string type = option->get_type_name();
        const std::size_t colon = type.find(':');
        const std::size_t at = text.find(type);
        if (colon != std::string::npos && at != std::string::npos)
            text.replace(at, type.size(), type.substr(0, colon));
        return text;
    }
};

inline int cliParseExit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err)
{
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        const auto* help = dynamic_cast<const CLI::CallForAllHelp*>(&error);
        out << (help ? app.help("", CLI::AppFormatMode::All) : app.help());
        return 0;
    }
    err << app.get_name() << ": " << error.what() << '\n' << PlainFormatter().make_usage(&app, app.get_name());
    return 2;
}

} // namespace lanxing

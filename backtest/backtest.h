// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

namespace lanxing {

// The backtest command line: replays a history file through a plan and prints
// the plan text. Returns the exit status: 0 on success, 2 on bad input.
int runBacktest(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace lanxing

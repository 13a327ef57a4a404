// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <istream>
#include <string>

namespace lanxing {

// Reads draws in the data service's table form: one draw a line, newest first,
// the fields tag, period, drawTime, numbers and seed separated by "|+|".
// Line ends may be LF or CR LF; empty lines are skipped. A line is malformed
// unless its period is canonical decimal and lower than the line before, its
// numbers an order of 01 to 10 and its seed a 32-bit integer; on the first
// malformed line returns false with a one-line description in `error`.
bool readDrawHistory(std::istream& in, DrawHistory& history, std::string& error);

} // namespace lanxing

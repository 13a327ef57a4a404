// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// The table text inside a raw "select_draw" reply. The payload stands there
// escaped twice ({"data":"{\"data\":\"…\"}"}); it starts after the first
// `data\":\"` and ends before the backslash of the last `"}"`. Empty when the
// markers are missing.
std::string cutDrawTablePayload(std::string_view rawReply);

// Restores the escaped line breaks (the six characters \\r\\n) and reads the
// table: lines at CR LF, fields at "|+|", all fields in one list, rows = lines,
// columns = fields / lines (rounded down), leftover fields dropped. An empty
// payload leaves `table` unchanged; fewer fields than lines give an empty table.
void parseDrawTable(std::string_view payload, DrawTable& table);

// The pieces of a "newestdraw" payload's data text: fields joined by "| |".
std::vector<std::string> splitNewestDraw(std::string_view data);

// A DrawPair from exactly eight pieces (current tag, period, drawTime,
// numbers, seed; next tag, period, drawTime). False for any other count. The
// seed is read from its leading digits, clamped to 32 bits.
bool drawPairFromPieces(const std::vector<std::string>& pieces, DrawPair& pair);

// A DrawRecord from the first five columns of a table row; false when the
// row is shorter. The seed is read as for drawPairFromPieces.
bool drawRecordFromRow(const std::vector<std::string>& row, DrawRecord& record);

} // namespace lanxing

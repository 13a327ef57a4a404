// SPDX-License-Identifier: MIT
#include "backtest/history_file.h"

#include "common/draw_line.h"
#include "common/draw_check.h"
#include "common/numbers.h"

namespace lanxing {

bool readDrawHistory(std::istream& in, DrawHistory& history, std::string& error)
{
    DrawHistory draws;
    std::string line;
    std::vector<std::string> fields;
    // Read only once `draws` is non-empty, so its starting 0 is never compared.
    std::int64_t previousPeriod = 0; // of the line before, once there is one
    // lineNumber also counts skipped empty lines, so the numbers in error messages match the
    // file's lines.
    for (std::size_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
        // This handles CR LF files, and a line holding only "\r" becomes empty and is skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        splitDrawLine(line, fields);
        if (fields.size() != 5) {
            error = "line " + std::to_string(lineNumber) + ": expected 5 fields separated by \"|+|\", found "
                + std::to_string(fields.size());
            return false;
        }
        const std::optional<std::int32_t> seed = parseInt32(fields[4]);
        if (!seed) {
            error = "line " + std::to_string(lineNumber) + ": the seed \"" + fields[4]
                + "\" is not a 32-bit integer";
            return false;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const std::optional<std::int64_t> period = periodNumber(fields[1]);
        if (!period) {
            error = where + "the period \"" + fields[1] + "\" is not a decimal number (digits only, no leading zero)";
            return false;
        }
        // Periods must strictly decrease. A repeated period fails here, as does one larger than
        // the line before: 5 after 5 or 6 after 5 is rejected, and 4 after 5 is accepted.
        if (!draws.empty() && *period >= previousPeriod) {
            error = where + "the period " + fields[1] + " does not come before " + draws.back().period
                + " (draws run newest first, each period once)";
            return false;
        }
        if (!isDrawOrder(fields[3])) {
            error = where + "the numbers \"" + fields[3]
                + "\" are not 01 to 10, each once, two digits each, separated by \",\"";
            return false;
        }
        // Draws build up in a local vector, and `history` is replaced only on success, so a
        // failure leaves the caller's history as it was.
        draws.push_back(DrawRecord{fields[0], fields[1], fields[2], fields[3], *seed});
        previousPeriod = *period;
    }
    // At a normal end of file getline sets eof and fail but not bad, so only a real stream error
    // reaches this branch.
    if (in.bad()) {
        error = "read error";
        return false;
    }
    history = std::move(draws);
    return true;
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#include "service/draw_text.h"

#include "common/draw_line.h"
#include "common/numbers.h"
#include "common/split.h"


namespace lanxing {

std::string cutDrawTablePayload(std::string_view rawReply)
{
    const std::size_t start = rawReply.find("data\\");
    const std::size_t end = rawReply.rfind("\"}\"");
    // The check `end < start + 10` keeps `end - start - 10` below from wrapping around. It also
    // rejects a final `"}"` found before the data marker.
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + 10)
        return {};
    // Nine characters are skipped for the `data\":\"` marker, and the backslash before `"}"` is
    // dropped. For example, start 2 and end 20 give substr(11, 8), which is characters 11 to 18.
    return std::string(rawReply.substr(start + 9, end - start - 10));
}

void parseDrawTable(std::string_view payload, DrawTable& table)
{
    if (payload.empty())
        return;
    std::string text;
    text.reserve(payload.size());
    const std::string_view escapedBreak = "\\\\r\\\\n";
    for (std::size_t i = 0; i < payload.size();) {
        // When fewer than six characters remain, the comparison fails and the rest is copied as
        // is.
        if (payload.compare(i, escapedBreak.size(), escapedBreak) == 0) {
            text += "\r\n";
            i += escapedBreak.size();
        } else {
            text.push_back(payload[i++]);
        }
    }
    // Each CR LF pair, including those restored above, ends a line.
    const std::vector<std::string> lines = splitText(text, "\r\n");
    std::vector<std::string> fields;
    std::vector<std::string> lineFields;
    for (const std::string& line : lines) {
        splitDrawLine(line, lineFields);
        fields.insert(fields.end(), lineFields.begin(), lineFields.end());
    }
    DrawTable result;
    const std::size_t rows = lines.size();
    // For example, 3 lines holding 17 fields give 5 columns: the rows take fields 0–4, 5–9 and
    // 10–14, and the last two are dropped. With fewer fields than lines, columns is 0 and the
    // table comes out empty.
    const std::size_t columns = rows ? fields.size() / rows : 0;
    if (columns > 0) {
        result.resize(rows);
        for (std::size_t r = 0; r < rows; ++r)
            result[r].assign(fields.begin() + static_cast<std::ptrdiff_t>(r * columns),
                             fields.begin() + static_cast<std::ptrdiff_t>((r + 1) * columns));
    }
    // `table` is replaced here even when the result is empty.
    table = std::move(result);
}

std::vector<std::string> splitNewestDraw(std::string_view data)
{
    return splitText(data, "| |");
}

bool drawPairFromPieces(const std::vector<std::string>& pieces, DrawPair& pair)
{
    if (pieces.size() != 8)
        return false;
    pair.current = DrawRecord{pieces[0], pieces[1], pieces[2], pieces[3], leadingInteger32(pieces[4])};
    // The next draw has no numbers yet, so its seed is 0.
    pair.next = DrawRecord{pieces[5], pieces[6], pieces[7], {}, 0};
    return true;
}

bool drawRecordFromRow(const std::vector<std::string>& row, DrawRecord& record)
{
    // Any columns after the fifth are ignored.
    if (row.size() < 5)
        return false;
    record = DrawRecord{row[0], row[1], row[2], row[3], leadingInteger32(row[4])};
    return true;
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
// Cuts and reads a raw "select_draw" reply.
#include "service/draw_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    // Each input is parsed twice: once as the payload cutDrawTablePayload extracts, and once uncut
    // as raw text.
    for (const std::string& payload : {cutDrawTablePayload(raw), std::string(raw)}) {
        DrawTable table;
        parseDrawTable(payload, table);
        for (const auto& row : table) {
            DrawRecord record;
            // Every parsed row is converted and the result ignored; only crashes or sanitizer
            // faults matter.
            drawRecordFromRow(row, record);
        }
    }
    return 0;
}

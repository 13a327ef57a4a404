// SPDX-License-Identifier: MIT
// The data client end to end against a scripted service: start-up ("init",
// up to ten attempts), the newest draw, the draw tables, the newest period,
// a forecast and the notice, each reply read as the program reads it.
#include "common/program_facts.h"
#include "fuzz/scripted_http_client.h"
#include "service/data_client.h"
#include "service/draw_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    fuzzing::ScriptedHttpClient http(data, size);
    FixedTickSource ticks(1234);
    DataClient client(http, ticks);
    if (!client.init("http://fuzz/appinit.php", kAppId))
        return 0;
    client.copyStartupData();
    std::vector<std::string> pieces;
    if (client.newestDraw(pieces)) {
        DrawPair pair;
        drawPairFromPieces(pieces, pair);
    }
    DrawTable table;
    if (client.selectDraw(50, table)) {
        for (const auto& row : table) {
            DrawRecord record;
            drawRecordFromRow(row, record);
        }
    }
    client.selectDrawDate("2026-12-13", table);
    client.newestPeriod();
    std::vector<std::string> values;
    client.getForecast("冠军5胆1期", {"forecast", "rate"}, values);
    std::string notice;
    client.getInit(notice);
    return 0;
}

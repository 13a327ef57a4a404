// SPDX-License-Identifier: MIT
// The plan rebuild from the newest 50 draws of a table as the service sends
// it: every plan adopted, replayed for a few period counts, and its text
// written out with the statistics.
#include "engine/plan_manager.h"
#include "service/draw_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class DiscardingBox final : public lanxing::PlanBox {
public:
    void setText(const std::string& text) override { m_size = text.size(); }
    void moveCaretToEnd() override {}
    void processPendingEvents() override {}

private:
    std::size_t m_size = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    static const char* const plans[] = {"冠军5胆1期", "前3名5*5*5注", "3号车位置", "冠军单双", "7号大小",
                                        "冠亚和值单双", "冠亚和值大小", "前5独胆"};
    if (size < 1)
        return 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    DrawTable table;
    parseDrawTable(payload, table);
    DrawHistory history;
    for (const auto& row : table) {
        DrawRecord record;
        if (drawRecordFromRow(row, record))
            history.push_back(record);
        if (history.size() == PlanManager::kDefaultReplayCount)
            break;
    }
    ForecastEngine engine;
    for (const char* plan : plans)
        engine.adoptPlanByName(plan, plan, 2);
    FixedTickSource ticks(77);
    std::int32_t periods = 1 + data[0] % 5;
    PlanManager manager(engine, ticks, history, periods);
    DiscardingBox box;
    manager.bind(box, plans[data[0] % 8]);
    manager.setFormulaPeriods(periods);
    manager.refreshPlanText();
    if (!history.empty())
        manager.onNewDraw(history.front());
    return 0;
}

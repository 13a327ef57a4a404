// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"
#include "service/data_client.h"

#include <cstdint>

namespace lanxing {

// The values the shell's parts share for the whole run.
struct AppState {
    std::int32_t formulaPeriods = 0; // 公式期数: 1 to 3, 0 when the stored choice is invalid
    bool startupComplete = false;
    StartupData startup;
    DrawPair currentDraw;   // the pair most recently fetched by the draw watch
    DrawHistory history;    // newest first
    int tickDivider = 0;    // counts countdown timer ticks
};

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lanxing {

// One draw as the data service delivers it.
struct DrawRecord {
    std::string tag;       // first column, carried unchanged
    std::string period;    // 期号
    std::string drawTime;  // local date and time of the draw
    std::string numbers;   // ten two-digit numbers in position order, joined by ","
    std::int32_t seed = 0; // per-draw integer mixed into forecast seeds when replaying

    bool operator==(const DrawRecord& other) const
    {
        return tag == other.tag && period == other.period && drawTime == other.drawTime
            && numbers == other.numbers && seed == other.seed;
    }
};

// The ten numbers of a draw in position order (position 1 = 冠军 at index
// 0), each 1 to 10.
using DrawOrder = std::array<std::uint8_t, 10>;

// A draw read once where it enters the program (see readDraw): its period and
// numbers as values, so nothing inside parses their texts again.
struct Draw {
    std::string tag;
    std::int64_t period = 0;
    std::string drawTime;
    DrawOrder numbers{};
    std::int32_t seed = 0;

    // The draw as texts, byte for byte the record it was read from.
    DrawRecord record() const;

    bool operator==(const Draw& other) const
    {
        return tag == other.tag && period == other.period && drawTime == other.drawTime
            && numbers == other.numbers && seed == other.seed;
    }
};

// The newest draw and the schedule of the one after it (tag, period and drawTime only).
struct DrawPair {
    DrawRecord current;
    DrawRecord next;
};

// Rows by columns of texts, as the recent-draws query returns them.
using DrawTable = std::vector<std::vector<std::string>>;

// Newest first.
using DrawHistory = std::vector<DrawRecord>;

} // namespace lanxing

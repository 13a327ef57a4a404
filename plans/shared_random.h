// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace lanxing {

// The process-wide generator every plan draws its forecast from: the linear
// congruential generator of the Microsoft C run-time's srand/rand, reproduced
// value for value, since every forecast text depends on its sequence.
// Between a reseed and the draws that follow it nothing else may draw.
class SharedRandom {
public:
    static void setSeed(std::uint32_t seed) { s_state = seed; }

    // 0 to 32767.
    static int nextValue()
    {
        s_state = s_state * 214013u + 2531011u;
        return static_cast<int>((s_state >> 16) & 0x7FFFu);
    }

    // lo + nextValue() modulo (hi - lo + 1), for 0 <= lo <= hi.
    static int random(int lo, int hi) { return lo + nextValue() % (hi - lo + 1); }

private:
    static std::uint32_t s_state;
};

} // namespace lanxing

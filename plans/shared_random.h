// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace lanxing {

// The generator every plan draws its forecast from: the linear congruential
// generator of the Microsoft C run-time's srand/rand, reproduced value for
// value, since every forecast text depends on its sequence. Each engine owns
// one and hands it to its plans, so engines on different threads never share
// a state. Between a reseed and the draws that follow it nothing else may draw.
class SharedRandom {
public:
    void setSeed(std::uint32_t seed) { m_state = seed; }

    // 0 to 32767.
    int nextValue()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

    // lo + nextValue() modulo (hi - lo + 1), for 0 <= lo <= hi.
    int random(int lo, int hi) { return lo + nextValue() % (hi - lo + 1); }

private:
    std::uint32_t m_state = 0;
};

} // namespace lanxing

// SPDX-License-Identifier: MIT
#include "common/tick_source.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <chrono>
#endif

namespace lanxing {

std::uint32_t SystemTickSource::tickCount()
{
#ifdef _WIN32
    // Milliseconds since the system started, cut to 32 bits as GetTickCount
    // gives them.
    return static_cast<std::uint32_t>(GetTickCount64());
#else
    // steady_clock does not jump when the wall clock is set. Its millisecond count since its own
    // epoch is cut to 32 bits, so it wraps about every 49.7 days.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
#endif
}

std::uint32_t parseFixedTick(const char* text)
{
    // Null, empty, or longer than ten characters gives 0; ten digits already cover the whole
    // 32-bit range.
    if (!text || !*text || std::strlen(text) > 10)
        return 0;
    std::uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    // For example, 4294967296 still fits the 64-bit accumulator and is then rejected as 0.
    return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

ProgramTickSource::ProgramTickSource() : m_fixed(parseFixedTick(std::getenv("LANXING_FIXED_TICK"))) {}

std::uint32_t ProgramTickSource::tickCount()
{
    // 0 marks "not fixed", so a fixed tick of 0 cannot be requested.
    return m_fixed != 0 ? m_fixed : m_system.tickCount();
}

} // namespace lanxing

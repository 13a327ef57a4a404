// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace lanxing {

// The system's millisecond tick count (time since start-up, truncated to 32
// bits). Injected so that tests and the backtest tool can fix its value.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t tickCount() = 0;
};

class SystemTickSource final : public TickSource {
public:
    std::uint32_t tickCount() override;
};

// The programs' tick source: the system's, unless the environment fixes the
// value (LANXING_FIXED_TICK, decimal, 1 to 4294967295), so that the plans
// two builds print for the same draws (Linux and Windows) can be compared
// byte for byte. Any other value of the variable is ignored.
class ProgramTickSource final : public TickSource {
public:
    ProgramTickSource();
    std::uint32_t tickCount() override;

private:
    SystemTickSource m_system;
    std::uint32_t m_fixed = 0; // 0: not fixed
};

// The tick LANXING_FIXED_TICK names; 0 when the text is not one.
std::uint32_t parseFixedTick(const char* text);

// Always answers the same value.
class FixedTickSource final : public TickSource {
public:
    explicit FixedTickSource(std::uint32_t value) : m_value(value) {}
    std::uint32_t tickCount() override { return m_value; }
    void setValue(std::uint32_t value) { m_value = value; }

private:
    std::uint32_t m_value;
};

} // namespace lanxing

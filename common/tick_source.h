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

// SPDX-License-Identifier: MIT
#include "common/tick_source.h"

#include <chrono>

namespace lanxing {

std::uint32_t SystemTickSource::tickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace lanxing

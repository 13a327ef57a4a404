// SPDX-License-Identifier: MIT
#include "common/tick_source.h"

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
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
#endif
}

} // namespace lanxing

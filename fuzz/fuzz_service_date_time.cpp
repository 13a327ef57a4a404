// SPDX-License-Identifier: MIT
// The reader of the next draw's date and time in the service's zone. A time
// it accepts must be written back as a time that reads the same.
#include "common/service_time.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    if (size < 1)
        return 0;
    // The first byte picks the zone: whole quarter hours from -14 h to +14 h.
    const std::int64_t offset = (static_cast<std::int64_t>(data[0] % 113) - 56) * 900;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::int64_t> epoch = parseServiceDateTime(text, offset);
    if (!epoch)
        return 0;
    const std::optional<std::int64_t> again = parseServiceDateTime(formatServiceDateTime(*epoch, offset), offset);
    if (!again || *again != *epoch)
        __builtin_trap();
    return 0;
}

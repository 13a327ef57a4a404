// SPDX-License-Identifier: MIT
// The reader of a release's manifest, the text the updater trusts once its
// signature verifies. A manifest it accepts must be written back as exactly
// the text it read, and hold only what the format allows.
#include "common/release_manifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ReleaseManifest> manifest = parseReleaseManifest(text);
    if (!manifest)
        return 0;
    if (formatReleaseManifest(*manifest) != text || manifest->size < 1 || manifest->sha256.size() != 64
        || (manifest->platform != kLinuxPlatform && manifest->platform != kWindowsPlatform))
        __builtin_trap();
    return 0;
}

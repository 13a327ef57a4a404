// SPDX-License-Identifier: MIT
#include "common/hidden_file.h"

#ifdef _WIN32
#  include <windows.h>
#endif

namespace lanxing {

void hideFile([[maybe_unused]] const std::filesystem::path& path)
{
#ifdef _WIN32
    std::error_code ec;
    // The existence check keeps a missing path missing, and the call replaces all other attributes
    // with hidden.
    if (std::filesystem::exists(path, ec))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace lanxing {

// Gives an existing file the hidden attribute and no other (Windows), the
// way a file that the user should not stumble over is kept. A missing file
// stays missing. Other systems have no such attribute; there the file is
// left as it is.
void hideFile(const std::filesystem::path& path);

} // namespace lanxing

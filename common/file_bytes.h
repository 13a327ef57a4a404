// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lanxing {

// The whole content of a regular file; nothing when it is missing, is not a
// regular file (a directory of that name) or cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

} // namespace lanxing

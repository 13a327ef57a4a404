// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace lanxing {

// The whole content of a regular file; nothing when it is missing, is not a
// regular file (a directory of that name), cannot be read, or holds more than
// `maxBytes` bytes (read no further than that).
std::optional<std::string> readFileBytes(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

} // namespace lanxing

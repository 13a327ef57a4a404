// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <system_error>

namespace lanxing {

// A system error as a Chinese message shows it: the common cases (no
// permission, no such file, disk full, read-only file system) in Chinese,
// anything else in the system's own words.
std::string systemErrorText(const std::error_code& error);
// The same for an errno value.
std::string systemErrorText(int errnoValue);

} // namespace lanxing

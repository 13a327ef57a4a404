// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace lanxing {

// The running program's own file (not the working directory, not argv[0]);
// empty when the system cannot tell.
std::filesystem::path executablePath();

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace lanxing {

// The updater program, byte for byte, as built with this program.
std::string_view updaterImage();

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lanxing {

// MD5 (RFC 1321) of the bytes, as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lanxing {

// The integer written by the leading decimal digits of `text`, the way C's
// atoi reads it: leading blanks and one sign are allowed, reading stops at the
// first other character, and a text without digits gives 0. Values beyond the
// 64-bit range saturate instead of wrapping.
std::int64_t leadingInteger(std::string_view text);

// The same, clamped to the 32-bit signed range.
std::int32_t leadingInteger32(std::string_view text);

// Strict form for input that must be a whole number: optional sign and digits
// only, within the 32-bit signed range.
std::optional<std::int32_t> parseInt32(std::string_view text);

// The value of a canonical decimal text: 1 to `maxDigits` (at most 18)
// digits and nothing else, no leading zero ("0" alone is zero). One value has
// exactly one such text, so a text that passes cannot stand for another.
std::optional<std::int64_t> canonicalDecimal(std::string_view text, std::size_t maxDigits = 18);

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lanxing {

// Upper-case hex, two digits per byte, no separators.
std::string hexEncode(std::string_view bytes);

// One byte per two characters, read as base 16 (either letter case); an odd
// last character is read alone. Other characters count as digits of their
// own value (the service sends only hex digits), never beyond the input.
std::string hexDecode(std::string_view hex);

// Strict form for input that must be hex: false on an odd length or any
// character that is not a hex digit.
bool hexDecodeStrict(std::string_view hex, std::string& out);

// Percent-escapes UTF-8 text: ASCII letters and digits and "-._~" stay, every
// other byte becomes %XX (so "%" gives %25, a space %20, a Chinese character
// three groups). The result is pure ASCII.
std::string escapeForUrl(std::string_view text);

// Reverses percent-escaping; "+" stays "+". False on a malformed escape.
bool unescapeUrl(std::string_view text, std::string& out);

} // namespace lanxing

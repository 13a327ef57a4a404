// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// Splits `text` at every occurrence of `separator`. An empty piece between two
// separators counts, a trailing empty piece after the last separator does not,
// and an empty text gives no pieces. Separators are ASCII, so they never match
// inside a multi-byte character of UTF-8 text.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// The same, into an existing list (reusing its storage); returns the piece count.
std::size_t splitTextInto(std::string_view text, std::string_view separator,
                          std::vector<std::string>& pieces);

} // namespace lanxing

// SPDX-License-Identifier: MIT
#include "common/split.h"

namespace lanxing {

std::size_t splitTextInto(std::string_view text, std::string_view separator,
                          std::vector<std::string>& pieces)
{
    std::size_t count = 0;
    // Overwrites existing strings in place, reusing their storage, and appends only once the old
    // pieces run out.
    auto put = [&](std::string_view piece) {
        if (count < pieces.size())
            pieces[count].assign(piece.data(), piece.size());
        else
            pieces.emplace_back(piece);
        ++count;
    };
    if (!text.empty()) {
        if (separator.empty()) {
            // An empty separator cannot be searched for, so the whole text becomes one piece.
            put(text);
        } else {
            std::size_t start = 0;
            for (;;) {
                const std::size_t at = text.find(separator, start);
                if (at == std::string_view::npos) {
                    // A remainder after the last separator is kept only if it is not empty: "a,b,"
                    // gives two pieces, while ",a" gives "" and "a".
                    if (start < text.size())
                        put(text.substr(start));
                    break;
                }
                put(text.substr(start, at - start));
                start = at + separator.size();
            }
        }
    }
    // Drops pieces left over from earlier use, so the list holds exactly count entries.
    pieces.resize(count);
    return count;
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    splitTextInto(text, separator, pieces);
    return pieces;
}

} // namespace lanxing

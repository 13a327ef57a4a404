// SPDX-License-Identifier: MIT
#include "service/rc4.h"

#include <array>
#include <cstdint>
#include <utility>

namespace lanxing {

std::string rc4(std::string_view key, std::string_view data)
{
    std::string out(data);
    // Checked before the schedule, which takes key[i % key.size()] and would divide by zero.
    if (key.empty())
        return out;
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // j wraps at 256 through uint8_t arithmetic, and the key bytes repeat cyclically over the
        // 256 steps.
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (char& c : out) {
        // a is incremented before use, so the first keystream byte comes from s[1]. The state is
        // local, so each call starts the keystream afresh.
        ++a;
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ s[static_cast<std::uint8_t>(s[a] + s[b])]);
    }
    return out;
}

} // namespace lanxing

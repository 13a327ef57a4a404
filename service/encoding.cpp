// SPDX-License-Identifier: MIT
#include "service/encoding.h"

namespace lanxing {

namespace {

// Indexed by a 4-bit value (0 to 15), so both hexEncode and escapeForUrl produce upper-case
// letters.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of a hex digit, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lenient digit value: a lower-cased character minus '0' or 'a' - 10, as a
// base-16 reader that does not check its input would compute it.
int lenientValue(char c)
{
    // Real hex digits take the checked path, so lenient and strict decoding agree on them.
    const int v = hexValue(c);
    if (v >= 0)
        return v;
    // Only ASCII upper-case letters are folded. Other bytes keep their value, read through
    // unsigned char. Example: 'G' becomes 'g', giving 16; '/' lies one below '0' and gives -1.
    const unsigned char lower = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower >= 'a' ? lower - 'a' + 10 : lower - '0';
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

std::string hexEncode(std::string_view bytes)
{
    std::string out;
    // The final size is exact, two digits per byte, and the loop fills it by index rather than by
    // appending.
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The high nibble comes first: byte 0xA5 gives "A5".
        out[2 * i] = kHexDigits[b >> 4];
        out[2 * i + 1] = kHexDigits[b & 0x0F];
    }
    return out;
}

std::string hexDecode(std::string_view hex)
{
    std::string out;
    out.reserve(hex.size() / 2 + 1);
    // Steps two characters at a time, so with an odd length the last step sees one character.
    // Example: "ABC" gives 0xAB, then 0x0C.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = lenientValue(hex[i]);
        if (i + 1 < hex.size())
            value = value * 16 + lenientValue(hex[i + 1]);
        // Masking keeps the low 8 bits when lenient digits push the value past 255. Example: "GG"
        // gives 16*16+16 = 272, stored as 0x10.
        out.push_back(static_cast<char>(value & 0xFF));
    }
    return out;
}

bool hexDecodeStrict(std::string_view hex, std::string& out)
{
    if (hex.size() % 2 != 0)
        return false;
    // Decodes into a local string, so `out` is untouched when any pair fails.
    std::string bytes;
    bytes.resize(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    out = std::move(bytes);
    return true;
}

std::string escapeForUrl(std::string_view text)
{
    std::string out;
    // Reserves the worst case, three output characters per input byte.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Read as unsigned, so a UTF-8 byte such as 0xE4 splits into the digits E and 4 and gives
        // "%E4".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0x0F]);
        }
    }
    return out;
}

bool unescapeUrl(std::string_view text, std::string& out)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result.push_back(text[i]);
            continue;
        }
        // A '%' with fewer than two characters after it is malformed, as is a non-hex digit. Both
        // "%4" at the end and "%zz" give false.
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        result.push_back(static_cast<char>(high * 16 + low));
        // Together with the loop's own increment, this moves past the '%' and both digits.
        i += 2;
    }
    // As in hexDecodeStrict, `out` changes only on success.
    out = std::move(result);
    return true;
}

} // namespace lanxing

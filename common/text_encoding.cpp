// SPDX-License-Identifier: MIT
#include "common/text_encoding.h"

#ifdef _WIN32
#  include <windows.h>
#else
#  include <cerrno>
#  include <iconv.h>
#endif

namespace lanxing {

namespace {

// Every malformed sequence that decodeUtf8 meets becomes this replacement character.
constexpr char32_t replacementChar = 0xFFFD;

// Decodes one UTF-8 sequence at `i`, advancing it; malformed input gives U+FFFD.
char32_t decodeUtf8(std::string_view s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The lead byte is always consumed, so `i` moves forward by at least one and a caller looping
    // to the end of the text always stops.
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte's high bits give the number of continuation bytes and the smallest code point
    // that length may encode. A stray continuation byte, or a lead with five or more high bits
    // set, falls to U+FFFD.
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; min = 0x10000; }
    else return replacementChar;
    for (int k = 0; k < extra; ++k) {
        // On a missing or bad continuation byte, `i` stays on that byte, so the next call reads it
        // as a new lead instead of swallowing it.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80)
            return replacementChar;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and UTF-16 surrogate halves. For example, C0
    // 80 builds 0, which is below the two-byte minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return replacementChar;
    return cp;
}

#ifndef _WIN32
// Converts `in` from iconv encoding `from` to `to`. An encoding pair iconv cannot open gives an
// empty result, the same as empty input does.
std::string convert(const char* to, const char* from, std::string_view in)
{
    std::string out;
    if (in.empty())
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    // The first guess is twice the input plus a margin; E2BIG below doubles it as often as needed.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        // A call that does not return -1 has consumed all remaining input.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the write position is kept as an offset, and dst
            // and dstLeft are rebuilt from it.
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        } else if (errno == EILSEQ || errno == EINVAL) {
            // Skip one undecodable or unrepresentable character and mark it.
            std::size_t skip = 1;
            // From UTF-8, the whole sequence as far as decodeUtf8 reads it is skipped, so one
            // character gives one '?'. From other encodings, one byte is skipped.
            if (std::string_view(from) == "UTF-8") {
                std::size_t at = static_cast<std::size_t>(src - in.data());
                const std::size_t before = at;
                decodeUtf8(in, at);
                skip = at - before;
            }
            src += skip;
            srcLeft -= skip;
            // The '?' needs one byte of room even when the output is exactly full.
            if (dstLeft == 0) {
                const std::size_t used = static_cast<std::size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
            }
            *dst++ = '?';
            --dstLeft;
        } else {
            // Any other error ends the conversion and keeps what was written so far.
            break;
        }
    }
    // Trims the unused tail of the buffer.
    out.resize(static_cast<std::size_t>(dst - out.data()));
    iconv_close(cd);
    return out;
}
#else
// Decodes to UTF-16 with code page `from`, then encodes with `to`. Each system call runs twice,
// first to measure and then to write.
std::string convert(UINT to, UINT from, std::string_view in)
{
    if (in.empty())
        return {};
    const int wideLen = MultiByteToWideChar(from, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLen), L'\0');
    MultiByteToWideChar(from, 0, in.data(), static_cast<int>(in.size()), wide.data(), wideLen);
    if (to != CP_UTF8) {
        // GBK holds no character beyond U+FFFF: each becomes one "?", where
        // the system would put one for each half of its surrogate pair.
        std::wstring single;
        single.reserve(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            // Only a high surrogate followed by a low one counts as one character. An unpaired
            // half passes through to the system conversion as it is.
            const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()
                && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
            single.push_back(pair ? L'?' : wide[i]);
            if (pair)
                ++i;
        }
        wide.swap(single);
    }
    const int outLen = WideCharToMultiByte(to, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string out(static_cast<std::size_t>(outLen), '\0');
    WideCharToMultiByte(to, 0, wide.data(), static_cast<int>(wide.size()), out.data(), outLen, nullptr, nullptr);
    return out;
}
#endif

} // namespace

std::string utf8ToGbk(std::string_view utf8)
{
#ifdef _WIN32
    return convert(936, CP_UTF8, utf8);
#else
    return convert("GBK", "UTF-8", utf8);
#endif
}

std::string gbkToUtf8(std::string_view gbk)
{
#ifdef _WIN32
    return convert(CP_UTF8, 936, gbk);
#else
    return convert("UTF-8", "GBK", gbk);
#endif
}

// One slot per input byte is always enough: a character never takes fewer bytes than units, and a
// four-byte character gives at most two UTF-16 units.
std::wstring utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = decodeUtf8(utf8, i);
        if constexpr (sizeof(wchar_t) >= 4) {
            out.push_back(static_cast<wchar_t>(cp));
        } else if (cp >= 0x10000) {
            // Splits into a UTF-16 pair: the top ten bits of v go to the high half and the low ten
            // to the low half. For example, U+10000 gives v = 0, so D800 then DC00.
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

} // namespace lanxing

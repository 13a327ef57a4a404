// SPDX-License-Identifier: MIT
#include "common/release_manifest.h"

#include "common/numbers.h"

#include <array>

namespace lanxing {

namespace {

// The format line names the format and its revision; parsing demands it byte for byte.
constexpr std::string_view kFormatLine = "lanxing-release 1";
constexpr std::size_t kSha256HexDigits = 64;
// 18 digits always fit in 64 bits.
constexpr std::size_t kMaxSizeDigits = 18;

// Takes the next LF-terminated line off `text`; false when there is none.
bool nextLine(std::string_view& text, std::string_view& line)
{
    // A line must end in LF, so a text without a final LF yields no last line and the manifest
    // fails.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// The value of a line "KEY VALUE"; nothing when the key differs.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key)
{
    // Requires the exact key followed by a space, so "version" alone or "versionX 1" is refused;
    // an empty value is left for the caller's checks.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
        return std::nullopt;
    return line.substr(key.size() + 1);
}

// A version is one word: no spaces and no control characters.
bool isVersionText(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses bytes up to space, and DEL; bytes above 0x7f pass, so UTF-8 letters may appear.
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::int64_t> sizeOf(std::string_view text)
{
    const std::optional<std::int64_t> value = canonicalDecimal(text, kMaxSizeDigits);
    // Zero is refused on top of canonicalDecimal's rules: "0" parses, but no release is empty.
    if (!value || *value == 0)
        return std::nullopt;
    return value;
}

bool isSha256Hex(std::string_view text)
{
    if (text.size() != kSha256HexDigits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string_view ownReleasePlatform()
{
#ifdef _WIN32
    return kWindowsPlatform;
#else
    return kLinuxPlatform;
#endif
}

std::optional<ReleaseManifest> parseReleaseManifest(std::string_view text)
{
    // Exactly five LF-terminated lines are taken; anything after the fifth fails, and a CR stays
    // inside its line, where the key or value checks reject it.
    std::array<std::string_view, 5> lines;
    for (std::string_view& line : lines)
        if (!nextLine(text, line))
            return std::nullopt;
    if (!text.empty() || lines[0] != kFormatLine)
        return std::nullopt;
    const std::optional<std::string_view> version = valueOf(lines[1], "version");
    const std::optional<std::string_view> platform = valueOf(lines[2], "platform");
    const std::optional<std::string_view> size = valueOf(lines[3], "size");
    const std::optional<std::string_view> sha256 = valueOf(lines[4], "sha256");
    if (!version || !platform || !size || !sha256 || !isVersionText(*version)
        || (*platform != kLinuxPlatform && *platform != kWindowsPlatform) || !isSha256Hex(*sha256))
        return std::nullopt;
    const std::optional<std::int64_t> bytes = sizeOf(*size);
    if (!bytes)
        return std::nullopt;
    return ReleaseManifest{std::string(*version), std::string(*platform), *bytes, std::string(*sha256)};
}

std::string formatReleaseManifest(const ReleaseManifest& manifest)
{
    // Writes the same five lines in order, each ending in LF, so parsing the text gives back an
    // equal manifest when the fields meet the parser's rules.
    return std::string(kFormatLine) + "\nversion " + manifest.version + "\nplatform " + manifest.platform + "\nsize "
        + std::to_string(manifest.size) + "\nsha256 " + manifest.sha256 + "\n";
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#include "app/shell/app_settings.h"

#include "app/shell/app_constants.h"
#include "common/exclusive_file.h"
#include "common/file_bytes.h"
#include "common/hidden_file.h"
#include "common/numbers.h"
#include "common/text_encoding.h"

#include <optional>
#include <string_view>
#include <vector>

namespace lanxing {

namespace {

constexpr const char* kKey = "公式期数";

// The file's bytes, GBK as stored; empty when missing or unreadable (a
// directory of that name, no permission, larger than a settings file can
// be), which then reads as the defaults.
std::string readBytes(const std::filesystem::path& path)
{
    return readFileBytes(path, AppSettings::kMaxFileBytes).value_or(std::string());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Section and key names compare as the private-profile functions compare
// them: ASCII letters without regard to case, other bytes exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// One line of the file: its text from `begin` to `end`, its line end up to `next`.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        if (end > begin && text[end - 1] == '\r')
            --end;
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

// Where one key of one section stands in the file's text.
struct Place {
    bool sectionFound = false;
    std::size_t afterSection = 0;        // just after the section's last entry (or its header)
    std::optional<std::size_t> keyLine;  // index into the lines
    std::optional<std::size_t> valueBegin;
    std::optional<std::size_t> valueEnd;
};

// The first section of that name and the first line of the key in it, as a
// private-profile read finds them.
Place locate(const std::string& text, const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = trimmed(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (!content.empty() && content.front() == '[') {
            if (place.sectionFound && inSection)
                break;
            const std::size_t close = content.find(']');
            inSection = close != std::string_view::npos && sameName(trimmed(content.substr(1, close - 1)), section);
            if (inSection) {
                place.sectionFound = true;
                place.afterSection = lines[i].next;
            }
            continue;
        }
        if (!inSection || content.empty() || content.front() == ';')
            continue;
        place.afterSection = lines[i].next;
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos || !sameName(trimmed(content.substr(0, equals)), key))
            continue;
        // The value: after "=" and its blanks, before trailing blanks.
        const std::size_t lineEquals = text.find('=', lines[i].begin);
        std::size_t valueBegin = lineEquals + 1;
        while (valueBegin < lines[i].end && isBlank(text[valueBegin]))
            ++valueBegin;
        std::size_t valueEnd = lines[i].end;
        while (valueEnd > valueBegin && isBlank(text[valueEnd - 1]))
            --valueEnd;
        place.keyLine = i;
        place.valueBegin = valueBegin;
        place.valueEnd = valueEnd;
        return place;
    }
    return place;
}

// The file's own line end: CR LF unless it uses LF alone.
std::string lineEndOf(const std::string& text)
{
    const std::size_t lf = text.find('\n');
    if (lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r'))
        return "\n";
    return "\r\n";
}

} // namespace

std::optional<std::string> iniValue(const std::string& text, std::string_view section, std::string_view key)
{
    const std::vector<Line> lines = splitLines(text);
    const Place place = locate(text, lines, section, key);
    if (!place.keyLine)
        return std::nullopt;
    return text.substr(*place.valueBegin, *place.valueEnd - *place.valueBegin);
}

std::string withIniValue(const std::string& text, std::string_view section, std::string_view key,
                         std::string_view value)
{
    const std::vector<Line> lines = splitLines(text);
    const Place place = locate(text, lines, section, key);
    std::string result;
    if (place.keyLine) {
        // Only the value changes; every other byte of the file stays.
        result = text.substr(0, *place.valueBegin);
        result += value;
        result += text.substr(*place.valueEnd);
        return result;
    }
    const std::string eol = lineEndOf(text);
    std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (place.sectionFound) {
        // After the section's last entry; a last line without its end gets one.
        std::string before = text.substr(0, place.afterSection);
        if (!before.empty() && before.back() != '\n')
            before += eol;
        return before + entry + text.substr(place.afterSection);
    }
    result = text;
    if (!result.empty() && result.back() != '\n')
        result += eol;
    result += "[" + std::string(section) + "]" + eol + entry;
    return result;
}

AppSettings::AppSettings(std::filesystem::path directory)
    : m_path(std::move(directory) / std::filesystem::u8path("配置.ini"))
{
}

void AppSettings::hideFile() const
{
    lanxing::hideFile(m_path);
}

std::int32_t AppSettings::readFormulaPeriods() const
{
    const std::optional<std::string> value =
        iniValue(readBytes(m_path), utf8ToGbk(kSoftwareName), utf8ToGbk(kKey));
    return leadingInteger32(value ? gbkToUtf8(*value) : std::string("3"));
}

bool AppSettings::writeFormulaPeriods(std::int32_t count) const
{
    if (std::filesystem::exists(m_path) && !std::filesystem::is_regular_file(m_path))
        return false;
    // A file that is there but cannot be read (too large, no permission) is
    // not ours to replace with a file of one line.
    if (std::filesystem::exists(m_path) && !readFileBytes(m_path, kMaxFileBytes))
        return false;
    const std::string text =
        withIniValue(readBytes(m_path), utf8ToGbk(kSoftwareName), utf8ToGbk(kKey), std::to_string(count));
    // Written beside the file and renamed over it: a crash or a full disk
    // leaves the old settings, never a part. The file keeps its permissions
    // and its hidden attribute.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(m_path, statusError);
    const std::filesystem::perms permissions = std::filesystem::exists(status)
        ? status.permissions()
        : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
            | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    std::string error;
    if (!writeFileReplacing(m_path, text, permissions, error))
        return false;
    lanxing::hideFile(m_path);
    return true;
}

std::int32_t AppSettings::effectiveFormulaPeriods(std::int32_t stored)
{
    return stored >= kMinFormulaPeriods && stored <= kMaxFormulaPeriods ? stored : kDefaultFormulaPeriods;
}

} // namespace lanxing

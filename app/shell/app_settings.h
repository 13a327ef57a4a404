// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing {

// The value of `key` in `section` of an INI text: the first such line of the
// first such section, names compared without regard to ASCII case; nothing
// when either is missing.
std::optional<std::string> iniValue(const std::string& text, std::string_view section, std::string_view key);
// The text with that value set as a private-profile write sets it: only the
// value on the key's line changes; a missing key is added after the
// section's last entry, a missing section at the end, with the file's own
// line ends. Every other byte stays.
std::string withIniValue(const std::string& text, std::string_view section, std::string_view key,
                         std::string_view value);

// 配置.ini in a directory (the working directory at start): GBK on disk,
// section 澜星幸运飞艇冠军平刷五码, key 公式期数.
class AppSettings {
public:
    explicit AppSettings(std::filesystem::path directory);

    const std::filesystem::path& path() const { return m_path; }

    // Gives the file the hidden attribute (Windows); elsewhere nothing.
    void hideFile() const;
    // The stored formula period count: "3" when the file, section or key is
    // missing or the file cannot be read; text that is not a number reads as 0.
    std::int32_t readFormulaPeriods() const;
    // Stores the count, creating the file and section when missing; false
    // when the file cannot be written, or is there but cannot be read.
    bool writeFormulaPeriods(std::int32_t count) const;

    // The formula period count the program runs with: the stored count when
    // it is 1 to 3, otherwise the default 3 (the file keeps what it holds
    // until the user switches).
    static std::int32_t effectiveFormulaPeriods(std::int32_t stored);

    static constexpr std::int32_t kMinFormulaPeriods = 1;
    static constexpr std::int32_t kMaxFormulaPeriods = 3;
    static constexpr std::int32_t kDefaultFormulaPeriods = 3;
    // A settings file holds one short section; anything larger is read as
    // unreadable (the defaults) and not rewritten.
    static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

private:
    std::filesystem::path m_path;
};

} // namespace lanxing

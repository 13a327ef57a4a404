// SPDX-License-Identifier: MIT
#include "app/shell/app_settings.h"

#include "app/shell/app_constants.h"
#include "common/file_bytes.h"
#include "common/numbers.h"
#include "common/text_encoding.h"

#include <SimpleIni.h>

#include <fstream>

#ifdef _WIN32
#  include <windows.h>
#endif

namespace lanxing {

namespace {

constexpr const char* kKey = "公式期数";

// The file's bytes, GBK as stored; empty when missing or unreadable (a
// directory of that name, no permission), which then reads as the defaults.
std::string readBytes(const std::filesystem::path& path)
{
    return readFileBytes(path).value_or(std::string());
}

} // namespace

AppSettings::AppSettings(std::filesystem::path directory)
    : m_path(std::move(directory) / std::filesystem::u8path("配置.ini"))
{
}

void AppSettings::hideFile() const
{
#ifdef _WIN32
    if (std::filesystem::exists(m_path))
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
}

std::int32_t AppSettings::readFormulaPeriods() const
{
    CSimpleIniA ini(/*isUtf8=*/false);
    const std::string bytes = readBytes(m_path);
    if (!bytes.empty())
        ini.LoadData(bytes.data(), bytes.size());
    const std::string value = gbkToUtf8(
        ini.GetValue(utf8ToGbk(kSoftwareName).c_str(), utf8ToGbk(kKey).c_str(), "3"));
    return leadingInteger32(value);
}

bool AppSettings::writeFormulaPeriods(std::int32_t count) const
{
    CSimpleIniA ini(/*isUtf8=*/false);
    const std::string bytes = readBytes(m_path);
    if (!bytes.empty())
        ini.LoadData(bytes.data(), bytes.size());
    ini.SetValue(utf8ToGbk(kSoftwareName).c_str(), utf8ToGbk(kKey).c_str(), std::to_string(count).c_str());
    std::string text;
    if (ini.Save(text) < 0)
        return false;
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

std::int32_t AppSettings::effectiveFormulaPeriods(std::int32_t stored)
{
    return stored >= kMinFormulaPeriods && stored <= kMaxFormulaPeriods ? stored : kDefaultFormulaPeriods;
}

} // namespace lanxing

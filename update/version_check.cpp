// SPDX-License-Identifier: MIT
#include "update/version_check.h"

namespace lanxing {

float leadingVersionNumber(std::string_view version)
{
    // Read by hand rather than with strtof: no locale, no signs, exponents,
    // hex or "inf", only digits with at most one decimal point.
    double value = 0;
    std::size_t i = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i)
        value = value * 10 + (version[i] - '0');
    if (i < version.size() && version[i] == '.') {
        double scale = 0.1;
        for (++i; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i, scale /= 10)
            value += (version[i] - '0') * scale;
    }
    return static_cast<float>(value);
}

bool isNewerVersion(std::string_view announced, std::string_view current)
{
    return leadingVersionNumber(announced) > leadingVersionNumber(current);
}

std::string updateQuestion(const std::string& softwareName, const std::string& newVersion)
{
    return softwareName + "已经更新至" + newVersion + "\r\n点击确定立即更新";
}

std::vector<std::string> updaterArguments(const std::string& softwareName, const std::string& currentVersion,
                                          const std::string& newVersion, const std::string& downloadUrl,
                                          const std::string& targetFileName)
{
    return {softwareName, currentVersion, newVersion, downloadUrl, targetFileName};
}

} // namespace lanxing

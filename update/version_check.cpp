// SPDX-License-Identifier: MIT
#include "update/version_check.h"

#include <algorithm>
#include <iterator>

namespace lanxing {

// Digits before the point build the whole part, and each digit after it adds its value times a
// shrinking scale: "1.41" gives 1, then 0.4, then 0.01. A text that starts with "." reads as a
// fraction, so ".5" is 0.5.
float leadingVersionNumber(std::string_view version)
{
    // Read by hand rather than with strtof: no locale, no signs, exponents,
    // hex or "inf", only digits with at most one decimal point.
    double value = 0;
    std::size_t i = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i)
        value = value * 10 + (version[i] - '0');
    // Only one point is read, so "1.2.3" stops at its second point and reads as 1.2.
    if (i < version.size() && version[i] == '.') {
        double scale = 0.1;
        for (++i; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i, scale /= 10)
            value += (version[i] - '0') * scale;
    }
    return static_cast<float>(value);
}

bool isNewerVersion(std::string_view announced, std::string_view current)
{
    // Both texts are compared as floats, so "1.5" and "1.50" are equal and neither is newer.
    return leadingVersionNumber(announced) > leadingVersionNumber(current);
}

std::string updateQuestion(const std::string& softwareName, const std::string& newVersion)
{
    return softwareName + "已经更新至" + newVersion + "\r\n点击确定立即更新";
}

std::vector<std::string> updaterArguments(const std::string& softwareName, const std::string& currentVersion,
                                          const std::string& newVersion, const std::string& downloadUrl,
                                          const std::string& targetFileName,
                                          const std::vector<std::string>& programArguments)
{
    // The five fixed fields take positions 0 to 4, and the program's own arguments start at index
    // 5.
    std::vector<std::string> arguments = {softwareName, currentVersion, newVersion, downloadUrl, targetFileName};
    arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
    return arguments;
}

std::string failedUpdateNotice(const std::string& newVersion, const std::string& currentVersion,
                               const std::string& reason)
{
    return "未能安装版本 " + newVersion + "：" + reason + "。继续使用当前版本 " + currentVersion + "。";
}

std::vector<std::string> argumentsAfterFailedUpdate(const std::vector<std::string>& programArguments,
                                                    const std::string& notice)
{
    // The notice travels inside the same argument as "--update-failed=notice", not as a separate
    // value.
    const std::string failedPrefix = std::string(kUpdateFailedOption) + "=";
    // After "--" nothing is an option: ours go before it.
    const auto end = std::find(programArguments.begin(), programArguments.end(), std::string("--"));
    std::vector<std::string> arguments;
    for (auto it = programArguments.begin(); it != end; ++it) {
        // Options left by an earlier failure are dropped so they don't pile up:
        // ["-v","--update-failed","old","x"] becomes
        // ["-v","x","--no-update-check","--update-failed=<notice>"].
        if (*it == kNoUpdateCheckOption || it->rfind(failedPrefix, 0) == 0)
            continue;
        if (*it == kUpdateFailedOption) {
            // A "--update-failed" with nothing after it before "--" or the end is dropped on its
            // own.
            if (std::next(it) != end)
                ++it; // and its value
            continue;
        }
        arguments.push_back(*it);
    }
    arguments.push_back(kNoUpdateCheckOption);
    arguments.push_back(failedPrefix + notice);
    // "--" and everything after it are copied unchanged, so option-like text there stays program
    // data.
    arguments.insert(arguments.end(), end, programArguments.end());
    return arguments;
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// A version text read as its leading decimal number ("1.41" is 1.41, "1.5b"
// is 1.5); a text that does not start with a digit or a point reads as 0.
float leadingVersionNumber(std::string_view version);

// True when the announced version is a greater decimal number than the
// current one: 1.5 is newer than 1.41, 1.10 older than 1.9, and an empty or
// unreadable announcement never is.
bool isNewerVersion(std::string_view announced, std::string_view current);

// The question put to the user when a newer version is announced.
std::string updateQuestion(const std::string& softwareName, const std::string& newVersion);

// The updater's arguments, one element each, in order: software name,
// current version, new version, download address, file name to replace.
std::vector<std::string> updaterArguments(const std::string& softwareName, const std::string& currentVersion,
                                          const std::string& newVersion, const std::string& downloadUrl,
                                          const std::string& targetFileName);

} // namespace lanxing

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
// current version, new version, download address, file name to replace,
// then the program's own arguments, which the updater hands unchanged to the
// program it starts.
std::vector<std::string> updaterArguments(const std::string& softwareName, const std::string& currentVersion,
                                          const std::string& newVersion, const std::string& downloadUrl,
                                          const std::string& targetFileName,
                                          const std::vector<std::string>& programArguments = {});

// The program's option that skips the update check for one start, and the
// one that carries what the updater has to say about an update that failed.
// The updater starts the old program with both, so that a release that
// cannot be installed never keeps the user from the version that works.
constexpr const char* kNoUpdateCheckOption = "--no-update-check";
constexpr const char* kUpdateFailedOption = "--update-failed";

// What the old program says once when the new version could not be
// installed: the version, the reason, and that the current one goes on.
std::string failedUpdateNotice(const std::string& newVersion, const std::string& currentVersion,
                               const std::string& reason);

// The old program's arguments after a failed update: its own (without an
// earlier failure's two options), --no-update-check and --update-failed
// with the notice.
std::vector<std::string> argumentsAfterFailedUpdate(const std::vector<std::string>& programArguments,
                                                    const std::string& notice);

} // namespace lanxing

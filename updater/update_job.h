// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing::updater {

// What the main program asks for, one command-line argument each.
struct UpdateJob {
    std::string softwareName;
    std::string currentVersion;
    std::string newVersion;
    std::string downloadUrl;
    std::string targetFileName;

    // From the arguments after the program's own name; nothing unless there
    // are exactly five.
    static std::optional<UpdateJob> fromArguments(const std::vector<std::string>& arguments);
};

// The program to replace: the updater's directory and argument 5.
std::filesystem::path targetPath(const std::filesystem::path& directory, const std::string& targetFileName);
// Where the download goes first: the MD5 of the GBK bytes of argument 5, in hex.
std::filesystem::path temporaryPath(const std::filesystem::path& directory, const std::string& targetFileName);

// Only http and https addresses are downloaded from.
bool isDownloadAddress(const std::string& url);

// Puts the downloaded file in place of the target: moved where it can be,
// else copied over it. The installed file takes the target's permissions
// (so it can be started as the old program could), 0755 when there was no
// target. False with the reason when the target could not be replaced; the
// downloaded file then stays where it is.
bool installDownload(const std::filesystem::path& temporary, const std::filesystem::path& target,
                     std::string& error);

// The key release signatures are checked against: LANXING_UPDATE_PUBLIC_KEY
// (hex) when the environment sets it, else the built-in one. Nothing when
// the hex is not a key.
std::optional<std::string> updatePublicKey(const char* environmentValue);

// Why a downloaded release must not be installed; nothing when its
// signature verifies.
std::optional<std::string> releaseRejection(std::string_view release, std::string_view signature,
                                            const std::optional<std::string>& publicKey);

} // namespace lanxing::updater

// SPDX-License-Identifier: MIT
#pragma once

#include "common/release_manifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing::updater {

// What the main program asks for, one command-line argument each, and the
// program's own arguments that follow them.
struct UpdateJob {
    std::string softwareName;
    std::string currentVersion;
    std::string newVersion;
    std::string downloadUrl;
    std::string targetFileName;
    // Handed unchanged to the program the updater starts.
    std::vector<std::string> programArguments;

    // From the arguments after the updater's own name: the first five, and
    // whatever follows them as the program's. Nothing with fewer than five.
    static std::optional<UpdateJob> fromArguments(const std::vector<std::string>& arguments);
};

// What the updater's command line asks for. Its own options (--help,
// --version; "--" ends them) come first; the five arguments follow, and
// everything after the fifth belongs to the program, whatever it looks like.
struct UpdaterCommandLine {
    enum class Action {
        Nothing, // no arguments: there is nothing to do
        Help,
        Version,
        Run,
        Misused, // an unknown option or a wrong number of arguments
    };
    Action action = Action::Nothing;
    std::optional<UpdateJob> job; // with Run
    std::string problem;          // with Misused
};
UpdaterCommandLine parseUpdaterCommandLine(const std::vector<std::string>& arguments);
// The usage line, shown after a misuse.
std::string updaterUsage();
// The usage line and what the updater does (--help).
std::string updaterHelp();

// A program to start when the updater ends: the new version after an
// update, the old one after a failure.
struct ProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// True when argument 5 names a file in the updater's own folder and nothing
// else: not empty, no folder separator (/ or \), no "..", no drive or
// stream colon, no control character.
bool isBareFileName(std::string_view name);

// The program to replace: the updater's directory and argument 5.
std::filesystem::path targetPath(const std::filesystem::path& directory, const std::string& targetFileName);
// Where the download goes first: the MD5 of the GBK bytes of argument 5, in hex.
std::filesystem::path temporaryPath(const std::filesystem::path& directory, const std::string& targetFileName);

// Only http and https addresses are downloaded from.
bool isDownloadAddress(const std::string& url);

// The key release signatures are checked against: LANXING_UPDATE_PUBLIC_KEY
// (hex) when the environment sets it, else the built-in one. Nothing when
// the hex is not a key.
std::optional<std::string> updatePublicKey(const char* environmentValue);

// What the updater makes of a release's manifest and signature: the
// manifest it accepted, or why the release must not be installed.
struct ManifestVerdict {
    std::optional<ReleaseManifest> accepted;
    std::string rejection;
};

// Accepts the manifest only when `signature` is its valid signature by the
// key, it names exactly the announced new version, that version is newer
// than the current one, it is for `platform`, and its size is at most
// kMaxReleaseSize.
ManifestVerdict checkReleaseManifest(std::string_view manifest, std::string_view signature,
                                     const std::optional<std::string>& publicKey, const UpdateJob& job,
                                     std::string_view platform);

// Why a complete download is not the file the manifest describes; nothing
// when its size and SHA-256 match.
std::optional<std::string> downloadRejection(const ReleaseManifest& manifest, std::int64_t size,
                                             const std::string& sha256);

} // namespace lanxing::updater

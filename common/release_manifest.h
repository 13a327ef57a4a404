// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing {

// What a release's signature covers: the version the file is, the platform
// it runs on, its size and its SHA-256. Published beside the file as
// FILE.manifest (this text) and FILE.sig (the Ed25519 signature of the
// manifest's bytes), so a file that was signed for another version or
// platform, or any other file, cannot pass for the release.
//
// The text is UTF-8 with LF line ends and exactly these lines, in order:
//   lanxing-release 1
//   version V
//   platform P            (linux-x86_64 or windows-x86_64)
//   size N                (bytes, decimal, at least 1)
//   sha256 HEX            (64 lower-case hex digits)
struct ReleaseManifest {
    std::string version;
    std::string platform;
    std::int64_t size = 0;
    std::string sha256;

    bool operator==(const ReleaseManifest& other) const
    {
        return version == other.version && platform == other.platform && size == other.size
            && sha256 == other.sha256;
    }
};

constexpr const char* kLinuxPlatform = "linux-x86_64";
constexpr const char* kWindowsPlatform = "windows-x86_64";

// The largest release the updater downloads, and the signing tool signs.
constexpr std::int64_t kMaxReleaseSize = std::int64_t{512} * 1024 * 1024;

// The platform this build runs on, as a manifest names it.
std::string_view ownReleasePlatform();

// The manifest from its exact text; nothing when a line is missing, extra,
// out of order or malformed (a CR, a sign or leading zero in the size, a
// size of 0, an upper-case or short hash, an unknown platform).
std::optional<ReleaseManifest> parseReleaseManifest(std::string_view text);

// The text parseReleaseManifest() reads back to `manifest`.
std::string formatReleaseManifest(const ReleaseManifest& manifest);

} // namespace lanxing

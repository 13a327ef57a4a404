// SPDX-License-Identifier: MIT
#include "updater/update_job.h"

#include "common/digest.h"
#include "common/program_facts.h"
#include "common/signature.h"
#include "common/text_encoding.h"
#include "update/version_check.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace lanxing::updater {

namespace fs = std::filesystem;

std::optional<UpdateJob> UpdateJob::fromArguments(const std::vector<std::string>& arguments)
{
    // The list excludes the updater's own name. Seven arguments give the five fields plus two
    // program arguments.
    if (arguments.size() < 5)
        return std::nullopt;
    return UpdateJob{arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                     std::vector<std::string>(arguments.begin() + 5, arguments.end())};
}

UpdaterCommandLine parseUpdaterCommandLine(const std::vector<std::string>& arguments)
{
    UpdaterCommandLine result;
    // No arguments at all leaves the action at Nothing.
    if (arguments.empty())
        return result;
    std::size_t first = 0;
    for (; first < arguments.size(); ++first) {
        const std::string& argument = arguments[first];
        // Options end at the first argument that is empty or does not start with '-'.
        if (argument.empty() || argument[0] != '-')
            break;
        // The "--" itself is consumed, so a first job argument that starts with '-' can follow it.
        if (argument == "--") {
            ++first;
            break;
        }
        if (argument == "--help" || argument == "-h") {
            result.action = UpdaterCommandLine::Action::Help;
            return result;
        }
        if (argument == "--version" || argument == "-v") {
            result.action = UpdaterCommandLine::Action::Version;
            return result;
        }
        // Any other leading dash argument, including a lone "-", is a misuse.
        result.action = UpdaterCommandLine::Action::Misused;
        result.problem = "unknown option " + argument;
        return result;
    }
    result.job = UpdateJob::fromArguments(std::vector<std::string>(arguments.begin() + first, arguments.end()));
    if (!result.job) {
        result.action = UpdaterCommandLine::Action::Misused;
        // The count covers only what follows the options. For example, ["--", "a", "b"] reports
        // "got 2".
        result.problem = "expected five arguments, got " + std::to_string(arguments.size() - first);
        return result;
    }
    result.action = UpdaterCommandLine::Action::Run;
    return result;
}

std::string updaterUsage()
{
    return "usage: 更新器 [--help | --version] SOFTWARE-NAME CURRENT-VERSION NEW-VERSION DOWNLOAD-URL FILE-NAME "
           "[PROGRAM-ARGUMENT...]\n";
}

std::string updaterHelp()
{
    return updaterUsage()
        + "Started by the program when the user accepts an update: downloads the signed release at\n"
          "DOWNLOAD-URL, puts it in place of FILE-NAME in the updater's folder and starts it with the\n"
          "PROGRAM-ARGUMENTs. After a failure it starts the old program with them, --no-update-check\n"
          "and the reason. Everything after FILE-NAME is the program's and is not read as an option.\n";
}

bool isBareFileName(std::string_view name)
{
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The colon covers drive letters and streams; bytes from 0x80 up pass, so non-ASCII UTF-8
        // names are allowed.
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

fs::path targetPath(const fs::path& directory, const std::string& targetFileName)
{
    // u8path reads the name as UTF-8, whatever the narrow encoding of the system is.
    return directory / fs::u8path(targetFileName);
}

fs::path temporaryPath(const fs::path& directory, const std::string& targetFileName)
{
    // The temporary name depends only on argument 5, so each run for the same target uses the same
    // path, and begin() removes whatever is there.
    return directory / md5Hex(utf8ToGbk(targetFileName));
}

bool isDownloadAddress(const std::string& url)
{
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::optional<std::string> updatePublicKey(const char* environmentValue)
{
    // An empty value counts as unset.
    if (environmentValue && *environmentValue)
        return ed25519PublicKeyFromHex(environmentValue);
    return ed25519PublicKeyFromHex(kUpdatePublicKeyHex);
}

ManifestVerdict checkReleaseManifest(std::string_view manifest, std::string_view signature,
                                     const std::optional<std::string>& publicKey, const UpdateJob& job,
                                     std::string_view platform)
{
    // Each check returns at its first failure, with the reason the user will see.
    const auto reject = [](std::string reason) { return ManifestVerdict{std::nullopt, std::move(reason)}; };
    if (!publicKey)
        return reject("校验公钥无效（LANXING_UPDATE_PUBLIC_KEY 应为 64 位十六进制数）");
    if (signature.size() != kEd25519SignatureSize)
        return reject("签名文件格式不对（应为 64 字节，收到 " + std::to_string(signature.size()) + " 字节）");
    // The signature is verified before the manifest is parsed, so unsigned bytes never reach the
    // parser.
    if (!verifyEd25519(*publicKey, manifest, signature))
        return reject("签名与发布清单不符");
    std::optional<ReleaseManifest> parsed = parseReleaseManifest(manifest);
    if (!parsed)
        return reject("发布清单格式不对");
    if (parsed->version != job.newVersion)
        return reject("发布清单的版本是 " + parsed->version + "，不是要更新的 " + job.newVersion);
    // Even a validly signed manifest cannot install the same version or an older one.
    if (!isNewerVersion(parsed->version, job.currentVersion))
        return reject("发布清单的版本 " + parsed->version + " 不比当前版本 " + job.currentVersion + " 新");
    if (parsed->platform != platform)
        return reject("发布清单的平台是 " + parsed->platform + "，不是本机的 " + std::string(platform));
    if (parsed->size > kMaxReleaseSize)
        return reject("发布清单的文件大小 " + std::to_string(parsed->size) + " 字节超过上限 "
                      + std::to_string(kMaxReleaseSize) + " 字节");
    return ManifestVerdict{std::move(parsed), std::string()};
}

std::optional<std::string> downloadRejection(const ReleaseManifest& manifest, std::int64_t size,
                                             const std::string& sha256)
{
    // Size is compared before the hash. Both must match exactly.
    if (size != manifest.size)
        return "下载的文件有 " + std::to_string(size) + " 字节，发布清单写的是 " + std::to_string(manifest.size)
            + " 字节";
    if (sha256 != manifest.sha256)
        return "下载的文件与发布清单的 SHA-256 不符";
    return std::nullopt;
}

} // namespace lanxing::updater

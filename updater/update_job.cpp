// SPDX-License-Identifier: MIT
#include "updater/update_job.h"

#include "common/digest.h"
#include "common/program_facts.h"
#include "common/signature.h"
#include "common/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace lanxing::updater {

namespace fs = std::filesystem;

std::optional<UpdateJob> UpdateJob::fromArguments(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 5)
        return std::nullopt;
    return UpdateJob{arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]};
}

fs::path targetPath(const fs::path& directory, const std::string& targetFileName)
{
    return directory / fs::u8path(targetFileName);
}

fs::path temporaryPath(const fs::path& directory, const std::string& targetFileName)
{
    return directory / md5Hex(utf8ToGbk(targetFileName));
}

bool isDownloadAddress(const std::string& url)
{
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool installDownload(const fs::path& temporary, const fs::path& target, std::string& error)
{
    std::error_code ec;
    fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
        | fs::perms::others_exec;
    if (const fs::file_status status = fs::status(target, ec); !ec && fs::is_regular_file(status))
        perms = status.permissions();

    fs::rename(temporary, target, ec);
    if (ec) {
        fs::copy_file(temporary, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        fs::remove(temporary, ec);
    }
    fs::permissions(target, perms, ec);
    return true;
}

std::optional<std::string> updatePublicKey(const char* environmentValue)
{
    if (environmentValue && *environmentValue)
        return ed25519PublicKeyFromHex(environmentValue);
    return ed25519PublicKeyFromHex(kUpdatePublicKeyHex);
}

std::optional<std::string> releaseRejection(std::string_view release, std::string_view signature,
                                            const std::optional<std::string>& publicKey)
{
    if (!publicKey)
        return "校验公钥无效（LANXING_UPDATE_PUBLIC_KEY 应为 64 位十六进制数）";
    if (signature.size() != kEd25519SignatureSize)
        return "签名文件格式不对（应为 64 字节，收到 " + std::to_string(signature.size()) + " 字节）";
    if (!verifyEd25519(*publicKey, release, signature))
        return "签名与下载的文件不符";
    return std::nullopt;
}

} // namespace lanxing::updater

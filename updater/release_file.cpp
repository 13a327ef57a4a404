// SPDX-License-Identifier: MIT
#include "updater/release_file.h"

#include <system_error>

namespace lanxing::updater {

namespace fs = std::filesystem;

bool ReleaseFile::create(std::string& error)
{
    // The hash, size and flags are reset only after the file exists; a failed create leaves them
    // unchanged.
    if (!m_file.create(m_path, error))
        return false;
    m_hash.reset();
    m_size = 0;
    m_created = true;
    m_closedForInstall = false;
    return true;
}

bool ReleaseFile::append(std::string_view piece, std::string& error)
{
    if (!m_file.write(piece, error)) {
        std::string ignored;
        // The file is cut back to the bytes already counted, so its contents keep matching m_size
        // and the hash. The truncation's own error is dropped and the write's error is reported.
        m_file.truncate(m_size, ignored);
        return false;
    }
    m_hash.add(piece);
    m_size += static_cast<std::int64_t>(piece.size());
    return true;
}

bool ReleaseFile::restart(std::string& error)
{
    // The hash and size are cleared only if emptying the file succeeded.
    if (!m_file.truncate(0, error))
        return false;
    m_hash.reset();
    m_size = 0;
    return true;
}

void ReleaseFile::discard()
{
    std::string ignored;
    m_file.close(ignored);
    // Only a file this object created is removed, so something already at the name when create
    // failed stays.
    if (m_created) {
        std::error_code ec;
        fs::remove(m_path, ec);
        m_created = false;
    }
    m_size = 0;
    m_hash.reset();
}

bool ReleaseFile::install(const fs::path& target, std::string& error, const StepHook& onStep)
{
    const auto step = [&onStep](Step s) {
        if (onStep)
            onStep(s);
    };
    // After a failed replaceFile the file is already synced and closed, so a retry goes straight
    // to the rename.
    if (!m_closedForInstall) {
        // The default is rwxr-xr-x. A regular file at target (not a link, since symlink_status is
        // used) lends its own permissions instead.
        fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec;
        std::error_code ec;
        if (const fs::file_status status = fs::symlink_status(target, ec); !ec && fs::is_regular_file(status))
            perms = status.permissions();
        // The file is synced before the rename so the new name never points at unwritten data.
        if (!m_file.syncToDisk(error))
            return false;
        step(Step::Synced);
        if (!m_file.setPermissions(perms, error))
            return false;
        step(Step::PermissionsSet);
        if (!m_file.close(error))
            return false;
        m_closedForInstall = true;
        step(Step::Closed);
    }
    if (!replaceFile(m_path, target, error))
        return false;
    step(Step::Renamed);
    return true;
}

} // namespace lanxing::updater

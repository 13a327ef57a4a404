// SPDX-License-Identifier: MIT
#pragma once

#include "common/exclusive_file.h"
#include "common/signature.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lanxing::updater {

// The download on its way to becoming the program: created under the
// temporary name beside the target (never through anything planted there),
// hashed as it is written, and put in place in an order that a kill at any
// moment cannot spoil: the target is the old program or the whole new one,
// with its permissions, never a part or a file that cannot be started.
class ReleaseFile {
public:
    explicit ReleaseFile(std::filesystem::path path) : m_path(std::move(path)) {}

    const std::filesystem::path& path() const { return m_path; }
    bool isOpen() const { return m_file.isOpen(); }

    // Creates the file; false with the reason when anything is at its name.
    bool create(std::string& error);
    // Adds a piece at the end. A piece the system takes only in part is
    // taken back, so the file always holds exactly the bytes hashed.
    bool append(std::string_view piece, std::string& error);
    // Empties the file, for a server that sends the whole file again.
    bool restart(std::string& error);
    // Closes and deletes the file this object created (nothing else at its
    // name): a download that will not be installed.
    void discard();
    std::int64_t size() const { return m_size; }
    // SHA-256 of the bytes written, as 64 lower-case hex digits.
    std::string sha256() const { return m_hash.hex(); }

    // The moments of install(), in order; a test can stop there.
    enum class Step { Synced, PermissionsSet, Closed, Renamed };
    using StepHook = std::function<void(Step)>;

    // Flushes the file to the disk, gives it the target's permissions (0755
    // when there is no target), closes it and renames it over `target` (in
    // the same folder), whose folder is then synced. False with the reason
    // when the target cannot be replaced; the file then stays, closed, and
    // a later call tries the rename again.
    bool install(const std::filesystem::path& target, std::string& error, const StepHook& onStep = {});

private:
    std::filesystem::path m_path;
    ExclusiveFile m_file;
    Sha256Stream m_hash;
    std::int64_t m_size = 0;
    bool m_created = false;
    bool m_closedForInstall = false;
};

} // namespace lanxing::updater

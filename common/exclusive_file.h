// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lanxing {

// A file this process creates under a name where nothing is: creation fails
// when anything already exists there, a symbolic link (even a dangling one)
// included, so nothing planted at the name is ever written through. Written
// in order, it can be flushed to the disk and given its final permissions
// before it is put anywhere (replaceFile()).
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Creates `path` for writing, readable and writable by the owner only
    // until setPermissions(); false with the reason when it exists or cannot
    // be made.
    bool create(const std::filesystem::path& path, std::string& error);
    bool isOpen() const;

    // Writes all of `bytes` at the end of what was written; false when the
    // system refused part of it.
    bool write(std::string_view bytes, std::string& error);
    // Cuts the file to its first `size` bytes; later writes follow them.
    bool truncate(std::int64_t size, std::string& error);
    // Returns once the content is on the disk.
    bool syncToDisk(std::string& error);
    // The permission bits (none on Windows, where this does nothing).
    bool setPermissions(std::filesystem::perms permissions, std::string& error);
    bool close(std::string& error);

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Puts `from` in place of `to` in one step: a reader of `to` sees the old
// file or the new one, never a mix; the folder's entry is on the disk when
// it returns (where the file system can sync a folder). Both must be in the
// same folder. False with the reason when
// `to` cannot be replaced (a folder there, a file in use on Windows).
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Puts `bytes` in the file `path` in one step: written beside it under the
// name `path` + ".new" (what an interrupted write left there is removed
// first), flushed to the disk and given `permissions`, then put in its place
// with replaceFile(). A reader, or the next start after a crash or a full
// disk, finds the old content or the new, never a part; a file in use is
// replaced, not rewritten. False with the reason (the old file is left).
bool writeFileReplacing(const std::filesystem::path& path, std::string_view bytes,
                        std::filesystem::perms permissions, std::string& error);

} // namespace lanxing

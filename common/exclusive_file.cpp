// SPDX-License-Identifier: MIT
#include "common/exclusive_file.h"

#include "common/system_error_text.h"

#include <algorithm>
#include <system_error>
#include <utility>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace lanxing {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

// Reads GetLastError at once, so it must be called straight after the failing call, before any
// other system call.
std::string lastError(const char* what)
{
    return std::string(what) + ": "
        + systemErrorText(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

HANDLE handleOf(void* handle)
{
    return static_cast<HANDLE>(handle);
}

#else

std::string lastError(const char* what)
{
    // Likewise reads errno, which the next failing system call would overwrite.
    return std::string(what) + ": " + systemErrorText(errno);
}

#endif

} // namespace

// A close error is dropped here; call close() first to see it.
ExclusiveFile::~ExclusiveFile()
{
    std::string ignored;
    close(ignored);
}

// The members start empty, so the assignment's close() does nothing before it takes `other`'s
// file.
ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
{
    *this = std::move(other);
}

#ifdef _WIN32

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        std::string ignored;
        close(ignored);
        // `other` is left empty, so its destructor does not close the file this object now holds.
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

bool ExclusiveFile::create(const fs::path& path, std::string& error)
{
    std::string ignored;
    // Any file this object already has open is closed first and is then forgotten.
    close(ignored);
    // CREATE_NEW fails when the name exists; a reparse point (a link) is
    // never followed.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError("CreateFile");
        return false;
    }
    m_handle = handle;
    return true;
}

bool ExclusiveFile::isOpen() const
{
    return m_handle != nullptr;
}

bool ExclusiveFile::write(std::string_view bytes, std::string& error)
{
    while (!bytes.empty()) {
        // Each piece is at most 1 GiB, so it fits a DWORD; a short write sends the rest on the
        // next pass.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // Zero bytes written counts as a failure, so the loop cannot spin.
        if (!isOpen() || !WriteFile(handleOf(m_handle), bytes.data(), piece, &written, nullptr) || written == 0) {
            error = lastError("WriteFile");
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool ExclusiveFile::truncate(std::int64_t size, std::string& error)
{
    LARGE_INTEGER position;
    position.QuadPart = size;
    // Moves the position to `size` and ends the file there, so the next write continues at that
    // point.
    if (!isOpen() || !SetFilePointerEx(handleOf(m_handle), position, nullptr, FILE_BEGIN)
        || !SetEndOfFile(handleOf(m_handle))) {
        error = lastError("SetEndOfFile");
        return false;
    }
    return true;
}

bool ExclusiveFile::syncToDisk(std::string& error)
{
    if (!isOpen() || !FlushFileBuffers(handleOf(m_handle))) {
        error = lastError("FlushFileBuffers");
        return false;
    }
    return true;
}

bool ExclusiveFile::setPermissions(fs::perms, std::string&)
{
    return true;
}

bool ExclusiveFile::close(std::string& error)
{
    if (!isOpen())
        return true;
    // The handle is forgotten before CloseHandle, so it is never closed twice, even when the close
    // fails.
    const bool closed = CloseHandle(handleOf(std::exchange(m_handle, nullptr)));
    if (!closed)
        error = lastError("CloseHandle");
    return closed;
}

bool replaceFile(const fs::path& from, const fs::path& to, std::string& error)
{
    // With MOVEFILE_WRITE_THROUGH the call returns only after the move has been flushed to the
    // disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lastError("MoveFileEx");
        return false;
    }
    return true;
}

#else

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        std::string ignored;
        close(ignored);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool ExclusiveFile::create(const fs::path& path, std::string& error)
{
    std::string ignored;
    close(ignored);
    // O_EXCL with O_CREAT fails on any existing name, a link included.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
        error = lastError("open");
        return false;
    }
    return true;
}

bool ExclusiveFile::isOpen() const
{
    return m_fd >= 0;
}

bool ExclusiveFile::write(std::string_view bytes, std::string& error)
{
    while (!bytes.empty()) {
        const ssize_t written = isOpen() ? ::write(m_fd, bytes.data(), bytes.size()) : -1;
        // A write interrupted by a signal is retried; a partial write sends the rest on the next
        // pass.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = lastError("write");
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ExclusiveFile::truncate(std::int64_t size, std::string& error)
{
    if (!isOpen() || ::ftruncate(m_fd, static_cast<off_t>(size)) != 0
        || ::lseek(m_fd, static_cast<off_t>(size), SEEK_SET) < 0) {
        error = lastError("ftruncate");
        return false;
    }
    return true;
}

bool ExclusiveFile::syncToDisk(std::string& error)
{
    if (!isOpen() || ::fsync(m_fd) != 0) {
        error = lastError("fsync");
        return false;
    }
    return true;
}

bool ExclusiveFile::setPermissions(fs::perms permissions, std::string& error)
{
    // Only the permission bits of `permissions` reach fchmod.
    if (!isOpen() || ::fchmod(m_fd, static_cast<mode_t>(permissions & fs::perms::mask)) != 0) {
        error = lastError("fchmod");
        return false;
    }
    return true;
}

bool ExclusiveFile::close(std::string& error)
{
    if (!isOpen())
        return true;
    // The descriptor is forgotten before the close, so a failed close is never retried.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        error = lastError("close");
        return false;
    }
    return true;
}

bool replaceFile(const fs::path& from, const fs::path& to, std::string& error)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = lastError("rename");
        return false;
    }
    // The new entry reaches the disk with its folder. The file is in place
    // already, so a file system that cannot sync a folder does not undo that.
    const fs::path folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
    // If the folder cannot be opened or synced, the result is still true, because the rename has
    // already happened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

#endif

bool writeFileReplacing(const fs::path& path, std::string_view bytes, fs::perms permissions, std::string& error)
{
    fs::path temporary = path;
    temporary += ".new";
    std::error_code ignored;
    // Output left from an interrupted run is removed, since the exclusive create fails on any
    // existing name.
    fs::remove(temporary, ignored);
    ExclusiveFile file;
    // The temporary file is written, flushed, given its permissions and closed before the rename,
    // so the renamed file is already complete on the disk; `error` holds the reason from the first
    // step that fails.
    const bool written = file.create(temporary, error) && file.write(bytes, error) && file.syncToDisk(error)
        && file.setPermissions(permissions, error) && file.close(error);
    // On any failure the temporary file is closed if still open and removed, and `path` keeps its
    // old content; if MoveFileEx refuses a file in use, the error names it.
    if (!written || !replaceFile(temporary, path, error)) {
        std::string closing;
        file.close(closing);
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace lanxing

// SPDX-License-Identifier: MIT
#include "update/executable_path.h"

#ifdef _WIN32
#  include <windows.h>
#  include <vector>
#else
#  include <system_error>
#endif

namespace lanxing {

std::filesystem::path executablePath()
{
#ifdef _WIN32
    // MAX_PATH is only a first guess; the loop below doubles the buffer until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A result equal to the buffer size means the path was cut short. For example, a
        // 300-character path in a 260-slot buffer returns 260, so the buffer grows to 520 and the
        // call is repeated.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code ec;
    // The link resolves to the running file. When it cannot be read, the empty path is returned.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
#endif
}

} // namespace lanxing

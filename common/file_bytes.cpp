// SPDX-License-Identifier: MIT
#include "common/file_bytes.h"

#include <fstream>
#include <sstream>

namespace lanxing {

std::optional<std::string> readFileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream buffer;
        buffer << in.rdbuf();
        if (in.bad())
            return std::nullopt;
        return buffer.str();
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

} // namespace lanxing

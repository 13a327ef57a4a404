// SPDX-License-Identifier: MIT
#include "common/file_bytes.h"

#include <fstream>
#include <sstream>

namespace lanxing {

std::optional<std::string> readFileBytes(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        if (maxBytes == std::numeric_limits<std::uintmax_t>::max()) {
            std::ostringstream buffer;
            buffer << in.rdbuf();
            if (in.bad())
                return std::nullopt;
            return buffer.str();
        }
        // Bounded: read in pieces and stop one byte past the limit, whatever
        // the file claims its size to be.
        std::string bytes;
        char chunk[16384];
        while (in) {
            in.read(chunk, sizeof chunk);
            bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
            if (bytes.size() > maxBytes)
                return std::nullopt;
        }
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

} // namespace lanxing

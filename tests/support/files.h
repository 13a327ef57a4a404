// SPDX-License-Identifier: MIT
#pragma once

#include "common/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace lanxing::testing {

// A file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    return readFileBytes(path).value_or(std::string());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A path in the temporary folder: `stem`, a random number that tests running
// at the same time in other processes do not pick, and `extension`.
inline std::filesystem::path scratchPath(const std::string& stem, const std::string& extension = "")
{
    std::random_device random;
    return std::filesystem::temp_directory_path()
        / (stem + "-" + std::to_string(random()) + std::to_string(random()) + extension);
}

} // namespace lanxing::testing

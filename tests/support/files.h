// SPDX-License-Identifier: MIT
#pragma once

#include "common/file_bytes.h"

#include <filesystem>
#include <fstream>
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

} // namespace lanxing::testing

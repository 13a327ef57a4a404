// SPDX-License-Identifier: MIT
#include "common/system_error_text.h"

namespace lanxing {

std::string systemErrorText(const std::error_code& error)
{
    // Comparing with std::errc matches the system's own codes for the same
    // condition too (Windows error numbers among them).
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "没有权限";
    if (error == std::errc::no_such_file_or_directory)
        return "文件或文件夹不存在";
    if (error == std::errc::no_space_on_device)
        return "磁盘空间已满";
    if (error == std::errc::read_only_file_system)
        return "文件系统为只读";
    return error.message();
}

std::string systemErrorText(int errnoValue)
{
    return systemErrorText(std::error_code(errnoValue, std::generic_category()));
}

} // namespace lanxing

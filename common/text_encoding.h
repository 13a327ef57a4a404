// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lanxing {

// Every text inside the program is UTF-8. GBK (code page 936) appears only where
// bytes leave or enter in GBK: the settings file, the plan-title hash and the
// updater's file name. Characters that GBK cannot hold become "?".
std::string utf8ToGbk(std::string_view utf8);
std::string gbkToUtf8(std::string_view gbk);

// Whole characters for pattern matching: one wchar_t per character where
// wchar_t is 32 bits wide, UTF-16 where it is 16 bits wide. Malformed bytes
// become U+FFFD.
std::wstring utf8ToWide(std::string_view utf8);

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanxing {

constexpr const char* kSoftwareName = "澜星幸运飞艇冠军平刷五码";
constexpr const char* kProgramFileName = "澜星幸运飞艇平刷冠军五码";
constexpr std::int32_t kAppId = 2216;
constexpr const char* kDefaultPlanName = "冠军5胆1期";
constexpr const char* kCurrentVersion = "1.41";
// The plan shown; the same as the default plan for the whole run.
constexpr const char* kPlanName = kDefaultPlanName;
constexpr std::size_t kHistoryCount = 50;

constexpr const char* kDefaultServiceHost = "127.0.0.1";
constexpr int kInitPort = 19300;
constexpr const char* kInitPath = "/appinit.php";
constexpr const char* kDefaultFallbackUrl = "http://127.0.0.1:19200/";

} // namespace lanxing

// SPDX-License-Identifier: MIT
#pragma once

#include "common/program_facts.h"
#include "plans/plan_prototypes.h"

#include <cstddef>
#include <cstdint>

namespace lanxing {

// The plan shown; the same as the default plan for the whole run.
constexpr const char* kPlanName = kDefaultPlanName;
constexpr std::size_t kHistoryCount = 50;

constexpr const char* kDefaultServiceHost = "127.0.0.1";
constexpr int kInitPort = 19300;
constexpr const char* kInitPath = "/appinit.php";
constexpr const char* kDefaultFallbackUrl = "http://127.0.0.1:19200/";

// Shown near the countdown after kUnansweredChecks failed draw checks in a
// row, until a check succeeds: no answer, or data that could not be used.
constexpr int kUnansweredChecks = 3;
constexpr const char* kServiceUnansweredText = "数据服务无响应，正在重试……";
constexpr const char* kServiceDataUnusableText = "数据服务的数据无法使用，正在重试……";
constexpr const char* kServiceAnsweringAgainText = "数据服务已恢复";

} // namespace lanxing

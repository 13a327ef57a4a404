// SPDX-License-Identifier: MIT
#pragma once

#include "common/program_facts.h"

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

} // namespace lanxing

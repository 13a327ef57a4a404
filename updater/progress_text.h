// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace lanxing::updater {

// The texts of the download's progress. Sizes in bytes; a megabyte is
// 1,000,000 bytes and a kilobyte 1,000.

// "正在下载：05.123M/50.000M"
std::string downloadLine(std::int64_t bytes, std::int64_t total);
// "42%"
std::string percentText(std::int64_t bytes, std::int64_t total);
// The filled part of a strip `width` pixels wide.
int stripFill(std::int64_t bytes, std::int64_t total, int width);
// "下载速度：123KB"; "下载速度：0 KB" while paused.
std::string speedText(std::int64_t bytesPerSecond);
std::string pausedSpeedText();
// "1时6分40秒"
std::string durationText(std::int64_t seconds);
std::string elapsedText(std::int64_t seconds);
// "剩余时间：0时0分9秒", or "剩余时间：正在重新连接……" when nothing flows.
std::string remainingText(std::int64_t bytes, std::int64_t total, std::int64_t bytesPerSecond);

} // namespace lanxing::updater

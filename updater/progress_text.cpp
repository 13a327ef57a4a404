// SPDX-License-Identifier: MIT
#include "updater/progress_text.h"

#include <algorithm>
#include <cstdio>

namespace lanxing::updater {

namespace {

double megabytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / 1000000.0;
}

double fraction(std::int64_t bytes, std::int64_t total)
{
    // An unknown size (total 0 or less) gives 0, and the clamp holds bytes beyond the total at 1.
    return total > 0 ? std::clamp(megabytes(bytes) / megabytes(total), 0.0, 1.0) : 0.0;
}

} // namespace

std::string downloadLine(std::int64_t bytes, std::int64_t total)
{
    char text[96];
    // %06.3f zero-pads to six characters, so 5,123,000 bytes becomes "05.123"; sizes of 100 MB or
    // more grow wider.
    std::snprintf(text, sizeof text, "%06.3fM/%06.3fM", megabytes(bytes), megabytes(total));
    return std::string("正在下载：") + text;
}

std::string percentText(std::int64_t bytes, std::int64_t total)
{
    // The percentage is truncated, so 0.999 shows 99% and 100% appears only when every byte has
    // arrived.
    return std::to_string(static_cast<int>(fraction(bytes, total) * 100)) + "%";
}

int stripFill(std::int64_t bytes, std::int64_t total, int width)
{
    return static_cast<int>(width * fraction(bytes, total));
}

std::string speedText(std::int64_t bytesPerSecond)
{
    // A negative rate shows as 0, and integer division truncates, so 1999 B/s shows as 1KB.
    return "下载速度：" + std::to_string(std::max<std::int64_t>(bytesPerSecond, 0) / 1000) + "KB";
}

std::string pausedSpeedText()
{
    return "下载速度：0 KB";
}

std::string durationText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::int64_t hours = seconds / 3600;
    // For 4000 s: hours are 1, minutes are 66 − 60 = 6, and the rest is 40, giving "1时6分40秒".
    const std::int64_t minutes = seconds / 60 - hours * 60;
    const std::int64_t rest = seconds - hours * 3600 - minutes * 60;
    return std::to_string(hours) + "时" + std::to_string(minutes) + "分" + std::to_string(rest) + "秒";
}

std::string elapsedText(std::int64_t seconds)
{
    return "已用时间：" + durationText(seconds);
}

std::string remainingText(std::int64_t bytes, std::int64_t total, std::int64_t bytesPerSecond)
{
    const double speed = megabytes(bytesPerSecond); // MB per second
    // Any rate below 1e-7 MB/s (a tenth of a byte per second) counts as stalled and avoids
    // dividing by zero.
    if (speed <= 0.0000001)
        return "剩余时间：正在重新连接……";
    // Bytes past the total leave 0 remaining, and a fraction of a second is cut off.
    const double seconds = std::max(megabytes(total) - megabytes(bytes), 0.0) / speed;
    return "剩余时间：" + durationText(static_cast<std::int64_t>(seconds));
}

} // namespace lanxing::updater

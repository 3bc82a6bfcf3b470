#pragma once
// The size text of a tree row ("1.5 KB") and the duration text of the status line ("12.3s"),
// written with the current number culture and UI language. Safe on any thread.

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>
#include <string_view>

namespace zentorra {

// A duration in 100-nanosecond ticks, the unit of stored and measured durations.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

// The size in the largest binary unit not above it ("B", "KB", "MB", "GB", "TB"), at most one
// decimal, the culture's decimal separator and minus sign: 0 -> "0 B", 1536 -> "1.5 KB",
// 1048575 -> "1024 KB" (the unit is chosen before rounding). Every value has a text, the most
// negative one too ("-8388608 TB").
std::string FormatBytes(std::int64_t bytes);

// The three patterns of a duration text in one UI language: hours, minutes and seconds in
// "{0}h {1}m {2}s", minutes and seconds in "{0}m {1}s", seconds in "{0}s". The caller passes the
// string table's, so this helper knows no language of its own.
struct DurationPatterns {
  std::string_view Hours;
  std::string_view Minutes;
  std::string_view Seconds;
};

// "26h 3m 4s" from one hour on, "1m 5s" from one minute on, else the seconds to one decimal
// ("12.3s", the nearest tenth with a half to even), in `patterns`.
std::string FormatTimeSpan(Ticks duration, const DurationPatterns& patterns);

}  // namespace zentorra

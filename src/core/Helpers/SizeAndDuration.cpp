#include "Helpers/SizeAndDuration.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "Helpers/Culture.h"
#include "Helpers/TextFormat.h"

namespace zentorra {
namespace {

// A double in its shortest form that reads back to the same value, in plain decimal notation
// (never "1e+06"), with the culture's symbols in place of '.' and '-'.
std::string ShortestDecimal(double value, const Culture::NumberSymbols& symbols) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string out;
  for (const char* p = buffer.data(); p != result.ptr; ++p) {
    if (*p == '-')
      out += symbols.MinusSign;
    else if (*p == '.')
      out += symbols.DecimalSeparator;
    else
      out += *p;
  }
  return out;
}

// The nearest integer, an exact half to the even one, whatever the floating-point rounding mode.
double RoundHalfToEven(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction > 0.5) return down + 1.0;
  if (fraction < 0.5) return down;
  return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

}  // namespace

std::string FormatBytes(std::int64_t bytes) {
  if (bytes == 0) return "0 B";

  static constexpr std::array<std::string_view, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  // The magnitude as unsigned: the most negative size has none as a signed 64-bit number.
  const std::uint64_t unsignedBytes = static_cast<std::uint64_t>(bytes);
  const double magnitude = static_cast<double>(bytes < 0 ? 0 - unsignedBytes : unsignedBytes);
  int place = static_cast<int>(std::floor(std::log(magnitude) / std::log(1024.0)));
  if (place > 4) place = 4;
  // At most 2^63 / 1024^4 = 2^23, so the tenths fit a double exactly.
  double value = magnitude / std::pow(1024.0, place);
  value = RoundHalfToEven(value * 10.0) / 10.0;
  if (bytes < 0) value = -value;

  std::string text = ShortestDecimal(value, Culture::Symbols());
  text += ' ';
  text += kUnits[static_cast<std::size_t>(place)];
  return text;
}

std::string FormatTimeSpan(Ticks duration, const DurationPatterns& patterns) {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
  const std::int64_t ticks = duration.count();
  // Parts from integer division: a double of the hours would round up near the next whole hour for
  // durations of millions of hours while the minutes still read 59.
  const std::int64_t minutesPart = ticks / kTicksPerMinute % 60;
  const std::int64_t secondsPart = ticks / kTicksPerSecond % 60;

  if (ticks >= kTicksPerHour)
    return FormatMessage(patterns.Hours, {ticks / kTicksPerHour, minutesPart, secondsPart});
  if (ticks >= kTicksPerMinute) return FormatMessage(patterns.Minutes, {minutesPart, secondsPart});

  // Seconds to one decimal from the double ticks / 1e7, not from the tick count: to_chars with a
  // precision rounds the double's exact binary value to the nearest tenth, a tie to the even digit
  // (12.25 s gives 12.2; 0.35 s, just below 0.35 as a double, gives 0.3, and 0.05 s gives 0.1).
  const double totalSeconds = static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
  std::array<char, 32> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), totalSeconds, std::chars_format::fixed, 1);
  std::string_view digits(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);

  const Culture::NumberSymbols symbols = Culture::Symbols();
  std::string seconds;
  if (negative && digits != "0.0") seconds += symbols.MinusSign;  // never "-0.0"
  for (const char c : digits) {
    if (c == '.')
      seconds += symbols.DecimalSeparator;
    else
      seconds += c;
  }
  return FormatMessage(patterns.Seconds, {std::string_view(seconds)});
}

}  // namespace zentorra

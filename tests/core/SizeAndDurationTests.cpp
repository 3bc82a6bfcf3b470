#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "CultureGuard.h"
#include "Helpers/SizeAndDuration.h"
#include "Resources/AppStrings.h"

namespace zentorra {
namespace {

using test::CultureGuard;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The duration text with the current UI language's patterns, as the status line writes it.
std::string InUiLanguage(Ticks duration) { return FormatTimeSpan(duration, AppStrings::DurationTexts()); }

TEST(FormatBytes, PicksTheUnitThenRoundsToOneDecimal) {
  CultureGuard guard("en-US");
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {1280, "1.2 KB"},  // 12.5 tenths: a half goes to the even 12
      {1792, "1.8 KB"},  // 17.5 tenths go to 18
      {1331, "1.3 KB"},
      {1048575, "1024 KB"},  // the unit is chosen before rounding
      {1048576, "1 MB"},
      {1073741824, "1 GB"},
      {1099511627776, "1 TB"},
      {1125899906842624, "1024 TB"},  // nothing above TB
      {kMax, "8388608 TB"},
      {-1536, "-1.5 KB"},
      {-1, "-1 B"},
      {kMin + 1, "-8388608 TB"},
      {kMin, "-8388608 TB"},  // a size a snapshot may hold, though its magnitude has no int64_t
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(FormatBytes(bytes), expected);
  }
}

TEST(FormatBytes, UsesTheNumberCulturesSymbols) {
  {
    CultureGuard guard("en-US", "de-DE");
    EXPECT_EQ(FormatBytes(1536), "1,5 KB");
    EXPECT_EQ(FormatBytes(-1536), "-1,5 KB");
    EXPECT_EQ(FormatBytes(1125899906842624), "1024 TB");  // no group separator
  }
  CultureGuard guard("ja-JP");
  EXPECT_EQ(FormatBytes(1536), "1.5 KB");
  EXPECT_EQ(FormatBytes(1023), "1023 B");
}

constexpr Ticks Seconds(std::int64_t whole, std::int64_t tenThousandths = 0) {
  return Ticks(whole * 10'000'000 + tenThousandths * 1'000);
}

TEST(FormatTimeSpan, ChoosesHoursMinutesOrSeconds) {
  using std::chrono::hours;
  using std::chrono::minutes;
  CultureGuard guard("en-US");
  const std::pair<Ticks, const char*> cases[] = {
      {Seconds(12, 3400), "12.3s"},
      {Seconds(59, 9600), "60.0s"},  // still under a minute
      {Ticks(0), "0.0s"},
      {Ticks(599'999'999), "60.0s"},
      {Ticks(600'000'000), "1m 0s"},
      {Seconds(65, 9000), "1m 5s"},  // seconds truncated
      {Ticks(35'999'999'999), "59m 59s"},
      {hours(1), "1h 0m 0s"},
      {hours(26) + minutes(3) + Seconds(4, 9999), "26h 3m 4s"},
      // Whole hours from the tick count: a double would round up to 100000000 here.
      {Ticks(3'600'000'000'000'000'000 - 1), "99999999h 59m 59s"},
      {Ticks(kMax), "256204778h 48m 5s"},
      {-Seconds(12, 3400), "-12.3s"},
      {-Seconds(0, 400), "0.0s"},  // never "-0.0"
  };
  for (const auto& [duration, expected] : cases) {
    SCOPED_TRACE(duration.count());
    EXPECT_EQ(InUiLanguage(duration), expected);
  }
}

// The seconds are the double ticks / 1e7, rounded to the tenth nearest its exact binary value: a
// decimal half such as 0.05 or 0.35 is not a double, so it goes the way its double lies; only a
// half the double holds exactly (0.25, 0.75, 12.25) goes to the even digit.
TEST(FormatTimeSpan, RoundsTheSecondsDoubleToTheNearestTenthHalfToEven) {
  CultureGuard guard("en-US");
  const std::pair<std::int64_t, const char*> cases[] = {
      {500'000, "0.1s"},      {1'500'000, "0.1s"},  {2'500'000, "0.2s"},  {3'500'000, "0.3s"},
      {4'500'000, "0.5s"},    {7'500'000, "0.8s"},  {122'500'000, "12.2s"},
      {499'999, "0.0s"},      {500'001, "0.1s"},    {2'500'001, "0.3s"},
  };
  for (const auto& [ticks, expected] : cases) {
    SCOPED_TRACE(ticks);
    EXPECT_EQ(InUiLanguage(Ticks(ticks)), expected);
  }
}

TEST(FormatTimeSpan, FollowsTheUiLanguageAndTheNumberCulture) {
  {
    CultureGuard guard("ja-JP");
    EXPECT_EQ(InUiLanguage(Seconds(12, 3400)), "12.3秒");
    EXPECT_EQ(InUiLanguage(Seconds(65, 9000)), "1分5秒");
    EXPECT_EQ(InUiLanguage(std::chrono::hours(1)), "1時間0分0秒");
    EXPECT_EQ(InUiLanguage(std::chrono::hours(26) + std::chrono::minutes(3) + Seconds(4)), "26時間3分4秒");
  }
  CultureGuard guard("en-US", "de-DE");
  EXPECT_EQ(InUiLanguage(Seconds(12, 3400)), "12,3s");
  EXPECT_EQ(InUiLanguage(-Seconds(12, 3400)), "-12,3s");
}

}  // namespace
}  // namespace zentorra

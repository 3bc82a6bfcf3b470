/*
 * Tests the text helpers under cultures fixed by CultureGuard: FormatMessage fills placeholders
 * such as {0} and {0:N0} by index from a list that mixes texts and integers, FormatInteger and
 * FormatIntegerGrouped write a 64-bit integer plain or with the culture's digit groups, and
 * AbbreviatedText keeps a long text's head and tail around an ellipsis.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "CultureGuard.h"
#include "Helpers/TextFormat.h"

namespace zentorra {
namespace {

using test::CultureGuard;

// The extremes give 19 digits to group, and kMin has no positive counterpart in int64, so its
// digits cannot come from negating it first.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(TextFormat, FillsPlaceholdersWithTextsAndNumbers) {
  CultureGuard guard("en-US");
  EXPECT_EQ(FormatMessage("Error: {0}", {"disk full"}), "Error: disk full");
  EXPECT_EQ(FormatMessage("{0}h {1}m {2}s", {26, 3, 4}), "26h 3m 4s");
  EXPECT_EQ(FormatMessage("{1} before {0}", {"b", "a"}), "a before b");
  // N0 groups by thousands in en-US, and int and int64 arguments can share one list.
  EXPECT_EQ(FormatMessage("({0:N0} / {1:N0} items)", {12345, std::int64_t{1234567}}), "(12,345 / 1,234,567 items)");
  EXPECT_EQ(FormatMessage("{0}", {-12345}), "-12345");  // plain: no group separator
  EXPECT_EQ(FormatMessage("{0:N0}", {"text"}), "text");  // a text has no number format
  EXPECT_EQ(FormatMessage("{0}", {"{1}"}), "{1}");       // a filled-in text is not filled again
  EXPECT_EQ(FormatMessage("no placeholder", {1}), "no placeholder");
  const std::string owned = "owned";
  EXPECT_EQ(FormatMessage("[{0}]", {owned}), "[owned]");
}

TEST(TextFormat, LeavesPlaceholdersWithoutArgumentsAndMalformedBracesAsWritten) {
  CultureGuard guard("en-US");
  // A placeholder is a non-negative index with an optional :N0 between braces; spaces, other
  // formats, signs and indexes beyond the arguments leave the text as written, so "{1:N0} and {0}"
  // fills only its {0}.
  const std::pair<const char*, const char*> cases[] = {
      {"{0 }", "{0 }"},        {"{1:N0} and {0}", "{1:N0} and x"},
      {"a {2} b", "a {2} b"},  {"{", "{"},
      {"}", "}"},              {"{}", "{}"},
      {"{0", "{0"},            {"{0:N0", "{0:N0"},
      {"{0:X}", "{0:X}"},      {"{0:N1}", "{0:N1}"},
      {"{-1}", "{-1}"},        {"{99999999999999999999}", "{99999999999999999999}"},
      {"{{0}}", "{x}"},
  };
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(FormatMessage(pattern, {"x"}), expected);
  }
  EXPECT_EQ(FormatMessage("{0} {1}", {}), "{0} {1}");
}

TEST(TextFormat, WritesIntegersWithTheNumberCulture) {
  struct Case {
    const char* culture;
    std::int64_t value;
    const char* plain;
    const char* grouped;
  };
  // Groups follow the culture: de-DE separates with dots, and hi-IN groups three digits at the
  // right, then pairs, so 123456789 becomes 12,34,56,789.
  const Case cases[] = {
      {"en-US", 0, "0", "0"},
      {"en-US", 999, "999", "999"},
      {"en-US", 1000, "1000", "1,000"},
      {"en-US", 12345, "12345", "12,345"},
      {"en-US", -1234567, "-1234567", "-1,234,567"},
      {"en-US", kMax, "9223372036854775807", "9,223,372,036,854,775,807"},
      {"en-US", kMin, "-9223372036854775808", "-9,223,372,036,854,775,808"},
      {"ja-JP", 12345, "12345", "12,345"},
      {"de-DE", 1234567, "1234567", "1.234.567"},
      {"hi-IN", 1234567, "1234567", "12,34,567"},
      {"hi-IN", 123456789, "123456789", "12,34,56,789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.culture) + " " + std::to_string(c.value));
    CultureGuard guard("en-US", c.culture);
    EXPECT_EQ(FormatInteger(c.value), c.plain);
    EXPECT_EQ(FormatIntegerGrouped(c.value), c.grouped);
    EXPECT_EQ(FormatMessage("{0}|{0:N0}", {c.value}), std::string(c.plain) + "|" + c.grouped);
  }
}

// A quote of a long text keeps its head and its tail, each cut between characters (U+1F600 is four
// bytes, so a side of 10 bytes keeps two of them).
TEST(TextFormat, AbbreviatesALongTextToItsHeadAndTail) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const struct {
    std::string Text, Expected;
  } cases[] = {
      {"", ""},
      {std::string(20, 'x'), std::string(20, 'x')},
      {std::string(10, 'a') + "b" + std::string(10, 'c'), std::string(10, 'a') + "\u2026" + std::string(10, 'c')},
      {emoji + emoji + emoji + emoji + emoji + emoji, emoji + emoji + "\u2026" + emoji + emoji},
  };
  // Twenty bytes fit both sides of 10 and stay whole; 21 bytes lose their middle byte, and six
  // emoji, 24 bytes, keep only whole characters on each side.
  for (const auto& c : cases) EXPECT_EQ(AbbreviatedText(c.Text, 10), c.Expected) << c.Text;
}

}  // namespace
}  // namespace zentorra

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of Compare(a, b)
};

const OrderCase kOrderCases[] = {
  {"S-1-5-32-544", "Sa", -1},          // '-' (0x2D) < 'A' (0x41)
  {"Zeta", "_under", -1},              // a letter before '_' once both are upper case
  {"abc", "ABC", 0},
  {"abc", "abcd", -1},                 // a prefix sorts first
  {"", "", 0},
  {"", "a", -1},
  {"\xC3\xA4", "\xC3\x84", 0},         // ä / Ä
  {"\xCF\x83", "\xCF\x82", 0},         // σ / ς
  {"\xCF\x82", "\xCE\xA3", 0},         // ς / Σ
  {"\xED\x9F\xBF", "\xF0\x9F\x98\x80", -1},  // U+D7FF before U+1F600
  {"\xF0\x9F\x98\x80", "\xEE\x80\x80", -1},  // U+1F600 before U+E000
  {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
  {"a\xFF", "A\xEF\xBF\xBD", 0},       // an invalid byte reads as U+FFFD
  {"\xC3\xA9", "\xC3\x89t\xC3\xA9", -1},  // é before ÉTÉ (prefix)
  {"\xC3\xA9", "\xC3\xA8", 1},                // é after è: the texts part inside a character
  {"\xE2\x82" "A", "\xE2\x82\xAC", 1},         // a cut sequence (U+FFFD, then A) after €
  {"\x80\x80\x80\x80" "a", "\x80\x80\x80\x80" "B", -1},  // stray continuation bytes, one U+FFFD each
};

TEST(OrdinalIgnoreCase, OrdersByUpperCasedUtf16CodeUnits) {
  for (const auto& c : kOrderCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(CompareOrdinalIgnoreCase(c.a, c.b)), c.expected);
    EXPECT_EQ(Sign(CompareOrdinalIgnoreCase(c.b, c.a)), -c.expected);
    EXPECT_EQ(EqualsOrdinalIgnoreCase(c.a, c.b), c.expected == 0);
    if (c.expected == 0) {
      EXPECT_EQ(HashOrdinalIgnoreCase(c.a), HashOrdinalIgnoreCase(c.b));
    }
  }
}

// Equal bytes at the start are passed without decoding them: the order is that of the texts without
// them, whatever characters they end in.
TEST(OrdinalIgnoreCase, ALongSharedStartChangesNoOrder) {
  std::string cjk;
  for (int i = 0; i < 15; ++i) cjk += "\xE5\x90\x8D";  // 名
  for (const std::string& start : {std::string(40, 'a'), cjk, std::string(20, '\x80')}) {
    for (const auto& c : kOrderCases) {
      SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
      EXPECT_EQ(Sign(CompareOrdinalIgnoreCase(start + c.a, start + c.b)), c.expected);
      EXPECT_EQ(Sign(CompareOrdinalIgnoreCase(start + c.b, start + c.a)), -c.expected);
    }
  }
}

TEST(OrdinalIgnoreCase, SortsAListOfNames) {
  std::vector<std::string> names = {"c.txt", "_x", "B", "a", "A.txt", "\xC3\x84rger", "S-1-1-0", "Sam"};
  std::sort(names.begin(), names.end(), OrdinalIgnoreCaseLess{});
  const std::vector<std::string> expected = {"a", "A.txt", "B", "c.txt", "S-1-1-0", "Sam", "_x", "\xC3\x84rger"};
  EXPECT_EQ(names, expected);
}

TEST(Utf8, DecodesIllFormedSequencesByMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  const Case cases[] = {
      {"a\xC3\xA4", U"a\u00E4"},
      {"\xE2\x82", U"\uFFFD"},             // truncated 3-byte sequence: one replacement
      {"\xE2\x82X", U"\uFFFDX"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},       // overlong: each byte on its own
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is ill-formed
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
  };
  for (const auto& c : cases) {
    std::u32string decoded;
    std::size_t pos = 0;
    while (pos < c.bytes.size()) decoded.push_back(DecodeUtf8(c.bytes, pos));
    EXPECT_EQ(decoded, c.expected);
    EXPECT_EQ(IsValidUtf8(c.bytes), decoded.find(U'\uFFFD') == std::u32string::npos);
  }
}

}  // namespace
}  // namespace zentorra

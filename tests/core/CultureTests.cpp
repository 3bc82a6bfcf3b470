/*
 * Checks how culture names become canonical tags, how the UI and number cultures are set, read and
 * restored on their own, which environment variables give the starting cultures, and that reads
 * racing with sets never see a half-changed culture. Each case sets its cultures through a
 * CultureGuard, whose destructor puts back the previous ones, so cases and tests can run in any
 * order without leaking a culture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CultureGuard.h"
#include "Helpers/Culture.h"

namespace zentorra {
namespace {

using test::CultureGuard;

TEST(Culture, NamesBecomeCanonicalTags) {
  // Encodings and modifiers after "." or "@" are dropped and the case of each part is fixed; "C",
  // "POSIX", "C.UTF-8", the empty name and anything unparsable all fall back to "en-US".
  const std::pair<const char*, const char*> cases[] = {
      {"ja-JP", "ja-JP"},        {"ja_JP.UTF-8", "ja-JP"}, {"JA-jp", "ja-JP"},
      {"ja", "ja"},              {"de_DE@euro", "de-DE"},  {"de_DE.ISO-8859-15@euro", "de-DE"},
      {"zh_CN.GB18030", "zh-CN"}, {"C", "en-US"},          {"POSIX", "en-US"},
      {"C.UTF-8", "en-US"},      {"", "en-US"},            {"not a culture!", "en-US"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    CultureGuard guard(name);
    EXPECT_EQ(Culture::UiCultureName(), expected);
    EXPECT_EQ(Culture::FormatCultureName(), expected);
  }
}

TEST(Culture, JapaneseUiIsJaAndEveryCultureBelowIt) {
  // "jv" is false, so the language part must be exactly "ja", not merely begin with "j".
  const std::pair<const char*, bool> cases[] = {
      {"ja", true},     {"ja-JP", true},  {"ja_JP.eucJP", true}, {"en-US", false},
      {"de-DE", false}, {"zh-CN", false}, {"jv", false},         {"C", false},
  };
  for (const auto& [name, japanese] : cases) {
    SCOPED_TRACE(name);
    // The number culture is held at "en-US" so that only the UI culture varies.
    CultureGuard guard(name, "en-US");
    EXPECT_EQ(Culture::IsJapaneseUi(), japanese);
  }
}

TEST(Culture, UiAndNumberCulturesAreIndependent) {
  CultureGuard guard("ja-JP", "de-DE");
  EXPECT_TRUE(Culture::IsJapaneseUi());
  // A Japanese UI still takes the comma decimal separator of the "de-DE" number culture.
  EXPECT_EQ(Culture::Symbols().DecimalSeparator, ",");
}

TEST(Culture, GuardRestoresThePreviousCultures) {
  const std::string ui = Culture::UiCultureName();
  const std::string format = Culture::FormatCultureName();
  {
    CultureGuard guard("ja-JP", "de-DE");
    EXPECT_EQ(Culture::UiCultureName(), "ja-JP");
  }
  EXPECT_EQ(Culture::UiCultureName(), ui);
  EXPECT_EQ(Culture::FormatCultureName(), format);
}

TEST(Culture, SymbolsComeFromTheNumberCulture) {
  struct Case {
    const char* culture;
    const char* group;
    const char* decimal;
    int secondaryGroupSize;
  };
  const Case cases[] = {
      {"en-US", ",", ".", 3},
      {"ja-JP", ",", ".", 3},
      {"de-DE", ".", ",", 3},
      {"hi-IN", ",", ".", 2},
      // Latin digits' separators, not the Arabic-digit ones the locale uses by default.
      {"ar-EG", ",", ".", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.culture);
    // Only the number culture varies here; the UI culture stays "en-US".
    CultureGuard guard("en-US", c.culture);
    const Culture::NumberSymbols symbols = Culture::Symbols();
    EXPECT_EQ(symbols.GroupSeparator, c.group);
    EXPECT_EQ(symbols.DecimalSeparator, c.decimal);
    EXPECT_EQ(symbols.GroupSize, 3);
    EXPECT_EQ(symbols.SecondaryGroupSize, c.secondaryGroupSize);
  }
  CultureGuard guard("en-US");
  EXPECT_EQ(Culture::Symbols().MinusSign, "-");
}

TEST(Culture, EnvironmentGivesTheStartingCultures) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* ui;
    const char* format;
  };
  // LC_ALL, when set and not empty, overrides everything; otherwise the UI takes the first
  // non-empty LANGUAGE entry, then LC_MESSAGES, then LANG, and the number culture takes
  // LC_NUMERIC, then LANG. The names come back raw, not canonical, and an empty environment gives
  // "".
  const Case cases[] = {
      {{}, "", ""},
      {{{"LANG", "ja_JP.UTF-8"}}, "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {{{"LANGUAGE", "ja:en_US"}, {"LANG", "de_DE.UTF-8"}}, "ja", "de_DE.UTF-8"},
      {{{"LANGUAGE", ":fr"}, {"LANG", "de_DE"}}, "fr", "de_DE"},  // an empty entry is skipped
      {{{"LANGUAGE", ""}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "de_DE"}}, "ja_JP", "de_DE"},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "ja_JP"}, {"LC_NUMERIC", "de_DE"}, {"LANG", "fr_FR"}}, "C", "C"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP"}, {"LC_NUMERIC", "de_DE"}, {"LANG", "fr_FR"}}, "ja_JP", "de_DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    // Returns nullptr for an unset variable, so each case acts as a whole environment without
    // touching the process's own.
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(Culture::UiCultureFromEnvironment(lookup), c.ui);
    EXPECT_EQ(Culture::FormatCultureFromEnvironment(lookup), c.format);
  }
}

TEST(Culture, ReadsWhileAnotherThreadSetsSeeWholeCultures) {
  CultureGuard guard("en-US");
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<int> torn{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const Culture::NumberSymbols symbols = Culture::Symbols();
        // "en-US" and "de-DE" swap "," and ".", so a read mixing one culture's group separator
        // with the other's decimal separator gives two equal strings, e.g. "," and ",".
        if (symbols.GroupSeparator == symbols.DecimalSeparator) ++torn;
        (void)Culture::IsJapaneseUi();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    Culture::SetFormatCulture(i % 2 == 0 ? "de-DE" : "en-US");
    Culture::SetUiCulture(i % 2 == 0 ? "ja-JP" : "en-US");
  }
  // The readers stop only after every set has finished, and are joined before the count is
  // checked.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace zentorra

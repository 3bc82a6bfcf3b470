#pragma once
// The UI language and the number-formatting culture of the process.
//
// Both come from the environment the way desktop Linux programs read it (LANGUAGE, LC_ALL,
// LC_MESSAGES for the UI language; LC_ALL, LC_NUMERIC, LANG for numbers). Tests set them here,
// never through the process environment. Reads are safe from any thread.

#include <functional>
#include <string>
#include <string_view>

namespace zentorra::Culture {

// Culture names in BCP 47 form ("en-US", "ja-JP", "de-DE"); POSIX forms ("de_DE.UTF-8") are accepted.
void SetUiCulture(std::string_view name);
void SetFormatCulture(std::string_view name);
std::string UiCultureName();
std::string FormatCultureName();

// True when the UI culture is "ja" or a Japanese culture below it.
bool IsJapaneseUi() noexcept;

struct NumberSymbols {
  std::string GroupSeparator;    // "," in en-US and ja-JP, "." in de-DE
  std::string DecimalSeparator;  // "." in en-US and ja-JP, "," in de-DE
  std::string MinusSign;         // "-" in en-US and ja-JP
  int GroupSize = 3;             // digits in the group next to the decimal point
  int SecondaryGroupSize = 3;    // digits in each group further left (2 in hi-IN: 12,34,567)
};

// The culture names the process starts with, read through `lookup` (std::getenv for the process;
// null or empty means unset): the UI language from the first entry of LANGUAGE, else LC_ALL,
// LC_MESSAGES, LANG; the number culture from LC_ALL, LC_NUMERIC, LANG. Names as found, not canonical.
using EnvironmentLookup = std::function<const char*(const char*)>;
std::string UiCultureFromEnvironment(const EnvironmentLookup& lookup);
std::string FormatCultureFromEnvironment(const EnvironmentLookup& lookup);

// The symbols of the number-formatting culture (from ICU, for Latin digits, which are the
// only digits this system writes). Cached per culture: a read copies three short texts.
NumberSymbols Symbols();

}  // namespace zentorra::Culture

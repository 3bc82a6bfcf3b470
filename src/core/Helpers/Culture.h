#pragma once
// The UI language and the number-formatting culture of the process.
//
// Both come from the environment the way desktop Linux programs read it (LANGUAGE, LC_ALL,
// LC_MESSAGES for the UI language; LC_ALL, LC_NUMERIC, LANG for numbers). Tests set them here,
// never through the process environment. Reads are safe from any thread.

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
};

// The symbols of the number-formatting culture (from ICU).
NumberSymbols Symbols();

}  // namespace zentorra::Culture

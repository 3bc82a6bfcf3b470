#pragma once
// The localised string table: one function per key, returning the key's text in the current UI
// culture (Japanese for a Japanese UI language, English otherwise), placeholders unfilled.

#include <optional>
#include <span>
#include <string_view>

#include "Helpers/SizeAndDuration.h"

namespace zentorra::AppStrings {

#define ZENTORRA_APP_STRING(key, english, japanese) std::string_view key() noexcept;
#include "Resources/AppStringsTable.inc"
#undef ZENTORRA_APP_STRING

struct Entry {
  std::string_view Key;
  std::string_view Text;
};

// The two tables as built into the program, in key order of the source table.
std::span<const Entry> NeutralTable() noexcept;
std::span<const Entry> JapaneseTable() noexcept;

// The text of a key in the current UI culture; nothing for an unknown key.
std::optional<std::string_view> Lookup(std::string_view key) noexcept;

// The duration patterns of the current UI culture (FormatHours, FormatMinutes, FormatSeconds).
DurationPatterns DurationTexts() noexcept;

// The title of the error log's save picker ("エラーログの保存"). Not a table entry: the picker has
// always carried this Japanese title whatever the UI language, and people know it by it.
inline constexpr std::string_view kErrorLogPickerTitle = "\u30A8\u30E9\u30FC\u30ED\u30B0\u306E\u4FDD\u5B58";

}  // namespace zentorra::AppStrings

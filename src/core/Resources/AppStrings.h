#pragma once
// The localised string table: one function per key, returning the key's text in the current UI
// culture (Japanese for a Japanese UI language, English otherwise), placeholders unfilled.

#include <optional>
#include <span>
#include <string_view>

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

}  // namespace zentorra::AppStrings

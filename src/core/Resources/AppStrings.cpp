#include "Resources/AppStrings.h"

#include <array>

#include "Helpers/Culture.h"

namespace zentorra::AppStrings {
namespace {

constexpr std::array kNeutral = {
#define ZENTORRA_APP_STRING(key, english, japanese) Entry{#key, english},
#include "Resources/AppStringsTable.inc"
#undef ZENTORRA_APP_STRING
};

constexpr std::array kJapanese = {
#define ZENTORRA_APP_STRING(key, english, japanese) Entry{#key, japanese},
#include "Resources/AppStringsTable.inc"
#undef ZENTORRA_APP_STRING
};

// One atomic load per read: the culture is read again on every call, so a test that switches it
// sees the other table at once, and the tables themselves are constants that need no lock.
using Culture::IsJapaneseUi;

}  // namespace

#define ZENTORRA_APP_STRING(key, english, japanese) \
  std::string_view key() noexcept { return IsJapaneseUi() ? std::string_view(japanese) : std::string_view(english); }
#include "Resources/AppStringsTable.inc"
#undef ZENTORRA_APP_STRING

std::span<const Entry> NeutralTable() noexcept { return kNeutral; }
std::span<const Entry> JapaneseTable() noexcept { return kJapanese; }

std::optional<std::string_view> Lookup(std::string_view key) noexcept {
  const auto& table = IsJapaneseUi() ? kJapanese : kNeutral;
  for (const Entry& entry : table)
    if (entry.Key == key) return entry.Text;
  return std::nullopt;
}

DurationPatterns DurationTexts() noexcept { return {FormatHours(), FormatMinutes(), FormatSeconds()}; }

}  // namespace zentorra::AppStrings

#pragma once
// Ordinal, case-insensitive text comparison: the one order of names, keys and rights texts.
//
// Each code point is mapped by the simple (one-to-one) upper-case mapping, then the results are
// compared in UTF-16 code-unit order, so a code point from U+10000 on sorts as its surrogate pair
// (after U+D7FF, before U+E000). A text that is a prefix of a longer one comes first. Ill-formed
// UTF-8 reads as U+FFFD. Pure-ASCII stretches take a fast path that touches no tables; this sits
// in every sort, map and lookup of the engine.

#include <cstddef>
#include <string_view>

namespace zentorra {

// Negative, zero or positive, like strcmp.
int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;

// Note: equal texts may differ in byte length (U+017F LATIN SMALL LETTER LONG S upper-cases to "S").
bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;

// A hash that agrees with EqualsOrdinalIgnoreCase.
std::size_t HashOrdinalIgnoreCase(std::string_view text) noexcept;

// Function objects for ordered and hashed containers; transparent, so lookups take string_view.
struct OrdinalIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return CompareOrdinalIgnoreCase(a, b) < 0;
  }
};

struct OrdinalIgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return EqualsOrdinalIgnoreCase(a, b);
  }
};

struct OrdinalIgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return HashOrdinalIgnoreCase(text); }
};

}  // namespace zentorra

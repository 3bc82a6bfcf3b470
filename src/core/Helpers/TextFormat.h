#pragma once
// Filling the numbered placeholders of the string table's texts with the current culture.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace zentorra {

// A value for a placeholder: a text, or an integer.
class FormatArg {
 public:
  FormatArg(std::string_view text) : value_(text) {}
  FormatArg(const char* text) : value_(std::string_view(text)) {}
  FormatArg(const std::string& text) : value_(std::string_view(text)) {}
  FormatArg(std::int64_t number) : value_(number) {}
  FormatArg(int number) : value_(static_cast<std::int64_t>(number)) {}
  const std::variant<std::string_view, std::int64_t>& Value() const noexcept { return value_; }

 private:
  std::variant<std::string_view, std::int64_t> value_;
};

// Fills "{0}", "{1}", "{2}" (a text unchanged, an integer as plain decimal digits with the
// culture's minus sign) and "{0:N0}", "{1:N0}" (an integer with the culture's group separators).
std::string FormatMessage(std::string_view pattern, std::initializer_list<FormatArg> args);

// A text to be quoted inside a shown text (a note that quotes a rule's rights): the text itself up
// to 2 × `sideBytes` bytes, else its first and its last `sideBytes` bytes or a little less (cut
// between characters) around "…". A loaded snapshot may hold a text of any length, and a quote
// that is only shown need not copy it whole.
std::string AbbreviatedText(std::string_view text, std::size_t sideBytes);

// An integer as plain decimal digits with the culture's minus sign; no group separators.
std::string FormatInteger(std::int64_t value);

// An integer with the culture's group separators and no decimals ("12,345").
std::string FormatIntegerGrouped(std::int64_t value);

}  // namespace zentorra

/*
 * Turns colour texts into QColor values. A text starting with '#' is read as hex digits, and any
 * other text is matched against a small table of names. Whatever matches neither becomes
 * kFallbackColor.
 */
#include "app/Views/Looks/ColorText.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zentorra::app {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads every character as a hex digit and returns nullopt on the first one that is not. The
// caller passes only 6 or 8 digits, so the value fits in 32 bits.
std::optional<std::uint32_t> ParseHex(std::string_view digits) noexcept {
  std::uint32_t value = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

struct NamedColor {
  std::string_view Name;
  QRgb Value;
};
constexpr std::array<NamedColor, 6> kNamedColors{{
    {"Green", 0xFF008000},
    {"Red", 0xFFFF0000},
    {"DarkOrange", 0xFFFF8C00},
    {"Blue", 0xFF0000FF},
    {"Gray", 0xFF808080},
    {"White", 0xFFFFFFFF},
}};

}  // namespace

QColor ColorFromText(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '#') {
    const std::string_view digits = text.substr(1);
    if (digits.size() == 6 || digits.size() == 8) {
      if (const auto value = ParseHex(digits)) {
        // Six digits get an opaque alpha put in front, so "#008000" becomes 0xFF008000. Eight
        // digits are used as they stand, alpha first.
        return QColor::fromRgba(digits.size() == 6 ? (0xFF000000u | *value) : *value);
      }
    }
    // A '#' text of the wrong length or with a non-hex digit is not tried as a name.
    return QColor::fromRgba(kFallbackColor);
  }
  // Linear search over the six names. The first one equal to the text, ignoring ASCII case, wins.
  for (const NamedColor& named : kNamedColors) {
    if (EqualsIgnoringAsciiCase(named.Name, text)) return QColor::fromRgba(named.Value);
  }
  return QColor::fromRgba(kFallbackColor);
}

}  // namespace zentorra::app

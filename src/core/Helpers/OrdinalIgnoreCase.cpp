#include "Helpers/OrdinalIgnoreCase.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

constexpr unsigned char AsciiUpper(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

char32_t UpperCodePointAt(std::string_view text, std::size_t& pos) noexcept {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return AsciiUpper(c);
  }
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(DecodeUtf8(text, pos))));
}

// First UTF-16 code unit of a code point; the second only matters when both are supplementary.
constexpr std::uint32_t LeadUnit(char32_t cp) noexcept {
  return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
}
constexpr std::uint32_t TrailUnit(char32_t cp) noexcept { return 0xDC00 + ((cp - 0x10000) & 0x3FF); }

int CompareCodePoints(char32_t a, char32_t b) noexcept {
  if (a == b) return 0;
  const std::uint32_t la = LeadUnit(a), lb = LeadUnit(b);
  if (la != lb) return la < lb ? -1 : 1;
  // Same lead unit: both are supplementary (a valid decode never yields a lone surrogate).
  return TrailUnit(a) < TrailUnit(b) ? -1 : 1;
}

}  // namespace

int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if ((ca | cb) < 0x80) {
      const unsigned char ua = AsciiUpper(ca), ub = AsciiUpper(cb);
      if (ua != ub) return ua < ub ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const int r = CompareCodePoints(UpperCodePointAt(a, i), UpperCodePointAt(b, j));
    if (r != 0) return r;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
  return CompareOrdinalIgnoreCase(a, b) == 0;
}

std::size_t HashOrdinalIgnoreCase(std::string_view text) noexcept {
  // FNV-1a over the upper-cased code points, finished with a 64-bit mixer.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  std::size_t pos = 0;
  while (pos < text.size()) {
    h ^= static_cast<std::uint64_t>(UpperCodePointAt(text, pos));
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace zentorra

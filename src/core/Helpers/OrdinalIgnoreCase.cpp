#include "Helpers/OrdinalIgnoreCase.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

// How many bytes `a` and `b` share from their start, compared eight at a time.
std::size_t SharedByteCount(std::string_view a, std::string_view b) noexcept {
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < size && a[i] == b[i]) ++i;
  return i;
}

bool IsContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the comparison may begin: equal bytes are equal characters, so a long shared start (the
// same name on both sides of a lookup) is passed at the speed of a byte comparison, up to a byte
// that begins a character in both texts. That byte lies before the first difference: reading a
// character may look at the byte after it (an ill-formed sequence ends at the byte that breaks it).
// A byte that is no continuation byte always begins a character (no sequence takes one in), and so
// does a byte after three continuation bytes (no sequence is longer than four).
std::size_t ComparisonStart(std::string_view a, std::string_view b) noexcept {
  const std::size_t shared = SharedByteCount(a, b);
  if (shared < 16) return 0;  // a short shared start costs no more than the loop
  const std::size_t last = shared - 1;
  for (std::size_t k = 0; k < 4; ++k)
    if (!IsContinuationByte(a[last - k])) return last - k;
  return last;
}

}  // namespace

int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
  std::size_t i = ComparisonStart(a, b), j = i;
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

/*
 * Decodes, encodes, validates and cuts UTF-8 under one reading of ill-formed bytes. DecodeUtf8 is
 * the core: IsValidUtf8 calls it for each non-ASCII sequence and accepts U+FFFD only where the
 * text spells it literally. Utf8Head and Utf8Tail only step over continuation bytes to land on a
 * character boundary. AppendUtf8 is the inverse for code points that are not surrogates and not
 * above U+10FFFF.
 */
#include "Helpers/Utf8.h"

namespace zentorra {
namespace {
bool IsContinuationByte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length;
  char32_t codePoint;
  // Bounds for the second byte, which rule out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, and F5 to FF start nothing. Those bytes,
  // and stray continuation bytes, fall to the else branch and cost one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    // A second byte below A0 after E0 would be overlong, and one above 9F after ED would encode a
    // surrogate. After F0, a second byte below 90 is overlong, and after F4, one above 8F goes
    // past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    // A sequence cut short by the end of the text consumes everything up to the end.
    if (i >= text.size()) {
      pos = i;
      return kReplacementCharacter;
    }
    const unsigned char b = byteAt(i);
    const unsigned char lo = (k == 1) ? low : 0x80;
    const unsigned char hi = (k == 1) ? high : 0xBF;
    if (b < lo || b > hi) {
      pos = i;  // the offending byte starts the next sequence
      return kReplacementCharacter;
    }
    // Six payload bits per continuation byte: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    codePoint = (codePoint << 6) | (b & 0x3F);
  }
  pos = i;
  return codePoint;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII needs no decoding; a loaded snapshot's names are mostly ASCII around a few other characters.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    if (DecodeUtf8(text, pos) == kReplacementCharacter) {
      // A literal U+FFFD (EF BF BD) is valid; anything else that decodes to it is not.
      if (pos - start != 3 || text.compare(start, 3, "\xEF\xBF\xBD") != 0) return false;
    }
  }
  return true;
}

std::string_view Utf8Head(std::string_view text, std::size_t count) noexcept {
  if (count >= text.size()) return text;
  // Stepping back at most three bytes keeps the cut ahead of a character that would be split. For
  // "aé" (61 C3 A9) with count 2, text[2] is a continuation byte, so the head is "a".
  for (int i = 0; i < 3 && count > 0 && IsContinuationByte(text[count]); ++i) --count;
  return text.substr(0, count);
}

std::string_view Utf8Tail(std::string_view text, std::size_t count) noexcept {
  if (count >= text.size()) return text;
  std::size_t start = text.size() - count;
  // This mirrors the head. For the same text with count 1, start moves past A9 to the end, giving
  // an empty tail rather than half a character.
  for (int i = 0; i < 3 && start < text.size() && IsContinuationByte(text[start]); ++i) ++start;
  return text.substr(start);
}

}  // namespace zentorra

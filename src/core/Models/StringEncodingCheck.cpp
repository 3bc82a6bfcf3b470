#include "Models/StringEncodingCheck.h"

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";

// Decodes the sequence at the start of `bytes`; true when it is ill-formed (not a U+FFFD written as
// such). `length` gets its length, or that of its maximal subpart.
bool IllFormedAtStart(std::string_view bytes, std::size_t& length) noexcept {
  length = 0;
  return DecodeUtf8(bytes, length) == kReplacementCharacter && bytes.substr(0, length) != kEncodedReplacement;
}

std::string Described(std::string_view sequence) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = sequence.size() == 1 ? "the byte" : "the bytes";
  for (const char c : sequence) {
    const auto byte = static_cast<unsigned char>(c);
    text += ' ';
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

// The length of the sequence that a lead byte starts, or 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string FirstIllFormedSequence(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    if (IllFormedAtStart(text.substr(pos), length)) return Described(text.substr(pos, length));
    pos += length;
  }
  return {};
}

void SkippedString::Check(char c) {
  if (!illFormed_.empty()) return;
  pending_[pendingSize_++] = c;
  const std::string_view sequence(pending_, pendingSize_);
  std::size_t length = 0;
  if (!IllFormedAtStart(sequence, length)) {
    pendingSize_ = 0;  // a whole character
    return;
  }
  // The start of a character that the next bytes may complete.
  if (length == pendingSize_ && pendingSize_ < SequenceLength(static_cast<unsigned char>(pending_[0]))) return;
  illFormed_ = Described(sequence.substr(0, length));
}

}  // namespace zentorra

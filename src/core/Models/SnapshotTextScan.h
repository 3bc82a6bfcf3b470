#pragma once
// The pass over the raw snapshot text before it is parsed.
//
// The snapshot text may hold any escape: an unpaired surrogate escape (\uD800 alone, or \uDC00
// without a high surrogate before it) stands for U+FFFD, as the writer reads an ill-formed name.
// RapidJSON refuses a lone high surrogate and decodes a lone low one into bytes that are no UTF-8,
// so each such escape is rewritten here as \uFFFD, which has the same length: every offset in the
// text stays what it was. The same pass notes where the first ill-formed UTF-8 sequence written
// raw begins, so a rejected string can name the byte instead of its own end.
//
// Only backslashes and bytes from 0x80 on stop the scan (sixteen bytes at a time), so text the
// writer made, all printable ASCII, passes at memory speed.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

#include "Platform/ByteStream.h"

namespace zentorra {

class SnapshotTextScan final : public ByteSource {
 public:
  explicit SnapshotTextScan(ByteSource& source);

  // The text, with lone surrogate escapes rewritten. A failure of the source is thrown once every
  // byte read before it has been yielded.
  std::size_t Read(char* buffer, std::size_t capacity) override;

  // The text offset of the first ill-formed UTF-8 sequence among the bytes yielded so far.
  std::optional<std::size_t> FirstInvalidUtf8() const noexcept { return firstInvalidUtf8_; }

 private:
  // The longest stretch that decides one stop: a high surrogate escape and the low one after it.
  static constexpr std::size_t kLongestStop = 12;
  // Capacities below this are served from a buffer of the scan's own.
  static constexpr std::size_t kDirectCapacity = 4 * kLongestStop;

  std::size_t Fill(char* buffer, std::size_t capacity);
  std::size_t Scan(char* text, std::size_t size);

  ByteSource& source_;
  char held_[kLongestStop];  // the end of the last read, whose stop needs the bytes after it
  std::size_t heldSize_ = 0;
  std::size_t offset_ = 0;  // text offset of the next byte to yield
  bool sourceEnded_ = false;
  std::exception_ptr sourceFailure_;
  std::optional<std::size_t> firstInvalidUtf8_;
  std::unique_ptr<char[]> small_;  // for small capacities: what Fill yielded, not yet taken
  std::size_t smallTaken_ = 0;
  std::size_t smallSize_ = 0;
};

}  // namespace zentorra

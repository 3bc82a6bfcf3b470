#include "Models/SnapshotTextScan.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

constexpr std::size_t kSmallBufferSize = 4096;

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four hexadecimal digits at p, or -1.
int Hex4(const char* p) noexcept {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(p[i]);
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

bool IsHighSurrogate(int value) noexcept { return value >= 0xD800 && value <= 0xDBFF; }
bool IsLowSurrogate(int value) noexcept { return value >= 0xDC00 && value <= 0xDFFF; }

// The first backslash in [p, end), or also the first byte from 0x80 on when `nonAscii`; else end.
const char* FindStop(const char* p, const char* end, bool nonAscii) noexcept {
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\');
  const unsigned highBits = nonAscii ? 0xFFFFu : 0u;
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash))) |
                          (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & highBits);
    if (hits != 0) return p + __builtin_ctz(hits);
  }
#endif
  for (; p != end; ++p)
    if (*p == '\\' || (nonAscii && static_cast<unsigned char>(*p) >= 0x80)) return p;
  return end;
}

}  // namespace

SnapshotTextScan::SnapshotTextScan(ByteSource& source) : source_(source) {}

std::size_t SnapshotTextScan::Read(char* buffer, std::size_t capacity) {
  if (capacity >= kDirectCapacity && smallTaken_ == smallSize_) return Fill(buffer, capacity);
  if (capacity == 0) return 0;
  if (smallTaken_ == smallSize_) {
    if (!small_) small_ = std::make_unique_for_overwrite<char[]>(kSmallBufferSize);
    smallSize_ = Fill(small_.get(), kSmallBufferSize);
    smallTaken_ = 0;
    if (smallSize_ == 0) return 0;
  }
  const std::size_t n = std::min(capacity, smallSize_ - smallTaken_);
  std::memcpy(buffer, small_.get() + smallTaken_, n);
  smallTaken_ += n;
  return n;
}

std::size_t SnapshotTextScan::Fill(char* buffer, std::size_t capacity) {
  for (;;) {
    if (sourceEnded_ && heldSize_ == 0) {
      if (sourceFailure_) std::rethrow_exception(std::exchange(sourceFailure_, nullptr));
      return 0;
    }
    std::memcpy(buffer, held_, heldSize_);
    std::size_t size = std::exchange(heldSize_, 0);
    if (!sourceEnded_) {
      std::size_t n = 0;
      try {
        n = source_.Read(buffer + size, capacity - size);
      } catch (...) {
        // What was read before the failure goes out first: a fault in it comes first.
        sourceFailure_ = std::current_exception();
      }
      if (n == 0) sourceEnded_ = true;
      size += n;
    }
    const std::size_t decided = Scan(buffer, size);
    heldSize_ = size - decided;
    std::memcpy(held_, buffer + decided, heldSize_);
    offset_ += decided;
    if (decided != 0) return decided;
  }
}

// Returns how many bytes from `text` on are decided; the rest waits for the bytes after it, unless
// the source has ended.
std::size_t SnapshotTextScan::Scan(char* text, std::size_t size) {
  char* const end = text + size;
  char* p = text;
  for (;;) {
    p = const_cast<char*>(FindStop(p, end, !firstInvalidUtf8_));
    if (p == end) return size;
    const auto left = static_cast<std::size_t>(end - p);
    if (left < kLongestStop && !sourceEnded_) return static_cast<std::size_t>(p - text);
    if (*p == '\\') {
      // An escape, or the first of an escaped backslash; whatever follows a stray backslash
      // outside a string, the parser refuses that backslash first.
      const int value = left >= 6 && p[1] == 'u' ? Hex4(p + 2) : -1;
      if (value < 0) {
        p += std::min<std::size_t>(left, 2);
        continue;
      }
      if (IsHighSurrogate(value) && left >= 12 && p[6] == '\\' && p[7] == 'u' && IsLowSurrogate(Hex4(p + 8))) {
        p += 12;  // a pair
        continue;
      }
      if (IsHighSurrogate(value) || IsLowSurrogate(value)) std::memcpy(p + 2, "FFFD", 4);
      p += 6;
      continue;
    }
    const std::string_view sequence(p, std::min<std::size_t>(left, 4));
    std::size_t length = 0;
    if (DecodeUtf8(sequence, length) == kReplacementCharacter && sequence.substr(0, length) != "\xEF\xBF\xBD")
      firstInvalidUtf8_ = offset_ + static_cast<std::size_t>(p - text);
    p += length;
  }
}

}  // namespace zentorra

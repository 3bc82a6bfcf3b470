#pragma once
// The UTF-8 check of the snapshot text's strings: of a whole string, and of one that passes byte by
// byte and is thrown away (the value of an unknown member can be gigabytes long).

#include <cstddef>
#include <string>
#include <string_view>

namespace zentorra {

// The first ill-formed sequence of `text`, as the bytes that make it ("the byte FF", "the bytes
// E5 A0"); empty when the text is valid UTF-8.
std::string FirstIllFormedSequence(std::string_view text);

// A string that the reader throws away, as RapidJSON's output stream: its bytes are checked as they
// pass and only the first `keep` are kept, so the string costs no memory in proportion to its
// length. RapidJSON puts a '\0' after the last byte.
class SkippedString {
 public:
  using Ch = char;

  explicit SkippedString(std::size_t keep) : keep_(keep) {}

  void Put(char c) {
    ++put_;
    if (kept_.size() < keep_) kept_.push_back(c);
    if (pendingSize_ != 0 || static_cast<unsigned char>(c) >= 0x80) Check(c);
  }

  // After the string has ended.
  std::size_t Length() const noexcept { return put_ - 1; }
  bool IsWhole() const noexcept { return Length() <= keep_; }
  std::string_view Kept() const noexcept { return std::string_view(kept_).substr(0, Length()); }
  // As FirstIllFormedSequence tells it.
  const std::string& IllFormed() const noexcept { return illFormed_; }

 private:
  void Check(char c);

  std::size_t keep_;
  std::size_t put_ = 0;
  std::string kept_;
  char pending_[4] = {};  // the start of a multi-byte sequence, not yet complete
  std::size_t pendingSize_ = 0;
  std::string illFormed_;
};

}  // namespace zentorra

#pragma once
// The two byte-stream interfaces that link the layers of the snapshot file (file, gzip, JSON).
//
// Each layer hands over whole buffers, so one virtual call covers kilobytes of text; nothing here
// is called per character.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zentorra {

// Receives bytes in order. Write either takes all of them or throws (SnapshotFileError, or the
// platform layer's own failure when the bytes go to a file, which platform::SaveFile reports).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
};

// Yields bytes in order. Read fills at most `capacity` bytes and returns how many; 0 means the
// end of the data (and stays 0). A failure throws (SnapshotFileError, or the platform layer's own
// failure when the bytes come from a file, which platform::LoadFile reports).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// A sink that appends to a string (tests, benchmarks, and anything that wants the text itself).
class StringSink final : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override { text_.append(data, size); }
  const std::string& Text() const noexcept { return text_; }
  std::string Take() noexcept { return std::move(text_); }

 private:
  std::string text_;
};

// A source over a text the caller keeps alive.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) noexcept : text_(text) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t n = text_.size() - pos_ < capacity ? text_.size() - pos_ : capacity;
    if (n != 0) std::memcpy(buffer, text_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace zentorra

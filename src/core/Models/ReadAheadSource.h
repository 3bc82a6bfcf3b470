#pragma once
// Reading a byte source on a thread of its own, a few buffers ahead of its reader.

#include <cstddef>
#include <memory>

#include "Platform/ByteStream.h"

namespace zentorra {

// Yields what `source` yields, in order, while a thread of its own reads `source` ahead: the load
// decompresses on that thread while the caller parses. The first buffer is filled on the caller's
// thread, at its first Read, and the thread starts only when the source has more than that, so a
// small text costs no thread. At most kBuffers buffers of kBufferSize exist, made as needed, so
// memory stays bounded however far the source runs ahead of the caller. A failure of `source`
// reaches the caller, from Read, after every byte read before it. Destroying the reader early stops
// the thread after its current buffer.
class ReadAheadSource final : public ByteSource {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kBuffers = 4;

  // `source` must not be read by anyone else until this reader is destroyed.
  explicit ReadAheadSource(ByteSource& source);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::size_t Read(char* buffer, std::size_t capacity) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zentorra

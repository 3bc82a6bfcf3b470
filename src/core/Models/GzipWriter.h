#pragma once
// The compressing half of the snapshot file's gzip layer.

#include <cstddef>
#include <memory>

#include "Platform/ByteStream.h"

namespace zentorra {

// Compresses everything written to it into one gzip member on `out`, on several threads.
//
// The text is cut into blocks; each block is deflated on a worker (zlib level -1, a 32 KiB window,
// memory level 8, default strategy) with the 32 KiB of text before it as its dictionary, so the
// matches a single stream would find across the cut are still found. Every block but the last
// ends with a sync flush (byte-aligned, not final), so the blocks simply follow one another and
// form one deflate stream; the CRC-32s of the blocks are combined in order. The header is always
// the same ten bytes, 1F 8B 08 00 00 00 00 00 00 0A: no flags, no time, and operating system 10
// whatever system writes it.
//
// Memory stays bounded: at most two blocks per worker are in flight, and the caller writes
// finished blocks to `out` in order (so `out` is only ever called from the caller's thread).
// A text shorter than one block is deflated on the caller's thread and starts no worker.
// Finish() must be called to write the final block and the trailer; a writer destroyed without it
// leaves an incomplete member behind.
class GzipWriter final : public ByteSink {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // `workers` 0 means one per processor available to the process.
  explicit GzipWriter(ByteSink& out, int workers = 0);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void Write(const char* data, std::size_t size) override;
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zentorra

#pragma once
// The gzip layer of the snapshot file: a streaming compressor and a streaming decompressor.
//
// Both work in fixed 64 KiB chunks, so memory stays flat whatever the size of the text, and
// nothing trusts the length that a trailer claims.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Models/ByteStream.h"

namespace zentorra {

// Compresses everything written to it into one gzip member on `out`.
//
// The header is always the same ten bytes, 1F 8B 08 00 00 00 00 00 00 0A: no flags, no time,
// and operating system 10 whatever system writes it. Finish() must be called to write the final
// block and the trailer; a writer destroyed without it leaves an incomplete member behind.
class GzipWriter final : public ByteSink {
 public:
  static constexpr std::size_t kBufferSize = 65536;

  explicit GzipWriter(ByteSink& out);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void Write(const char* data, std::size_t size) override;
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Decompresses the first gzip member of `in`; Read yields the text.
//
// Any header fields are accepted. The trailer is verified when it is there (a CRC-32 or length
// that does not match throws); data that ends early, inside the compressed data or the trailer,
// just ends the text. Bytes after the member are never read. A source that does not start with
// the gzip magic bytes is rejected at construction.
class GzipReader final : public ByteSource {
 public:
  static constexpr std::size_t kBufferSize = 65536;

  explicit GzipReader(ByteSource& in);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  std::size_t Read(char* buffer, std::size_t capacity) override;

  // After the end of the text: true when the whole trailer was there and matched.
  bool TrailerVerified() const noexcept;
  // After the end of the text: throws SnapshotFileError naming the cause when the input ended
  // inside the compressed data, so that the text is incomplete (a cut inside the header or the
  // trailer is not this). For whoever rejects the text, whose own reason would hide the cut.
  void ThrowIfCutInsideData() const;
  // Bytes of compressed input consumed so far (the header included).
  std::uint64_t CompressedOffset() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zentorra

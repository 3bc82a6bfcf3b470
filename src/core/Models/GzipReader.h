#pragma once
// The decompressing half of the snapshot file's gzip layer.

#include <cstddef>
#include <memory>

#include "Platform/ByteStream.h"

namespace zentorra {

// Decompresses the gzip members of `in`; Read yields their texts one after the other, as one text.
//
// Any header fields are accepted (a header CRC, when present, must match). Each trailer is
// verified when it is all there (a CRC-32 or length that does not match throws); data that ends
// early, inside a header, the compressed data or a trailer, just ends the text. Bytes after a
// trailer must start another member, else Read throws naming their offset. A source that does not
// start with the gzip magic bytes is rejected at construction. Memory stays flat whatever the
// text's size, and nothing trusts the length that a trailer claims.
class GzipReader final : public ByteSource {
 public:
  explicit GzipReader(ByteSource& in);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  std::size_t Read(char* buffer, std::size_t capacity) override;

  // After the end of the text: throws SnapshotFileError naming the cause when the input ended
  // inside a header or the compressed data, so that the text is incomplete (a cut inside a
  // trailer is not this). For whoever rejects the text, whose own reason would hide the cut.
  void ThrowIfCut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zentorra

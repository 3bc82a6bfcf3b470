#include "Models/GzipStream.h"

#include <algorithm>
#include <climits>
#include <string>

#include <zlib.h>

#include "Models/SnapshotFileError.h"

namespace zentorra {
namespace {

// zlib counts in uInt; larger spans are fed in slices.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

std::string ZlibText(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  const char* text = zError(code);
  return text != nullptr ? text : "unknown zlib error";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GzipWriter

struct GzipWriter::State {
  explicit State(ByteSink& sink) : out(sink), buffer(new unsigned char[kBufferSize]) {}

  ByteSink& out;
  std::unique_ptr<unsigned char[]> buffer;
  z_stream stream{};
  // deflate keeps a pointer to the header record until the header has been written.
  gz_header header{};
  bool initialised = false;
  bool finished = false;

  [[noreturn]] void Fail(int code) const {
    throw SnapshotFileError("Compressing the snapshot failed: " + ZlibText(stream, code) + ".");
  }

  // Hands the filled part of the output buffer to the sink and makes the whole buffer free again.
  void Drain() {
    const std::size_t filled = kBufferSize - stream.avail_out;
    if (filled != 0) out.Write(reinterpret_cast<const char*>(buffer.get()), filled);
    stream.next_out = buffer.get();
    stream.avail_out = static_cast<uInt>(kBufferSize);
  }
};

GzipWriter::GzipWriter(ByteSink& out) : state_(std::make_unique<State>(out)) {
  State& s = *state_;
  // Level -1 is zlib's default (6); 31 = a 32 KiB window plus the gzip wrapper; memory level 8.
  int rc = deflateInit2(&s.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) s.Fail(rc);
  s.initialised = true;
  // Without a header record zlib writes its own system's OS byte; with this one every system
  // writes the same ten bytes. zlib derives XFL from the level: 0 at level 6.
  s.header.text = 0;
  s.header.time = 0;
  s.header.os = 10;
  s.header.extra = Z_NULL;
  s.header.name = Z_NULL;
  s.header.comment = Z_NULL;
  s.header.hcrc = 0;
  rc = deflateSetHeader(&s.stream, &s.header);
  if (rc != Z_OK) s.Fail(rc);
  s.stream.next_out = s.buffer.get();
  s.stream.avail_out = static_cast<uInt>(kBufferSize);
}

GzipWriter::~GzipWriter() {
  if (state_ && state_->initialised) deflateEnd(&state_->stream);
}

void GzipWriter::Write(const char* data, std::size_t size) {
  State& s = *state_;
  if (s.finished) throw SnapshotFileError("Compressing the snapshot failed: the stream is already finished.");
  while (size != 0) {
    const std::size_t slice = std::min(size, kMaxSlice);
    s.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.stream.avail_in = static_cast<uInt>(slice);
    while (s.stream.avail_in != 0) {
      if (s.stream.avail_out == 0) s.Drain();
      // With input and output space both present deflate always progresses, so anything but
      // Z_OK is a real failure.
      const int rc = deflate(&s.stream, Z_NO_FLUSH);
      if (rc != Z_OK) s.Fail(rc);
    }
    data += slice;
    size -= slice;
  }
}

void GzipWriter::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.stream.next_in = Z_NULL;
  s.stream.avail_in = 0;
  for (;;) {
    if (s.stream.avail_out == 0) s.Drain();
    const int rc = deflate(&s.stream, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) s.Fail(rc);
  }
  s.Drain();
  s.finished = true;
}

// ---------------------------------------------------------------------------------------------
// GzipReader

struct GzipReader::State {
  explicit State(ByteSource& source) : in(source), buffer(new unsigned char[kBufferSize]) {}

  ByteSource& in;
  std::unique_ptr<unsigned char[]> buffer;
  z_stream stream{};
  bool initialised = false;
  bool inputEnded = false;
  bool finished = false;
  bool trailerVerified = false;
  // Inflating with Z_BLOCK stops after the header and after every deflate block, and data_type
  // then says so (128), with 64 once the last block has begun: both together mean the compressed
  // data is complete and only the trailer can follow.
  bool headerRead = false;
  bool dataComplete = false;
  bool cutInsideData = false;

  bool AtBlockBoundary() const noexcept { return (stream.data_type & 128) != 0; }
  void NoteBoundary() noexcept {
    if (!AtBlockBoundary()) return;
    headerRead = true;
    if ((stream.data_type & 64) != 0) dataComplete = true;
  }

  // Reads the next chunk of compressed input; at the end of the source marks the input ended.
  void Refill() {
    const std::size_t n = in.Read(reinterpret_cast<char*>(buffer.get()), kBufferSize);
    stream.next_in = buffer.get();
    stream.avail_in = static_cast<uInt>(n);
    if (n == 0) inputEnded = true;
  }

  [[noreturn]] void Fail(int code) const {
    const std::string where = " (at byte " + std::to_string(stream.total_in) + " of the file)";
    if (code == Z_DATA_ERROR || code == Z_NEED_DICT) {
      const std::string reason = ZlibText(stream, code);
      if (reason == "incorrect data check")
        throw SnapshotFileError("The file is damaged: the CRC-32 in its gzip trailer does not match the text" +
                                where + ".");
      if (reason == "incorrect length check")
        throw SnapshotFileError("The file is damaged: the length in its gzip trailer does not match the text" +
                                where + ".");
      throw SnapshotFileError("The file is damaged: invalid gzip data, " + reason + where + ".");
    }
    throw SnapshotFileError("Decompressing the file failed: " + ZlibText(stream, code) + where + ".");
  }
};

GzipReader::GzipReader(ByteSource& in) : state_(std::make_unique<State>(in)) {
  State& s = *state_;
  // Check the magic bytes ourselves: zlib's own message for plain text ("incorrect header check")
  // says nothing useful to a user who picked the wrong file.
  std::size_t have = 0;
  unsigned char* const buffer = s.buffer.get();
  while (have < 2) {
    const std::size_t n = in.Read(reinterpret_cast<char*>(buffer) + have, kBufferSize - have);
    if (n == 0) break;
    have += n;
  }
  if (have < 2 || buffer[0] != 0x1F || buffer[1] != 0x8B)
    throw SnapshotFileError("The file is not a gzip-compressed snapshot (it does not start with the gzip "
                            "signature 1F 8B).");
  s.stream.next_in = buffer;
  s.stream.avail_in = static_cast<uInt>(have);
  // 31: gzip wrapper only (no zlib or raw deflate), window up to 32 KiB.
  const int rc = inflateInit2(&s.stream, 31);
  if (rc != Z_OK) s.Fail(rc);
  s.initialised = true;
}

GzipReader::~GzipReader() {
  if (state_ && state_->initialised) inflateEnd(&state_->stream);
}

std::size_t GzipReader::Read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  if (s.finished || capacity == 0) return 0;
  const std::size_t room = std::min(capacity, kMaxSlice);
  s.stream.next_out = reinterpret_cast<Bytef*>(buffer);
  s.stream.avail_out = static_cast<uInt>(room);
  for (;;) {
    if (s.stream.avail_in == 0 && !s.inputEnded) s.Refill();
    const int rc = inflate(&s.stream, Z_BLOCK);
    s.NoteBoundary();
    const std::size_t produced = room - s.stream.avail_out;
    switch (rc) {
      case Z_STREAM_END:
        // zlib has checked the CRC-32 and the length by now. Anything after the member is ignored.
        s.finished = true;
        s.trailerVerified = true;
        return produced;
      case Z_OK:
        if (produced != 0) return produced;
        break;  // consumed header or block bits only: go on
      case Z_BUF_ERROR:
        // No progress: out of input, since output space is never zero here. A stop at a block
        // boundary reached with bits that were already read counts as none either; the next call
        // reads the next block's header, so this cannot repeat without end.
        if (s.stream.avail_in != 0) {
          if (s.AtBlockBoundary()) break;
          s.Fail(rc);
        }
        if (s.inputEnded) {
          // The file ends inside the compressed data or the trailer: the text ends here.
          s.finished = true;
          s.cutInsideData = s.headerRead && !s.dataComplete;
          return produced;
        }
        break;
      default:
        s.Fail(rc);
    }
  }
}

bool GzipReader::TrailerVerified() const noexcept { return state_->trailerVerified; }

void GzipReader::ThrowIfCutInsideData() const {
  if (state_->cutInsideData)
    throw SnapshotFileError("The file is damaged: the file ends before the compressed data does (at byte " +
                            std::to_string(state_->stream.total_in) + " of the file).");
}

std::uint64_t GzipReader::CompressedOffset() const noexcept { return state_->stream.total_in; }

}  // namespace zentorra

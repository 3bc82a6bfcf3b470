#include "Models/GzipReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include "Models/SnapshotFileError.h"

namespace zentorra {
namespace {

constexpr std::size_t kInputSize = 65536;
// ISA-L counts in 32 bits; larger output spans are filled in slices.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

// FLG bits of the gzip header.
constexpr unsigned kFlagHeaderCrc = 0x02;
constexpr unsigned kFlagExtra = 0x04;
constexpr unsigned kFlagName = 0x08;
constexpr unsigned kFlagComment = 0x10;
constexpr unsigned kFlagsReserved = 0xE0;

const char* InflateReason(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK: return "an invalid deflate block";
    case ISAL_INVALID_SYMBOL: return "an invalid deflate code";
    case ISAL_INVALID_LOOKBACK: return "a match that reaches back before the start of the text";
    default: return "undecodable deflate data";
  }
}

}  // namespace

// The header is read here, byte by byte (it is short, and a hostile name or comment field costs
// only time); the deflate data and the trailer go to ISA-L's inflater, which is several times
// faster than zlib's on the same data and checks the trailer itself.
struct GzipReader::State {
  explicit State(ByteSource& source)
      : in(source),
        buffer(new unsigned char[kInputSize]),
        // isal_inflate_init sets what the inflater reads; zeroing its 80 KiB first would cost more
        // than inflating a small snapshot.
        inflater(std::make_unique_for_overwrite<inflate_state>()) {}

  ByteSource& in;
  std::unique_ptr<unsigned char[]> buffer;
  std::unique_ptr<inflate_state> inflater;  // about 80 KiB: kept off the stack
  std::uint64_t bufferStart = 0;            // file offset of buffer[0]
  std::size_t bufferFilled = 0;
  bool inputEnded = false;
  bool finished = false;
  // Where the input ended before the text did ("the file ends inside ..."), empty when it did not;
  // and the file offset of that end.
  std::string cut;
  std::uint64_t cutAt = 0;

  // The file offset of the next unread byte.
  std::uint64_t Offset() const noexcept {
    return bufferStart + bufferFilled - inflater->avail_in;
  }

  // Reads the next chunk of compressed input; at the end of the source marks the input ended.
  void Refill() {
    bufferStart += bufferFilled;
    bufferFilled = in.Read(reinterpret_cast<char*>(buffer.get()), kInputSize);
    inflater->next_in = buffer.get();
    inflater->avail_in = static_cast<std::uint32_t>(bufferFilled);
    if (bufferFilled == 0) inputEnded = true;
  }

  // The next input byte, or -1 at the end of the input.
  int NextByte() {
    if (inflater->avail_in == 0 && !inputEnded) Refill();
    if (inflater->avail_in == 0) return -1;
    --inflater->avail_in;
    return *inflater->next_in++;
  }

  [[noreturn]] void Damaged(const std::string& what) const { Damaged(what, Offset()); }
  [[noreturn]] static void Damaged(const std::string& what, std::uint64_t offset) {
    throw SnapshotFileError("The file is damaged: " + what + " (at byte " + std::to_string(offset) + " of the file).");
  }

  void NoteCut(std::string where) {
    finished = true;
    cut = std::move(where);
    cutAt = Offset();
  }

  // After a member's trailer: the inflater starts afresh on the bytes that follow it.
  void NextMember() {
    std::uint8_t* const rest = inflater->next_in;
    const std::uint32_t restSize = inflater->avail_in;
    isal_inflate_reset(inflater.get());
    inflater->next_in = rest;
    inflater->avail_in = restSize;
    inflater->crc_flag = ISAL_GZIP_NO_HDR_VER;
    StartMember();
  }

  // Starts a member at the next input byte: its magic bytes, then its header. The input may end
  // before it (the text ends there) or inside its header (the cut is noted). The first member is
  // checked by the caller, so its absence (and plain text) gets a message of its own.
  void StartMember() {
    const std::uint64_t start = Offset();
    const int first = NextByte();
    if (first < 0) {
      finished = true;
      return;
    }
    const int second = first == 0x1F ? NextByte() : -1;
    if (first != 0x1F || (second >= 0 && second != 0x8B))
      Damaged("the bytes after the end of a gzip member are not another gzip member", start);
    if (second < 0) return NoteCut("the file ends inside a gzip header");
    ReadHeader();
  }

  // Reads the header after the magic bytes; notes the cut when the input ends inside it.
  void ReadHeader() {
    if (const char* field = ReadHeaderFields()) NoteCut(std::string("the file ends inside ") + field);
  }

  // The header after the magic bytes; the part it was reading when the input ended, or null.
  const char* ReadHeaderFields() {
    uLong crc = crc32(0, Z_NULL, 0);
    int byte = 0;
    const auto next = [&] {
      byte = NextByte();
      if (byte < 0) return false;
      const Bytef b = static_cast<Bytef>(byte);
      crc = crc32(crc, &b, 1);
      return true;
    };
    crc = crc32(crc, reinterpret_cast<const Bytef*>("\x1F\x8B"), 2);
    constexpr const char* kFixed = "a gzip header";
    if (!next()) return kFixed;
    if (byte != 8) Damaged("its gzip header names compression method " + std::to_string(byte) + ", not deflate");
    if (!next()) return kFixed;
    const unsigned flags = static_cast<unsigned>(byte);
    if ((flags & kFlagsReserved) != 0) Damaged("its gzip header sets reserved flags");
    for (int i = 0; i < 6; ++i)  // MTIME, XFL, OS: ignored
      if (!next()) return kFixed;
    if (flags & kFlagExtra) {
      constexpr const char* kExtra = "the extra field of a gzip header";
      if (!next()) return kExtra;
      unsigned length = static_cast<unsigned>(byte);
      if (!next()) return kExtra;
      length |= static_cast<unsigned>(byte) << 8;
      for (unsigned i = 0; i < length; ++i)
        if (!next()) return kExtra;
    }
    // A field that never finds its terminating zero byte runs to the end of the file.
    for (const auto& [flag, field] : {std::pair{kFlagName, "the file name field of a gzip header"},
                                      std::pair{kFlagComment, "the comment field of a gzip header"}}) {
      if ((flags & flag) == 0) continue;
      do {
        if (!next()) return field;
      } while (byte != 0);
    }
    if (flags & kFlagHeaderCrc) {
      const unsigned expected = static_cast<unsigned>(crc & 0xFFFF);
      int low = NextByte();
      int high = low < 0 ? -1 : NextByte();
      if (high < 0) return "the header CRC of a gzip header";
      if ((static_cast<unsigned>(low) | (static_cast<unsigned>(high) << 8)) != expected)
        Damaged("the CRC of its gzip header does not match the header");
    }
    return nullptr;
  }
};

GzipReader::GzipReader(ByteSource& in) : state_(std::make_unique<State>(in)) {
  State& s = *state_;
  isal_inflate_init(s.inflater.get());
  // Raw deflate data, then a gzip trailer whose CRC-32 and length ISA-L checks against the text.
  s.inflater->crc_flag = ISAL_GZIP_NO_HDR_VER;
  // Check the magic bytes ourselves: plain text deserves a message that says what is wrong.
  const int first = s.NextByte();
  const int second = first < 0 ? -1 : s.NextByte();
  if (first != 0x1F || second != 0x8B)
    throw SnapshotFileError("The file is not a gzip-compressed snapshot (it does not start with the gzip "
                            "signature 1F 8B).");
  s.ReadHeader();  // a file that ends inside the header is an empty text, and the cut is noted
}

GzipReader::~GzipReader() = default;

std::size_t GzipReader::Read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  if (s.finished || capacity == 0) return 0;
  inflate_state& inflater = *s.inflater;
  const std::size_t room = std::min(capacity, kMaxSlice);
  inflater.next_out = reinterpret_cast<std::uint8_t*>(buffer);
  inflater.avail_out = static_cast<std::uint32_t>(room);
  for (;;) {
    if (inflater.avail_in == 0 && !s.inputEnded) s.Refill();
    const std::uint64_t offsetBefore = s.Offset();
    const int rc = isal_inflate(&inflater);
    const std::size_t produced = room - inflater.avail_out;
    if (rc == ISAL_INCORRECT_CHECKSUM)
      s.Damaged("the CRC-32 or the length in its gzip trailer does not match the text");
    if (rc != ISAL_DECOMP_OK) s.Damaged("invalid gzip data, " + std::string(InflateReason(rc)));
    if (inflater.block_state == ISAL_BLOCK_FINISH) {
      // The trailer matched. The text goes on in the next member, if one follows; a member's end
      // is no end of the text, so a member with no text returns nothing only at the very end.
      s.NextMember();
      if (produced != 0 || s.finished) return produced;
      continue;
    }
    if (produced != 0) return produced;
    if (s.inputEnded && inflater.avail_in == 0) {
      // The file ends inside the compressed data or the trailer: the text ends here. The data is
      // complete once the final block has ended, when only the trailer is still awaited.
      const auto state = inflater.block_state;
      if (state != ISAL_BLOCK_INPUT_DONE && state != ISAL_CHECKSUM_CHECK && state != ISAL_BLOCK_FINISH)
        s.NoteCut("the file ends before the compressed data does");
      s.finished = true;
      return 0;
    }
    // Neither input taken nor output made while both were there: never loop on it.
    if (inflater.avail_in != 0 && s.Offset() == offsetBefore) s.Damaged("undecodable deflate data");
  }
}

void GzipReader::ThrowIfCut() const {
  const State& s = *state_;
  if (!s.cut.empty()) State::Damaged(s.cut, s.cutAt);
}

}  // namespace zentorra

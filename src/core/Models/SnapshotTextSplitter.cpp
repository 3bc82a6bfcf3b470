#include "Models/SnapshotTextSplitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Models/AclJsonContext.h"
#include "Models/AclJsonMembers.h"

namespace zentorra {
namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::string_view kChildren = JsonMemberName(JsonMember::Children);

bool EndsStringScan(char c) noexcept { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// The first '"', '\\' or control character in [p, end), or end. Most of a snapshot text is inside
// strings.
const char* FindStringStop(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    const int hits = _mm_movemask_epi8(stops);
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  while (p != end && !EndsStringScan(*p)) ++p;
  return p;
}

}  // namespace

SnapshotTextSplitter::SnapshotTextSplitter(ByteSource& source, std::size_t runBytes, RunHandler onRun)
    : source_(source),
      runBytes_(runBytes),
      minArrayEndRun_(std::max<std::size_t>(runBytes / 4, 1)),
      onRun_(std::move(onRun)) {
  frames_.reserve(AclJsonContext::kMaxNesting);
}

std::size_t SnapshotTextSplitter::Read(char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  while (outTaken_ == out_.size()) {
    out_.clear();
    outTaken_ = 0;
    if (sourceEnded_) {
      if (sourceFailure_) std::rethrow_exception(std::exchange(sourceFailure_, nullptr));
      return 0;
    }
    Advance();
  }
  const std::size_t n = std::min(capacity, out_.size() - outTaken_);
  std::memcpy(buffer, out_.data() + outTaken_, n);
  outTaken_ += n;
  return n;
}

std::size_t SnapshotTextSplitter::TextOffset(std::size_t readOffset) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), readOffset,
                                      [](std::size_t offset, const Segment& s) { return offset < s.readOffset; });
  const Segment& segment = *std::prev(after);  // the first segment starts at 0
  return segment.textOffset + (readOffset - segment.readOffset);
}

std::optional<std::size_t> SnapshotTextSplitter::RunAt(std::size_t readOffset) const {
  const auto found = std::lower_bound(placeholders_.begin(), placeholders_.end(), readOffset,
                                      [](const Placeholder& p, std::size_t offset) { return p.readOffset < offset; });
  if (found == placeholders_.end() || found->readOffset != readOffset) return std::nullopt;
  return found->run;
}

std::string_view SnapshotTextSplitter::Held(std::size_t from, std::size_t to) const {
  return std::string_view(held_.get() + (from - heldOffset_), to - from);
}

void SnapshotTextSplitter::Advance() {
  // What has gone out is no longer needed; what is left is at most about two runs and a block.
  const std::size_t gone = flushed_ - heldOffset_;
  if (gone != 0) std::memmove(held_.get(), held_.get() + gone, heldSize_ - gone);
  heldSize_ -= gone;
  heldOffset_ = flushed_;
  if (heldCapacity_ - heldSize_ < kBlockSize) {
    const std::size_t capacity = std::max(2 * heldCapacity_, heldSize_ + kBlockSize);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (heldSize_ != 0) std::memcpy(larger.get(), held_.get(), heldSize_);
    held_ = std::move(larger);
    heldCapacity_ = capacity;
  }

  std::size_t n = 0;
  try {
    n = source_.Read(held_.get() + heldSize_, kBlockSize);
  } catch (...) {
    // Whatever is held goes to the parser before the failure: a fault in it comes first.
    sourceFailure_ = std::current_exception();
  }
  heldSize_ += n;
  const std::size_t heldEnd = heldOffset_ + heldSize_;
  if (n == 0) {
    sourceEnded_ = true;
    FlushTo(heldEnd);
    return;
  }
  if (!gaveUp_) Scan();
  if (gaveUp_) {
    scanned_ = heldEnd;
    FlushTo(heldEnd);
    return;
  }
  OpenLargeElements();
  FlushTo(FirstUndecided());
}

void SnapshotTextSplitter::Scan() {
  const char* const data = held_.get();
  const char* const end = data + heldSize_;
  const char* p = data + (scanned_ - heldOffset_);
  while (p != end && !gaveUp_) {
    if (inString_) {
      if (escapePending_) {
        escapePending_ = false;
        ++p;
        continue;
      }
      p = FindStringStop(p, end);
      if (p == end) break;
      if (static_cast<unsigned char>(*p) < 0x20) {
        // Not allowed raw in a string, and RapidJSON's vector scan of strings in memory misses
        // 0x1A to 0x1F: the rest goes to the parser that reads byte by byte, which rejects it.
        GiveUp();
        break;
      }
      if (*p == '\\') {
        nameEscaped_ = nameEscaped_ || inName_;
        if (end - p >= 2) {
          p += 2;
        } else {
          escapePending_ = true;
          p = end;
        }
        continue;
      }
      inString_ = false;
      if (inName_) {
        inName_ = false;
        const std::size_t nameEnd = heldOffset_ + static_cast<std::size_t>(p - data);
        // A name spelled with escapes, or one whose start has already gone out (it straddled two
        // blocks), is never taken for "Children": its array is then read with the rest.
        Frame& object = frames_.back();
        object.expectName = false;
        object.childrenNext = !nameEscaped_ && nameStart_ >= heldOffset_ && Held(nameStart_, nameEnd) == kChildren;
      }
      ++p;
      continue;
    }
    const std::size_t offset = heldOffset_ + static_cast<std::size_t>(p - data);
    switch (*p) {
      case '"':
        inString_ = true;
        inName_ = !frames_.empty() && frames_.back().expectName;
        nameEscaped_ = false;
        nameStart_ = offset + 1;
        break;
      case '{': OpenBracket(offset, true); break;
      case '[': OpenBracket(offset, false); break;
      case '}': CloseBracket(offset, true); break;
      case ']': CloseBracket(offset, false); break;
      case ',':
        if (!frames_.empty()) {
          Frame& top = frames_.back();
          top.expectName = top.kind == Kind::Node || top.kind == Kind::Object;
          top.childrenNext = false;
        }
        break;
      default: break;
    }
    ++p;
  }
  scanned_ = heldOffset_ + static_cast<std::size_t>(p - data);
}

void SnapshotTextSplitter::OpenBracket(std::size_t offset, bool object) {
  if (frames_.size() == static_cast<std::size_t>(AclJsonContext::kMaxNesting)) return GiveUp();
  Kind kind;
  bool open;
  if (frames_.empty()) {
    if (rootSeen_) return GiveUp();
    rootSeen_ = true;
    kind = object ? Kind::Node : Kind::Array;
    open = true;
  } else {
    Frame& parent = frames_.back();
    if (object)
      kind = parent.kind == Kind::Children ? Kind::Node : Kind::Object;
    else
      kind = parent.kind == Kind::Node && parent.childrenNext ? Kind::Children : Kind::Array;
    parent.childrenNext = false;
    parent.expectName = false;
    open = parent.open && parent.kind != Kind::Children;
    if (parent.kind == Kind::Children && parent.runStart == kNone) parent.runStart = offset;
  }
  frames_.push_back(Frame{kind, open, object, false, offset, kNone, kNone});
  if (open) ++openCount_;
}

void SnapshotTextSplitter::CloseBracket(std::size_t offset, bool object) {
  if (frames_.empty()) return GiveUp();
  const Frame done = frames_.back();
  const bool doneIsObject = done.kind == Kind::Node || done.kind == Kind::Object;
  if (doneIsObject != object) return GiveUp();
  frames_.pop_back();
  if (done.open) --openCount_;
  const int depth = static_cast<int>(frames_.size());  // of the frame now on top

  // The last elements of an open array go out as a run when they are worth a thread; else they
  // are yielded with the rest.
  if (done.kind == Kind::Children && done.open && done.runEnd != kNone && done.runEnd - done.runStart >= minArrayEndRun_)
    EmitRun(done.runStart, done.runEnd, depth + 1);

  if (frames_.empty()) return;
  Frame& parent = frames_.back();
  if (parent.kind != Kind::Children) return;
  if (done.open) {
    // An element that was opened up: what came before it has gone out already.
    parent.runStart = parent.runEnd = kNone;
    return;
  }
  parent.runEnd = offset + 1;
  if (parent.open && parent.runEnd - parent.runStart >= runBytes_) {
    EmitRun(parent.runStart, parent.runEnd, depth);
    parent.runStart = parent.runEnd = kNone;
  }
}

void SnapshotTextSplitter::OpenLargeElements() {
  // frames_[openCount_], when it exists, is the element in progress of the open "Children" array
  // frames_[openCount_ - 1]. Too large to be part of a run, it is opened up, and so is everything
  // inside it down to the next "Children" array, whose complete elements then form the run.
  while (openCount_ < frames_.size() && scanned_ - frames_[openCount_].start > runBytes_) {
    Frame& array = frames_[openCount_ - 1];
    if (array.runEnd != kNone) EmitRun(array.runStart, array.runEnd, static_cast<int>(openCount_));
    array.runStart = array.runEnd = kNone;
    std::size_t i = openCount_;
    do {
      frames_[i].open = true;
      ++i;
    } while (i < frames_.size() && frames_[i - 1].kind != Kind::Children);
    openCount_ = i;

    Frame& top = frames_[openCount_ - 1];
    if (top.kind == Kind::Children && top.runEnd != kNone && top.runEnd - top.runStart >= runBytes_) {
      EmitRun(top.runStart, top.runEnd, static_cast<int>(openCount_));
      top.runEnd = kNone;
      top.runStart = openCount_ < frames_.size() ? frames_[openCount_].start : kNone;
    }
  }

  // Complete elements followed by a long stretch that is no element (blanks, or bytes that the parser
  // will refuse) are not held for what may follow: held memory stays bounded whatever the text.
  if (openCount_ != 0 && openCount_ == frames_.size()) {
    Frame& top = frames_[openCount_ - 1];
    if (top.kind == Kind::Children && top.runEnd != kNone && scanned_ - top.runEnd > runBytes_) {
      if (top.runEnd - top.runStart >= minArrayEndRun_) EmitRun(top.runStart, top.runEnd, static_cast<int>(openCount_));
      top.runStart = top.runEnd = kNone;
    }
  }
}

std::size_t SnapshotTextSplitter::FirstUndecided() const {
  if (openCount_ != 0) {
    const Frame& top = frames_[openCount_ - 1];
    if (top.kind == Kind::Children && top.runStart != kNone) return top.runStart;
  }
  return scanned_;
}

void SnapshotTextSplitter::EmitRun(std::size_t start, std::size_t end, int arrayDepth) {
  FlushTo(start);
  const std::size_t index = runCount_++;
  onRun_(Run{start, arrayDepth, Held(start, end)});
  // "{" continues the text where the run begins; "}" stands for the run's last byte.
  placeholders_.push_back(Placeholder{outTotal_, index});
  segments_.push_back(Segment{outTotal_ + 1, end - 1});
  out_ += "{}";
  outTotal_ += 2;
  flushed_ = end;
}

void SnapshotTextSplitter::FlushTo(std::size_t textOffset) {
  if (textOffset <= flushed_) return;
  out_.append(Held(flushed_, textOffset));
  outTotal_ += textOffset - flushed_;
  flushed_ = textOffset;
}

void SnapshotTextSplitter::GiveUp() { gaveUp_ = true; }

}  // namespace zentorra

#pragma once
// Cutting a snapshot text into parts that can be read side by side.
//
// Nearly all of a large snapshot text is node objects that stand whole as elements of "Children"
// arrays. The splitter reads the text ahead of the parser, following only strings and brackets,
// and hands each run of such elements, of about `runBytes` bytes, to a callback as it completes
// (to be read on another thread). Read yields the rest of the text, in order, with "{}" in each
// run's place, so one parser sees the whole shape of the tree and where every run belongs.
//
// Nothing is validated here. A run is only ever the bytes between the first byte of one element
// and the last byte of a later element of the same array, as the text's own strings and brackets
// delimit them, so reading a run apart meets the same first fault, at the same byte, as reading
// the text whole. Once the brackets do not match, a second value follows the first, the nesting
// passes the reader's limit, or the source fails, everything from there on (and everything held)
// is yielded as it stands, the failure last.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ByteStream.h"

namespace zentorra {

class SnapshotTextSplitter final : public ByteSource {
 public:
  // Runs are handed on in text order.
  struct Run {
    std::size_t TextOffset;  // offset in the text of the run's first byte
    int ArrayDepth;          // containers open around the run, its array included (the root object is 1)
    std::string_view Text;   // first byte of its first element to last byte of its last; valid during the call
  };
  using RunHandler = std::function<void(const Run&)>;

  // Reads `source` in blocks as Read needs more. A run is handed on once it reaches `runBytes`,
  // or when its array ends with at least a quarter of that; an element larger than `runBytes` is
  // opened up and its own children form runs. `runBytes` must not be 0.
  SnapshotTextSplitter(ByteSource& source, std::size_t runBytes, RunHandler onRun);

  // The text with every run replaced by "{}". A failure of the source is thrown once every byte read
  // before it has been yielded.
  std::size_t Read(char* buffer, std::size_t capacity) override;

  // The offset in the text of the byte at `readOffset` of what Read yielded (or of the end).
  std::size_t TextOffset(std::size_t readOffset) const;

  // The index of the run whose "{}" begins at `readOffset` of what Read yielded, if one does.
  std::optional<std::size_t> RunAt(std::size_t readOffset) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  enum class Kind : std::uint8_t { Node, Object, Children, Array };
  struct Frame {
    Kind kind;
    bool open;              // yielded as it stands, not part of an element that may yet become a run
    bool expectName;        // objects: the next string is a member name
    bool childrenNext;      // node objects: the member name just read is "Children"
    std::size_t start;      // text offset of the bracket
    std::size_t runStart;   // "Children" arrays: first byte of the elements not yet handed on
    std::size_t runEnd;     // "Children" arrays: one past the last complete element among them
  };

  void Advance();
  void Scan();
  void OpenBracket(std::size_t offset, bool object);
  void CloseBracket(std::size_t offset, bool object);
  void OpenLargeElements();
  void EmitRun(std::size_t start, std::size_t end, int arrayDepth);
  void FlushTo(std::size_t textOffset);
  void GiveUp();
  std::size_t FirstUndecided() const;
  std::string_view Held(std::size_t from, std::size_t to) const;

  ByteSource& source_;
  const std::size_t runBytes_;
  const std::size_t minArrayEndRun_;
  RunHandler onRun_;

  // Text read but not yet yielded or handed on: bytes [heldOffset_, heldOffset_ + heldSize_).
  std::unique_ptr<char[]> held_;
  std::size_t heldSize_ = 0;
  std::size_t heldCapacity_ = 0;
  std::size_t heldOffset_ = 0;
  std::size_t scanned_ = 0;  // text offset of the next byte to scan
  std::size_t flushed_ = 0;  // text before this offset has been yielded or handed on
  bool sourceEnded_ = false;
  std::exception_ptr sourceFailure_;  // thrown by Read once what came before it is yielded

  // Scanner state.
  std::vector<Frame> frames_;
  std::size_t openCount_ = 0;  // frames_[0, openCount_) are open
  bool inString_ = false;
  bool inName_ = false;
  bool escapePending_ = false;  // a backslash ended the last block inside a string
  bool nameEscaped_ = false;    // the member name being read has an escape
  std::size_t nameStart_ = 0;   // text offset of the first byte inside the member name being read
  bool rootSeen_ = false;
  bool gaveUp_ = false;
  std::size_t runCount_ = 0;

  // What Read yields, and how its offsets map to the text's.
  std::string out_;
  std::size_t outTaken_ = 0;
  std::size_t outTotal_ = 0;  // bytes added to out_ so far, over the whole text
  struct Segment {
    std::size_t readOffset;
    std::size_t textOffset;
  };
  std::vector<Segment> segments_{Segment{0, 0}};
  std::size_t nextTextOffset_ = 0;  // the text offset that the next yielded byte continues from
  struct Placeholder {
    std::size_t readOffset;
    std::size_t run;
  };
  std::vector<Placeholder> placeholders_;
};

}  // namespace zentorra

// Reading the snapshot text: whole on the calling thread, or in runs of node objects on the pool
// with the rest of the text on the calling thread. The records come from SnapshotHandler.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "Models/SnapshotHandler.h"  // first: it configures RapidJSON before any RapidJSON header
#include <rapidjson/error/en.h>

#include "Helpers/BoundedJobQueue.h"
#include "Models/AclJsonContext.h"
#include "Models/AclJsonReader.h"
#include "Models/SnapshotFileError.h"
#include "Models/SnapshotTextScan.h"
#include "Models/SnapshotTextSplitter.h"
#include "Models/TreeMemoryBudget.h"

namespace zentorra {

namespace {

// Strict RFC 8259 (no comments, no trailing commas, no NaN); the handler rejects ill-formed UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags;

// The RapidJSON input stream over a ByteSource: a 64 KiB window with a '\0' after the end.
//
// RapidJSON takes '\0' for the end of the text, so the stream also knows where the real end is: a
// NUL byte inside the text must not pass for it. A failure of the source (a damaged gzip member,
// a read error) is kept and the stream reports the end; the caller rethrows the kept failure,
// which then wins over whatever the parser made of the cut-off text.
class TextStream {
 public:
  using Ch = char;
  static constexpr std::size_t kBufferSize = 65536;

  explicit TextStream(ByteSource& source) : source_(source), buffer_(new char[kBufferSize + 1]) {
    // Gather at least three bytes so that a byte-order mark split across reads is still seen.
    std::size_t have = 0;
    while (have < 3) {
      const std::size_t n = source_.Read(buffer_.get() + have, kBufferSize - have);
      if (n == 0) break;
      have += n;
    }
    current_ = buffer_.get();
    end_ = current_ + have;
    *end_ = '\0';
    if (have == 0) {
      eof_ = true;
      return;
    }
    if (have >= 3 && std::memcmp(current_, "\xEF\xBB\xBF", 3) == 0) {
      current_ += 3;
      if (current_ == end_) Refill();
    }
  }

  Ch Peek() const { return *current_; }
  Ch Take() {
    const Ch c = *current_;
    if (current_ != end_ && ++current_ == end_) Refill();
    return c;
  }
  std::size_t Tell() const { return consumed_ + static_cast<std::size_t>(current_ - buffer_.get()); }

  // Only used by in-place parsing, which this stream does not support.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  // True when every byte of the text has been taken.
  bool AtEnd() const { return eof_ && current_ == end_; }
  const std::exception_ptr& Failure() const { return failure_; }

 private:
  void Refill() {
    if (eof_) return;
    consumed_ += static_cast<std::size_t>(end_ - buffer_.get());
    std::size_t n = 0;
    try {
      n = source_.Read(buffer_.get(), kBufferSize);
    } catch (...) {
      failure_ = std::current_exception();
      n = 0;
    }
    current_ = buffer_.get();
    end_ = current_ + n;
    *end_ = '\0';
    if (n == 0) eof_ = true;
  }

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  char* current_ = nullptr;  // next byte; equals end_ only at the end of the text
  char* end_ = nullptr;      // one past the last byte read; always holds '\0'
  std::size_t consumed_ = 0;  // bytes of earlier windows
  bool eof_ = false;
  std::exception_ptr failure_;
};

}  // namespace
}  // namespace zentorra

// RapidJSON gathers every string whole before it hands it on, so a value of gigabytes that the
// handler throws away would take as much memory. For the whole text, a string that the handler
// does not keep whole passes through a SkippedString instead; the rest is what RapidJSON's own
// ParseString does without in-place parsing. (A run holds no string longer than the run.)
template <>
template <>
void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::ParseString<
    zentorra::kParseFlags, zentorra::TextStream, zentorra::SnapshotHandler<zentorra::TextStream>>(
    zentorra::TextStream& s, zentorra::SnapshotHandler<zentorra::TextStream>& handler, bool isKey) {
  s.Take();  // the opening quotation mark
  bool success = false;
  const std::size_t wanted = handler.BytesWantedOfNextString(isKey);
  if (wanted == zentorra::kWholeString) {
    StackStream<char> stackStream(stack_);
    ParseStringToStream<zentorra::kParseFlags, UTF8<>, UTF8<>>(s, stackStream);
    RAPIDJSON_PARSE_ERROR_EARLY_RETURN_VOID;
    const SizeType length = static_cast<SizeType>(stackStream.Length()) - 1;
    const char* const str = stackStream.Pop();
    success = isKey ? handler.Key(str, length, true) : handler.String(str, length, true);
  } else {
    zentorra::SkippedString skipped(wanted);
    ParseStringToStream<zentorra::kParseFlags, UTF8<>, UTF8<>>(s, skipped);
    RAPIDJSON_PARSE_ERROR_EARLY_RETURN_VOID;
    success = handler.SkippedText(skipped, isKey);
  }
  if (RAPIDJSON_UNLIKELY(!success)) RAPIDJSON_PARSE_ERROR(kParseErrorTermination, s.Tell());
}

namespace zentorra {
namespace {

// A rejection of the text: the reason and the byte where it was found.
struct TextFault {
  std::size_t Offset = 0;
  std::string Reason;
  // A string that is not valid UTF-8: Offset is where the string ends, which orders the faults of
  // the runs and the rest; the message names the text's first ill-formed byte, which lies in it.
  bool InvalidUtf8 = false;
};

[[noreturn]] void ThrowTextFault(const TextFault& fault, const SnapshotTextScan& scan) {
  std::size_t offset = fault.Offset;
  if (fault.InvalidUtf8) offset = std::min(offset, scan.FirstInvalidUtf8().value_or(offset));
  throw SnapshotFileError("The snapshot text is invalid at byte " + std::to_string(offset) + ": " + fault.Reason);
}


// Parses `stream` into `handler`; the offset of a fault is the stream's own.
template <typename Stream>
std::optional<TextFault> Parse(Stream& stream, SnapshotHandler<Stream>& handler) {
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
  if (!result.IsError()) return std::nullopt;
  // A rejection by the handler stands where the stream stopped. (During the handler's call a copy of
  // the stream may be further on: RapidJSON reads strings and numbers from a local copy of a
  // memory stream and writes it back after the call, and it reads nothing more once refused.)
  if (result.Code() == rapidjson::kParseErrorTermination)
    return TextFault{stream.Tell(), handler.Failure(), handler.FailedOnEncoding()};
  return TextFault{result.Offset(), rapidjson::GetParseError_En(result.Code())};
}

// Parses a whole text from `stream`. Returns the fault (at the stream's offset), if any; a failure
// of the source below is left in the stream.
std::optional<TextFault> ParseText(TextStream& stream, SnapshotHandler<TextStream>& handler) {
  std::optional<TextFault> fault = Parse(stream, handler);
  // RapidJSON stops at a '\0' byte as if the text ended there; only whitespace may follow the value.
  if (!fault && !stream.AtEnd())
    fault = TextFault{stream.Tell(), rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular)};
  return fault;
}

// Buffers for the texts of runs, used again from run to run: a fresh buffer of that size comes from
// the system each time and costs a page fault per page on first use; a used one does not.
class RunBuffers {
 public:
  struct Buffer {
    std::unique_ptr<char[]> Data;
    std::size_t Capacity = 0;
  };

  explicit RunBuffers(std::size_t runBytes) : usualSize_(runBytes + runBytes / 4) {}

  Buffer Take(std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        Buffer buffer = std::move(free_.back());
        free_.pop_back();
        if (buffer.Capacity >= size) return buffer;
      }
    }
    const std::size_t capacity = std::max(size, usualSize_);
    return Buffer{std::make_unique_for_overwrite<char[]>(capacity), capacity};
  }

  void Give(Buffer buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  const std::size_t usualSize_;
  std::mutex mutex_;
  std::vector<Buffer> free_;  // never more than the runs in hand at once
};

// One run of node objects, parsed apart on a pool thread. The run is read as the text
// {"Children":[ RUN ]} from one buffer in memory, where RapidJSON reads fastest.
class RunReading {
 public:
  static constexpr std::string_view kPrefix = R"({"Children":[)";
  static constexpr std::string_view kSuffix = "]}";
  // RapidJSON's vector loads read whole aligned 16-byte blocks, up to 15 bytes past the '\0'.
  static constexpr std::size_t kPadding = 16;

  RunReading(const SnapshotTextSplitter::Run& run, RunBuffers& buffers, TreeMemoryBudget& budget)
      : textOffset_(run.TextOffset),
        textSize_(run.Text.size()),
        arrayDepth_(run.ArrayDepth),
        buffers_(buffers),
        budget_(budget) {
    const std::size_t size = kPrefix.size() + run.Text.size() + kSuffix.size();
    text_ = buffers_.Take(size + kPadding);
    char* out = text_.Data.get();
    std::memcpy(out, kPrefix.data(), kPrefix.size());
    std::memcpy(out + kPrefix.size(), run.Text.data(), run.Text.size());
    std::memcpy(out + kPrefix.size() + run.Text.size(), kSuffix.data(), kSuffix.size());
    std::memset(out + size, 0, kPadding);
  }

  // Runs on a pool thread; never throws.
  void Parse() noexcept {
    try {
      // A run queued after the tree outgrew its budget is not read at all.
      budget_.ThrowIfExceeded();
      rapidjson::StringStream stream(text_.Data.get());
      SnapshotHandler<rapidjson::StringStream> handler(stream, arrayDepth_ - 2, nullptr, budget_);
      std::optional<TextFault> fault = zentorra::Parse(stream, handler);
      if (fault) {
        // The wrapper is well formed, so a fault lies within the run's own bytes.
        const std::size_t local = std::clamp(fault->Offset, kPrefix.size(), kPrefix.size() + textSize_) - kPrefix.size();
        fault->Offset = textOffset_ + local;
        fault_ = std::move(fault);
      } else {
        handler.ReportMemory();
        nodes_ = std::move(handler.TakeRoot()->Children);
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
    try {
      buffers_.Give(std::move(text_));
    } catch (...) {
      // No room to keep the buffer for the next run: it is freed instead.
    }
    done_.store(true, std::memory_order_release);
  }

  bool Done() const noexcept { return done_.load(std::memory_order_acquire); }

  const std::vector<std::unique_ptr<AclNode>>& Nodes() const { return nodes_; }
  std::size_t TextOffset() const { return textOffset_; }
  const std::optional<TextFault>& Fault() const { return fault_; }
  const std::exception_ptr& Failure() const { return failure_; }
  std::vector<std::unique_ptr<AclNode>> TakeNodes() { return std::move(nodes_); }

 private:
  std::size_t textOffset_;
  std::size_t textSize_;
  int arrayDepth_;
  RunBuffers& buffers_;
  TreeMemoryBudget& budget_;
  RunBuffers::Buffer text_;
  std::vector<std::unique_ptr<AclNode>> nodes_;
  std::optional<TextFault> fault_;
  std::exception_ptr failure_;  // not the text's fault (the memory or its budget ran out)
  std::atomic<bool> done_{false};
};

// The runs of one text: read on the pool as the splitter hands them on, and put in place as soon
// as the child list that they belong to has ended and they have been read, so that the memory of
// each run's own node list is freed while the load goes on (and used again by the runs after it).
class RunAssembly {
 public:
  RunAssembly(std::size_t runBytes, TreeMemoryBudget& budget)
      : budget_(budget),
        buffers_(runBytes),
        // Enough runs in hand to keep every pool thread busy, few enough that memory stays flat.
        jobs_(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()) + 1) {}

  // Called back by the splitter, on the reading thread. Once a run has found the tree past its
  // budget, the failure stops the splitter too, so the rest of the text is not even inflated.
  void Add(const SnapshotTextSplitter::Run& run) {
    budget_.ThrowIfExceeded();
    RunReading* reading = runs_.emplace_back(std::make_unique<RunReading>(run, buffers_, budget_)).get();
    jobs_.Add([reading] { reading->Parse(); });
  }

  // Notes nodes whose lists with stand-ins have ended, then fills those whose runs have been read,
  // in the order noted.
  void PlaceReady(const std::vector<AclNode*>& parents) {
    waiting_.insert(waiting_.end(), parents.begin(), parents.end());
    while (!waiting_.empty() && RunsRead(*waiting_.front())) {
      Place(*waiting_.front());
      waiting_.pop_front();
    }
  }

  void WaitForAll() { jobs_.Wait(); }

  // After WaitForAll.
  void PlaceAll(const std::vector<AclNode*>& parents) {
    waiting_.insert(waiting_.end(), parents.begin(), parents.end());
    for (AclNode* parent : waiting_) Place(*parent);
    waiting_.clear();
  }

  // After WaitForAll: the first run in text order that the text's rules rejected or that failed
  // for another reason (the memory or its budget ran out), if any.
  const RunReading* FirstTrouble() const {
    for (const auto& run : runs_)
      if (run->Fault() || run->Failure()) return run.get();
    return nullptr;
  }

 private:
  // A stand-in's index comes from the splitter, which made exactly these runs.
  RunReading& RunOf(const AclNode& standIn) { return *runs_[static_cast<std::size_t>(standIn.Size)]; }

  bool RunsRead(const AclNode& parent) {
    for (const auto& child : parent.Children)
      if (IsStandIn(*child) && !RunOf(*child).Done()) return false;
    return true;
  }

  void Place(AclNode& parent) {
    std::size_t count = 0;
    bool hasStandIn = false;
    for (const auto& child : parent.Children) {
      const bool standIn = IsStandIn(*child);
      hasStandIn = hasStandIn || standIn;
      count += standIn ? RunOf(*child).Nodes().size() : 1;
    }
    if (!hasStandIn) return;  // done already (a node noted twice)
    // The runs' own lists are freed only as they are moved over, so this list comes on top.
    budget_.Add(HeapBlockBytes(count * sizeof(std::unique_ptr<AclNode>)), 0);
    std::vector<std::unique_ptr<AclNode>> children;
    children.reserve(count);
    for (auto& child : parent.Children) {
      if (!IsStandIn(*child)) {
        children.push_back(std::move(child));
        continue;
      }
      for (auto& node : RunOf(*child).TakeNodes()) children.push_back(std::move(node));
    }
    parent.Children = std::move(children);
  }

  TreeMemoryBudget& budget_;
  // Declared before the queue, whose destructor waits for the jobs that use them.
  RunBuffers buffers_;
  std::vector<std::unique_ptr<RunReading>> runs_;
  BoundedJobQueue jobs_;
  std::deque<AclNode*> waiting_;
};

AclNodePtr ToSnapshot(std::unique_ptr<AclNode> root) { return root ? AclNodePtr(std::move(root)) : AclNodePtr(); }

AclNodePtr ReadWhole(SnapshotTextScan& text, TreeMemoryBudget& budget) {
  TextStream stream(text);
  SnapshotHandler<TextStream> handler(stream, 0, nullptr, budget);
  const std::optional<TextFault> fault = ParseText(stream, handler);
  // A failure below the text (damaged gzip data, an unreadable file) is the real reason even when
  // the parser saw only a text that ended early.
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (fault) ThrowTextFault(*fault, text);
  return ToSnapshot(handler.TakeRoot());
}

AclNodePtr ReadInRuns(SnapshotTextScan& text, std::size_t runBytes, TreeMemoryBudget& budget) {
  RunAssembly runs(runBytes, budget);
  // The stream's first read comes before the handler exists (and so before any list it notes).
  SnapshotHandler<TextStream>* handler = nullptr;
  SnapshotTextSplitter splitter(text, runBytes, [&](const SnapshotTextSplitter::Run& run) {
    runs.Add(run);
    // Called between two handler calls: every noted list has ended and nothing else touches it.
    if (handler != nullptr) runs.PlaceReady(handler->TakeStandInParents());
  });
  TextStream stream(splitter);
  SnapshotHandler<TextStream> rest(stream, 0, &splitter, budget);
  handler = &rest;
  std::optional<TextFault> fault = ParseText(stream, rest);
  runs.WaitForAll();

  // The first trouble in text order is what reading the text whole would have met. Every run before
  // the point where the rest of the text stopped has been read; a failure of the source comes after
  // every run.
  if (fault) fault->Offset = splitter.TextOffset(fault->Offset);
  if (const RunReading* run = runs.FirstTrouble()) {
    const std::size_t at = run->Fault() ? run->Fault()->Offset : run->TextOffset();
    if (stream.Failure() || !fault || at < fault->Offset) {
      if (run->Failure()) std::rethrow_exception(run->Failure());
      ThrowTextFault(*run->Fault(), text);
    }
  }
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (fault) ThrowTextFault(*fault, text);

  std::unique_ptr<AclNode> root = rest.TakeRoot();
  runs.PlaceAll(rest.TakeStandInParents());
  return ToSnapshot(std::move(root));
}

}  // namespace

AclNodePtr ReadSnapshotText(ByteSource& text, std::size_t runBytes) {
  TreeMemoryBudget budget;
  SnapshotTextScan scanned(text);
  return runBytes == 0 ? ReadWhole(scanned, budget) : ReadInRuns(scanned, runBytes, budget);
}

AclNodePtr AclJsonContext::Read(ByteSource& text) const { return ReadSnapshotText(text, kSnapshotRunBytes); }

}  // namespace zentorra

// Reading the snapshot text: any RFC 8259 text of the snapshot's shape, straight into the records.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

// RapidJSON scans strings and whitespace sixteen bytes at a time when it reads from memory (the runs
// below); SSE2 is part of every x86-64 processor.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
// Strings longer than 4 GiB must not wrap RapidJSON's default 32-bit length type: a hostile file
// could otherwise hand the handler a silently shortened text.
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
typedef ::std::size_t SizeType;
}
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "Helpers/BoundedJobQueue.h"
#include "Helpers/Utf8.h"
#include "Models/AclJsonContext.h"
#include "Models/AclJsonMembers.h"
#include "Models/AclJsonReader.h"
#include "Models/SnapshotFileError.h"
#include "Models/SnapshotTextSplitter.h"
#include "Models/TreeMemoryBudget.h"

namespace zentorra {

namespace {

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

// The reader's two states of the member slot besides the named members: no member name read yet,
// and a name that the tables do not hold (its value is skipped).
constexpr JsonMember kNoMember = static_cast<JsonMember>(kJsonMemberCount);
constexpr JsonMember kUnknownMember = static_cast<JsonMember>(kJsonMemberCount + 1);

std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint32_t Load4(const char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Equal bytes, for 3 to 16 of them: two overlapping fixed-size loads per side instead of a call to
// memcmp, since every member name of every object of a large file comes through here.
bool SameShortBytes(const char* a, const char* b, std::size_t n) noexcept {
  if (n >= 8) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
  if (n >= 4) return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
  return std::memcmp(a, b, n) == 0;
}

// Matched exactly, case-sensitively, after escapes are resolved, against the names of one object.
JsonMember MemberOf(bool ruleObject, const char* s, std::size_t n) {
  const std::size_t first = static_cast<std::size_t>(ruleObject ? kFirstRuleMember : kFirstNodeMember);
  const std::size_t last = ruleObject ? kJsonMemberCount : static_cast<std::size_t>(kFirstRuleMember);
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view name = kJsonMemberNames[i];
    if (name.size() == n && SameShortBytes(s, name.data(), n)) return static_cast<JsonMember>(i);
  }
  return kUnknownMember;
}

const char* ExpectedValue(JsonMember member) {
  switch (member) {
    case JsonMember::IsDirectory: return "true or false";
    case JsonMember::Size: return "an integer within the signed 64-bit range, without fraction or exponent";
    case JsonMember::FileCount:
    case JsonMember::DirectoryCount: return "an integer within the signed 32-bit range, without fraction or exponent";
    case JsonMember::Rules: return "an array of rule objects, or null";
    case JsonMember::Children: return "an array of node objects, or null";
    default: return "a string or null";
  }
}

bool IsAscii(const char* s, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (Load8(s + i) & 0x8080808080808080u) return false;
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The bytes ED A0..BF start the UTF-8 form of a surrogate. RapidJSON rejects a lone high surrogate
// escape but decodes a lone low one (\uDC00 to \uDFFF) into exactly such bytes, so they mean that
// escape, or the same bytes written raw.
bool HasSurrogate(const char* s, std::size_t n) noexcept {
  const char* end = s + n;
  for (const char* p = s; p < end;) {
    const void* hit = std::memchr(p, 0xED, static_cast<std::size_t>(end - p));
    if (hit == nullptr) return false;
    p = static_cast<const char*>(hit) + 1;
    if (p < end && static_cast<unsigned char>(*p) >= 0xA0 && static_cast<unsigned char>(*p) <= 0xBF) return true;
  }
  return false;
}

// The rule list of a stand-in node: a "{}" that the splitter put where a run of nodes belongs. No
// list read from a text is this one, so no node of the text can pass for a stand-in.
const RuleList& StandInMark() {
  static const RuleList mark = std::make_shared<const std::vector<AclRule>>();
  return mark;
}

bool IsStandIn(const AclNode& node) noexcept { return node.Rules == StandInMark(); }

// What the reader allocates for the tree, as the budget counts it. A node is one heap block, so
// "{}" costs one whatever its size in the text; the pointers that hold it are counted where the
// lists that hold them grow.
constexpr std::int64_t kNodeBytes = HeapBlockBytes(sizeof(AclNode));

// A list of its own: make_shared's block (the control block's table pointer, its two 4-byte counts
// and the vector), then the rules.
std::int64_t RuleListBytes(const std::vector<AclRule>& rules) {
  if (rules.empty()) return 0;  // every empty list read is the one shared empty list
  return HeapBlockBytes(2 * sizeof(void*) + sizeof(std::vector<AclRule>)) + HeapBlockBytes(rules.size() * sizeof(AclRule));
}

// A text met for the first time in a read: its entry in the read's map and, when it is new to the
// process, its node in the store, which is never freed (about a block of each).
std::int64_t InternedTextBytes(std::size_t length) {
  return HeapBlockBytes(sizeof(std::string_view) + sizeof(InternedString) + 2 * sizeof(void*)) +
         HeapBlockBytes(sizeof(std::string) + 2 * sizeof(void*)) + HeapBlockBytes(length + 1);
}

// Builds the tree from the SAX events, with an explicit stack of open containers and no document.
//
// `Stream` only has to tell the offset of its next byte. `depthOutside` counts the containers open
// around the text being read (a run of nodes is read inside a wrapper of two, but stands deeper in
// the text). With a splitter, each "{}" that stands for a run becomes a stand-in node whose Size is
// the run's index; a node whose child list with stand-ins has ended is noted, and lists replaced by
// a later duplicate member are kept until the end, so that every noted node stays alive. What the
// tree takes is counted against `budget` as it grows; passing it ends the read with its failure.
template <typename Stream>
class SnapshotHandler {
 public:
  SnapshotHandler(const Stream& stream, int depthOutside, const SnapshotTextSplitter* splitter, TreeMemoryBudget& budget)
      : stream_(stream), splitter_(splitter), depth_(depthOutside), memory_(budget) {
    stack_.reserve(AclJsonContext::kMaxNesting);
  }

  bool Null() {
    switch (Place()) {
      case Where::Skipped: return true;
      case Where::Root: return true;  // the text null: no snapshot, no failure
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    const JsonMember member = Take();
    if (member == kUnknownMember) return true;
    switch (member) {
      case JsonMember::Name: node->Name.clear(); return true;
      case JsonMember::RelativePath: node->RelativePath.clear(); return true;
      case JsonMember::Rules: SetRules(*node, EmptyRuleList()); return true;
      case JsonMember::Children: ReplaceChildren(*node); return true;
      case JsonMember::StatusIcon: node->StatusIcon.Store(InternedString()); return true;
      case JsonMember::StatusColor: node->StatusColor.Store(InternedString()); return true;
      case JsonMember::Identity: rule_.Identity = InternedString::Empty(); return true;
      case JsonMember::Rights: rule_.Rights = InternedString::Empty(); return true;
      case JsonMember::Sid: rule_.Sid = InternedString(); return true;
      case JsonMember::RawRights: rule_.RawRights = InternedString(); return true;
      default: return RejectValue(lastMember_);
    }
  }

  bool Bool(bool value) {
    switch (Place()) {
      case Where::Skipped: return true;
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    const JsonMember member = Take();
    if (member == kUnknownMember) return true;
    switch (member) {
      case JsonMember::IsDirectory: stack_.back().node->IsDirectory = value; return true;
      default: return RejectValue(lastMember_);
    }
  }

  bool Int(int value) { return Integer(value, true); }
  bool Uint(unsigned value) { return Integer(value, true); }
  bool Int64(std::int64_t value) { return Integer(value, true); }
  bool Uint64(std::uint64_t value) {
    const bool fits = value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return Integer(fits ? static_cast<std::int64_t>(value) : 0, fits);
  }
  // A fraction, an exponent, or an integer too large for 64 bits.
  bool Double(double) { return Integer(0, false); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Integer(0, false); }

  // Every string is checked for a lone surrogate once: names each time, the repeating rule and
  // status texts only when first met (a text found in the local map was checked then), member
  // names only when they are not ours (ours are ASCII).
  bool String(const char* s, rapidjson::SizeType n, bool) {
    switch (Place()) {
      case Where::Skipped: return CheckText(s, n);
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    InternedString text;
    const JsonMember member = Take();
    if (member == kUnknownMember) return CheckText(s, n);
    switch (member) {
      case JsonMember::Name:
        if (!CheckText(s, n)) return false;
        SetText(node->Name, s, n);
        return true;
      case JsonMember::RelativePath:
        if (!CheckText(s, n)) return false;
        SetText(node->RelativePath, s, n);
        return true;
      case JsonMember::StatusIcon:
        if (!Intern(s, n, text)) return false;
        node->StatusIcon.Store(text);
        return true;
      case JsonMember::StatusColor:
        if (!Intern(s, n, text)) return false;
        node->StatusColor.Store(text);
        return true;
      case JsonMember::Identity: return Intern(s, n, rule_.Identity);
      case JsonMember::Rights: return Intern(s, n, rule_.Rights);
      case JsonMember::Sid: return Intern(s, n, rule_.Sid);
      case JsonMember::RawRights: return Intern(s, n, rule_.RawRights);
      default: return RejectValue(lastMember_);
    }
  }

  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skipDepth_ != 0) return CheckText(s, n);
    member_ = MemberOf(stack_.back().frame == Frame::Rule, s, n);
    return member_ != kUnknownMember || CheckText(s, n);
  }

  bool StartObject() {
    if (!Enter()) return false;
    switch (Place()) {
      case Where::Skipped: ++skipDepth_; return true;
      case Where::Root:
        memory_.Add(kNodeBytes, 1);
        root_ = std::make_unique<AclNode>();
        stack_.push_back({Frame::Node, root_.get()});
        return true;
      case Where::Element: break;
      case Where::Member:
        if (Take() == kUnknownMember) {
          skipDepth_ = 1;
          return true;
        }
        return RejectValue(lastMember_);
    }
    Entry& list = stack_.back();
    if (list.frame == Frame::Rules) {
      rule_ = AclRule{};
      stack_.push_back({Frame::Rule, list.node});
    } else {
      memory_.Add(kNodeBytes, 1);
      auto child = std::make_unique<AclNode>();
      if (splitter_ != nullptr) {
        if (const std::optional<std::size_t> run = splitter_->RunAt(stream_.Tell() - 1)) {
          child->Rules = StandInMark();
          child->Size = static_cast<std::int64_t>(*run);
          listHasStandIn_[openChildLists_ - 1] = true;
        }
      }
      AclNode* raw = child.get();
      Append(children_[openChildLists_ - 1], std::move(child));
      stack_.push_back({Frame::Node, raw});
    }
    return true;
  }

  bool EndObject(rapidjson::SizeType) {
    const std::optional<Entry> done = Leave();
    if (done && done->frame == Frame::Rule) Append(rules_, rule_);
    return true;
  }

  bool StartArray() {
    if (!Enter()) return false;
    switch (Place()) {
      case Where::Skipped: ++skipDepth_; return true;
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    const JsonMember member = Take();
    if (member == kUnknownMember) {
      skipDepth_ = 1;
      return true;
    }
    switch (member) {
      case JsonMember::Rules:
        // A second "Rules" replaces the first: the list is assigned when the array ends.
        rules_.clear();
        stack_.push_back({Frame::Rules, node});
        return true;
      case JsonMember::Children:
        // A second "Children" replaces the first: the list is assigned when the array ends.
        ReplaceChildren(*node);
        if (children_.size() == openChildLists_) {
          children_.emplace_back();
          listHasStandIn_.push_back(false);
        }
        ++openChildLists_;
        stack_.push_back({Frame::Children, node});
        return true;
      default: return RejectValue(lastMember_);
    }
  }

  bool EndArray(rapidjson::SizeType) {
    const std::optional<Entry> closed = Leave();
    if (!closed) return true;
    const Entry done = *closed;
    if (done.frame == Frame::Rules) {
      // A list of its own with no spare capacity; an empty one is the shared immutable empty list.
      SetRules(*done.node, rules_.empty() ? EmptyRuleList()
                                          : std::make_shared<const std::vector<AclRule>>(rules_.begin(), rules_.end()));
      rules_.clear();
    } else {
      // Gathered apart and moved over once, so the node's list is allocated once at its size.
      auto& gathered = children_[--openChildLists_];
      if (!gathered.empty()) memory_.Add(HeapBlockBytes(gathered.size() * sizeof(gathered[0])));
      done.node->Children.reserve(gathered.size());
      for (auto& child : gathered) done.node->Children.push_back(std::move(child));
      gathered.clear();
      if (listHasStandIn_[openChildLists_]) {
        listHasStandIn_[openChildLists_] = false;
        standInParents_.push_back(done.node);
      }
    }
    return true;
  }

  // The finished tree; null for the text null. Only meaningful after a successful parse.
  std::unique_ptr<AclNode> TakeRoot() { return std::move(root_); }
  // Hands the budget what is still counted here; throws when that passes it.
  void ReportMemory() { memory_.Report(); }
  const std::string& Failure() const { return failure_; }
  // The nodes whose child lists with stand-ins have ended since the last call (a node may come
  // again after a duplicate "Children" member, or stand in a list that such a member replaced).
  std::vector<AclNode*> TakeStandInParents() { return std::exchange(standInParents_, {}); }

 private:
  enum class Frame : std::uint8_t { Node, Rule, Rules, Children };
  struct Entry {
    Frame frame;
    AclNode* node;  // the node being read, or the node whose list is open
  };
  enum class Where : std::uint8_t { Root, Member, Element, Skipped };

  // Where the next value lands.
  Where Place() const {
    if (skipDepth_ != 0) return Where::Skipped;
    if (stack_.empty()) return Where::Root;
    const Frame frame = stack_.back().frame;
    return frame == Frame::Node || frame == Frame::Rule ? Where::Member : Where::Element;
  }

  // The member whose value has just arrived; it is used up by that value.
  JsonMember Take() {
    lastMember_ = member_;
    member_ = kNoMember;
    return lastMember_;
  }

  // Closes a container: the entry it was, or nothing for one inside a skipped value.
  std::optional<Entry> Leave() {
    --depth_;
    if (skipDepth_ != 0) {
      --skipDepth_;
      return std::nullopt;
    }
    const Entry done = stack_.back();
    stack_.pop_back();
    return done;
  }

  bool Enter() {
    if (depth_ == AclJsonContext::kMaxNesting)
      return Reject("The text nests more than 64 objects and arrays deep.");
    ++depth_;
    return true;
  }

  bool Integer(std::int64_t value, bool fitsInt64) {
    switch (Place()) {
      case Where::Skipped: return true;
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    const auto fits32 = [&] {
      return fitsInt64 && value >= std::numeric_limits<std::int32_t>::min() &&
             value <= std::numeric_limits<std::int32_t>::max();
    };
    const JsonMember member = Take();
    if (member == kUnknownMember) return true;
    switch (member) {
      case JsonMember::Size:
        if (!fitsInt64) break;
        node->Size = value;
        return true;
      case JsonMember::FileCount:
        if (!fits32()) break;
        node->FileCount = static_cast<std::int32_t>(value);
        return true;
      case JsonMember::DirectoryCount:
        if (!fits32()) break;
        node->DirectoryCount = static_cast<std::int32_t>(value);
        return true;
      default: break;
    }
    return RejectValue(lastMember_);
  }

  // A name or path is built at its exact length: assign() would reserve up to twice it.
  void SetText(std::string& field, const char* s, std::size_t n) {
    const std::int64_t before = HeapBytes(field);
    field = std::string(s, n);
    memory_.Add(HeapBytes(field) - before);
  }

  void SetRules(AclNode& node, RuleList rules) {
    memory_.Add(RuleListBytes(*rules) - RuleListBytes(*node.Rules));
    node.Rules = std::move(rules);
  }

  // The scratch lists keep their storage from list to list, and one list may hold millions of
  // entries: its growth is counted before it happens (it takes as much again as it holds).
  template <typename T>
  void Append(std::vector<T>& list, T value) {
    if (list.size() == list.capacity())
      memory_.Add(static_cast<std::int64_t>(std::max<std::size_t>(list.capacity(), 1) * sizeof(T)));
    list.push_back(std::move(value));
  }

  // A replaced list is not taken off the count: reading in runs keeps it to the end.
  void ReplaceChildren(AclNode& node) {
    if (splitter_ != nullptr)
      for (auto& child : node.Children) replaced_.push_back(std::move(child));
    node.Children.clear();
    node.Children.shrink_to_fit();
  }

  bool Intern(const char* s, std::size_t n, InternedString& out) {
    // The same few rule and status texts come back millions of times: a local map over the
    // interned texts saves the shared store's string copy and hashing per value.
    const std::string_view text(s, n);
    if (auto it = interned_.find(text); it != interned_.end()) {
      out = it->second;
      return true;
    }
    if (!CheckText(s, n)) return false;
    memory_.Add(InternedTextBytes(n));
    out = InternedString::Intern(text);
    interned_.emplace(out.View(), out);
    return true;
  }

  // RapidJSON is told not to validate UTF-8: it would check every byte of every string through
  // its stream, which costs more than the rest of the string's parse. Each string is checked here
  // instead, once: a text the writer made is all ASCII and passes eight bytes at a time.
  bool CheckText(const char* s, std::size_t n) {
    if (IsAscii(s, n)) return true;
    if (HasSurrogate(s, n)) return RejectSurrogate();
    return IsValidUtf8(std::string_view(s, n)) || Reject("A string is not valid UTF-8 (invalid encoding).");
  }

  bool Reject(std::string message) {
    failure_ = std::move(message);
    return false;
  }
  bool RejectValue(JsonMember member) {
    return Reject(std::string("The value of \"") + std::string(JsonMemberName(member)) + "\" must be " + ExpectedValue(member) + ".");
  }
  bool RejectElement() {
    return Reject(stack_.back().frame == Frame::Rules ? "Each element of \"Rules\" must be a rule object."
                                                      : "Each element of \"Children\" must be a node object.");
  }
  bool RejectRoot() { return Reject("The text must hold one node object, or null."); }
  bool RejectSurrogate() {
    return Reject("A string holds a lone surrogate (a \\uDC00 to \\uDFFF escape without a high surrogate before it, "
                  "or a surrogate's bytes written raw, an invalid encoding).");
  }

  const Stream& stream_;
  const SnapshotTextSplitter* const splitter_;
  std::vector<Entry> stack_;
  std::unique_ptr<AclNode> root_;
  JsonMember member_ = kNoMember;
  JsonMember lastMember_ = kNoMember;
  int depth_;          // objects and arrays open, skipped ones included
  int skipDepth_ = 0;  // containers open inside the value of an unknown member
  AclRule rule_;       // the rule object being read (rule objects never nest)
  std::vector<AclRule> rules_;  // the "Rules" array being read (never more than one open)
  // The children read so far of each open "Children" array, innermost last; the vectors are kept
  // for the next array at the same depth, so their capacity is allocated once per depth.
  std::vector<std::vector<std::unique_ptr<AclNode>>> children_;
  std::vector<bool> listHasStandIn_;  // for each list in children_
  std::size_t openChildLists_ = 0;
  std::unordered_map<std::string_view, InternedString> interned_;
  std::string failure_;
  std::vector<AclNode*> standInParents_;
  std::vector<std::unique_ptr<AclNode>> replaced_;
  TreeMemoryTally memory_;
};

// A rejection of the text: the reason and the byte where it was found.
struct TextFault {
  std::size_t Offset = 0;
  std::string Reason;
};

[[noreturn]] void ThrowTextFault(const TextFault& fault) {
  throw SnapshotFileError("The snapshot text is invalid at byte " + std::to_string(fault.Offset) + ": " + fault.Reason);
}

// Strict RFC 8259 (no comments, no trailing commas, no NaN); the handler rejects ill-formed UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags;

// Parses `stream` into `handler`; the offset of a fault is the stream's own.
template <typename Stream>
std::optional<TextFault> Parse(Stream& stream, SnapshotHandler<Stream>& handler) {
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
  if (!result.IsError()) return std::nullopt;
  // A rejection by the handler stands where the stream stopped. (During the handler's call a copy of
  // the stream may be further on: RapidJSON reads strings and numbers from a local copy of a
  // memory stream and writes it back after the call, and it reads nothing more once refused.)
  if (result.Code() == rapidjson::kParseErrorTermination) return TextFault{stream.Tell(), handler.Failure()};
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

AclNodePtr ReadWhole(ByteSource& text, TreeMemoryBudget& budget) {
  TextStream stream(text);
  SnapshotHandler<TextStream> handler(stream, 0, nullptr, budget);
  const std::optional<TextFault> fault = ParseText(stream, handler);
  // A failure below the text (damaged gzip data, an unreadable file) is the real reason even when
  // the parser saw only a text that ended early.
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (fault) ThrowTextFault(*fault);
  return ToSnapshot(handler.TakeRoot());
}

AclNodePtr ReadInRuns(ByteSource& text, std::size_t runBytes, TreeMemoryBudget& budget) {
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
      ThrowTextFault(*run->Fault());
    }
  }
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (fault) ThrowTextFault(*fault);

  std::unique_ptr<AclNode> root = rest.TakeRoot();
  runs.PlaceAll(rest.TakeStandInParents());
  return ToSnapshot(std::move(root));
}

}  // namespace

AclNodePtr ReadSnapshotText(ByteSource& text, std::size_t runBytes) {
  TreeMemoryBudget budget;
  return runBytes == 0 ? ReadWhole(text, budget) : ReadInRuns(text, runBytes, budget);
}

AclNodePtr AclJsonContext::Read(ByteSource& text) const { return ReadSnapshotText(text, kSnapshotRunBytes); }

}  // namespace zentorra

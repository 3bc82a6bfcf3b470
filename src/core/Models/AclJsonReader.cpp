// Reading the snapshot text: any RFC 8259 text of the snapshot's shape, straight into the records.

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Strings longer than 4 GiB must not wrap RapidJSON's default 32-bit length type: a hostile file
// could otherwise hand the handler a silently shortened text.
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
typedef ::std::size_t SizeType;
}
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "Helpers/Utf8.h"
#include "Models/AclJsonContext.h"
#include "Models/AclJsonMembers.h"
#include "Models/SnapshotFileError.h"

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

// Builds the tree from the SAX events, with an explicit stack of open containers and no document.
class SnapshotHandler {
 public:
  explicit SnapshotHandler(const TextStream& stream) : stream_(stream) { stack_.reserve(AclJsonContext::kMaxNesting); }

  bool Null() {
    switch (Place()) {
      case Where::Skipped: return true;
      case Where::Root:
        rootDone_ = true;  // the text null: no snapshot, no failure
        return true;
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    const JsonMember member = Take();
    if (member == kUnknownMember) return true;
    switch (member) {
      case JsonMember::Name: node->Name.clear(); return true;
      case JsonMember::RelativePath: node->RelativePath.clear(); return true;
      case JsonMember::Rules: node->Rules = EmptyRuleList(); return true;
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
        node->Name = std::string(s, n);  // assign() would reserve up to twice the length
        return true;
      case JsonMember::RelativePath:
        if (!CheckText(s, n)) return false;
        node->RelativePath = std::string(s, n);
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
      auto child = std::make_unique<AclNode>();
      AclNode* raw = child.get();
      children_[openChildLists_ - 1].push_back(std::move(child));
      stack_.push_back({Frame::Node, raw});
    }
    return true;
  }

  bool EndObject(rapidjson::SizeType) {
    --depth_;
    if (skipDepth_ != 0) {
      --skipDepth_;
      return true;
    }
    const Entry done = stack_.back();
    stack_.pop_back();
    if (done.frame == Frame::Rule) rules_.push_back(rule_);
    if (stack_.empty()) rootDone_ = true;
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
        if (children_.size() == openChildLists_) children_.emplace_back();
        ++openChildLists_;
        stack_.push_back({Frame::Children, node});
        return true;
      default: return RejectValue(lastMember_);
    }
  }

  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (skipDepth_ != 0) {
      --skipDepth_;
      return true;
    }
    const Entry done = stack_.back();
    stack_.pop_back();
    if (done.frame == Frame::Rules) {
      // A list of its own with no spare capacity; an empty one is the shared immutable empty list.
      done.node->Rules = rules_.empty() ? EmptyRuleList()
                                        : std::make_shared<const std::vector<AclRule>>(rules_.begin(), rules_.end());
      rules_.clear();
    } else {
      // Gathered apart and moved over once, so the node's list is allocated once at its size.
      auto& gathered = children_[--openChildLists_];
      done.node->Children.reserve(gathered.size());
      for (auto& child : gathered) done.node->Children.push_back(std::move(child));
      gathered.clear();
    }
    return true;
  }

  // The finished tree; null for the text null. Only meaningful after a successful parse.
  std::unique_ptr<AclNode> TakeRoot() { return std::move(root_); }
  bool RootDone() const { return rootDone_; }
  const std::string& Failure() const { return failure_; }
  std::size_t FailureOffset() const { return failureOffset_; }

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

  static void ReplaceChildren(AclNode& node) {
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
    failureOffset_ = stream_.Tell();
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

  const TextStream& stream_;
  std::vector<Entry> stack_;
  std::unique_ptr<AclNode> root_;
  bool rootDone_ = false;
  JsonMember member_ = kNoMember;
  JsonMember lastMember_ = kNoMember;
  int depth_ = 0;      // objects and arrays open, skipped ones included
  int skipDepth_ = 0;  // containers open inside the value of an unknown member
  AclRule rule_;       // the rule object being read (rule objects never nest)
  std::vector<AclRule> rules_;  // the "Rules" array being read (never more than one open)
  // The children read so far of each open "Children" array, innermost last; the vectors are kept
  // for the next array at the same depth, so their capacity is allocated once per depth.
  std::vector<std::vector<std::unique_ptr<AclNode>>> children_;
  std::size_t openChildLists_ = 0;
  std::unordered_map<std::string_view, InternedString> interned_;
  std::string failure_;
  std::size_t failureOffset_ = 0;
};

[[noreturn]] void ThrowTextError(std::size_t offset, const std::string& reason) {
  throw SnapshotFileError("The snapshot text is invalid at byte " + std::to_string(offset) + ": " + reason);
}

}  // namespace

AclNodePtr AclJsonContext::Read(ByteSource& text) const {
  TextStream stream(text);
  SnapshotHandler handler(stream);
  rapidjson::Reader reader;
  // Strict RFC 8259 (no comments, no trailing commas, no NaN); the handler rejects ill-formed UTF-8.
  constexpr unsigned kFlags = rapidjson::kParseDefaultFlags;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  // A failure below the text (damaged gzip data, an unreadable file) is the real reason even when
  // the parser saw only a text that ended early.
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (result.IsError()) {
    if (result.Code() == rapidjson::kParseErrorTermination) ThrowTextError(handler.FailureOffset(), handler.Failure());
    ThrowTextError(result.Offset(), rapidjson::GetParseError_En(result.Code()));
  }
  // RapidJSON stops at a '\0' byte as if the text ended there; only whitespace may follow the value.
  if (!stream.AtEnd())
    ThrowTextError(stream.Tell(), rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular));
  std::unique_ptr<AclNode> root = handler.TakeRoot();
  return root ? AclNodePtr(std::move(root)) : AclNodePtr();
}

}  // namespace zentorra

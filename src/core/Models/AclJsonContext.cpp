#include "Models/AclJsonContext.h"

#include <charconv>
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
#include "Models/SnapshotFileError.h"

namespace zentorra {

namespace {

constexpr char kNestingMessage[] =
    "The snapshot cannot be written: it nests more than 64 objects and lists deep (an item 32 or more "
    "levels below the root, or one 31 levels below it that has rules or children).";

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The bytes written as themselves: printable ASCII but the eight that are escaped.
struct AsciiTable {
  bool plain[256] = {};
  constexpr AsciiTable() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = true;
    for (unsigned char c : {'"', '&', '\'', '+', '<', '>', '`', '\\'}) plain[c] = false;
  }
};
constexpr AsciiTable kAscii;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

class AclJsonWriter {
 public:
  AclJsonWriter(const AclJsonContext& context, ByteSink& out) : context_(context), out_(out) {}

  void WriteTree(const AclNode& root) {
    // One frame per open node, with the index of its next child. The frames replace recursion,
    // so a deep tree never deepens the call stack.
    struct Frame {
      const AclNode* node;
      std::size_t next;
      bool wroteChild;
    };
    std::vector<Frame> stack;
    stack.reserve(AclJsonContext::kMaxNesting / 2 + 1);
    WriteNodeHead(root);
    stack.push_back({&root, 0, false});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& children = top.node->Children;
      // A null child never comes from a scan or a load; skipping it beats crashing on it.
      while (top.next < children.size() && !children[top.next]) ++top.next;
      if (top.next < children.size()) {
        const AclNode& child = *children[top.next++];
        if (top.wroteChild) Put(',');
        top.wroteChild = true;
        WriteNodeHead(child);
        stack.push_back({&child, 0, false});  // `top` is not used past this point
      } else {
        WriteNodeTail(*top.node);
        stack.pop_back();
      }
    }
    Flush();
  }

 private:
  static constexpr std::size_t kBufferSize = 16384;

  void Flush() {
    if (used_ != 0) out_.Write(buffer_, used_);
    used_ = 0;
  }

  void Put(char c) {
    if (used_ == kBufferSize) Flush();
    buffer_[used_++] = c;
  }

  void Put(const char* data, std::size_t size) {
    if (size > kBufferSize - used_) {
      Flush();
      if (size > kBufferSize) {
        out_.Write(data, size);
        return;
      }
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }

  void Put(std::string_view text) { Put(text.data(), text.size()); }

  void Open(char bracket) {
    if (open_ == AclJsonContext::kMaxNesting) {
      Flush();  // what came before the failure reaches the sink, like any partial write
      throw SnapshotFileError(kNestingMessage);
    }
    ++open_;
    Put(bracket);
  }

  void Close(char bracket) {
    --open_;
    Put(bracket);
  }

  void PutUnicodeEscape(unsigned unit) {
    const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF],
                            kHexDigits[(unit >> 4) & 0xF], kHexDigits[unit & 0xF]};
    Put(escape, sizeof escape);
  }

  void PutAsciiEscape(unsigned char c) {
    switch (c) {
      case '\\': Put("\\\\", 2); return;
      case '\b': Put("\\b", 2); return;
      case '\t': Put("\\t", 2); return;
      case '\n': Put("\\n", 2); return;
      case '\f': Put("\\f", 2); return;
      case '\r': Put("\\r", 2); return;
      default: PutUnicodeEscape(c); return;  // the HTML-sensitive seven, other controls, U+007F
    }
  }

  void WriteString(std::string_view text) {
    Put('"');
    std::size_t pos = 0;
    std::size_t run = 0;  // start of the pending run of bytes written as themselves
    while (pos < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[pos]);
      if (kAscii.plain[c]) {
        ++pos;
        continue;
      }
      Put(text.data() + run, pos - run);
      if (c < 0x80) {
        PutAsciiEscape(c);
        ++pos;
      } else {
        // Ill-formed bytes decode to U+FFFD here exactly as they do for comparison.
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp < 0x10000) {
          PutUnicodeEscape(static_cast<unsigned>(cp));
        } else {
          const unsigned v = static_cast<unsigned>(cp) - 0x10000;
          PutUnicodeEscape(0xD800 + (v >> 10));
          PutUnicodeEscape(0xDC00 + (v & 0x3FF));
        }
      }
      run = pos;
    }
    Put(text.data() + run, pos - run);
    Put('"');
  }

  void WriteOptional(InternedString text) {
    if (text.IsAbsent())
      Put("null", 4);
    else
      WriteString(text.View());
  }

  void WriteInteger(std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Put(digits, static_cast<std::size_t>(result.ptr - digits));
  }

  void WriteRule(const AclRule& rule) {
    Open('{');
    Put(context_.rulePrefix_[AclJsonContext::kIdentity]);
    WriteString(rule.Identity.View());
    Put(context_.rulePrefix_[AclJsonContext::kRights]);
    WriteString(rule.Rights.View());
    Put(context_.rulePrefix_[AclJsonContext::kSid]);
    WriteOptional(rule.Sid);
    Put(context_.rulePrefix_[AclJsonContext::kRawRights]);
    WriteOptional(rule.RawRights);
    Close('}');
  }

  // Everything of a node up to and including the "[" of its child list.
  void WriteNodeHead(const AclNode& node) {
    const auto& prefix = context_.nodePrefix_;
    Open('{');
    Put(prefix[AclJsonContext::kName]);
    WriteString(node.Name);
    Put(prefix[AclJsonContext::kRelativePath]);
    WriteString(node.RelativePath);
    Put(prefix[AclJsonContext::kIsDirectory]);
    if (node.IsDirectory)
      Put("true", 4);
    else
      Put("false", 5);
    Put(prefix[AclJsonContext::kRules]);
    Open('[');
    if (node.Rules) {
      bool first = true;
      for (const AclRule& rule : *node.Rules) {
        if (!first) Put(',');
        first = false;
        WriteRule(rule);
      }
    }
    Close(']');
    Put(prefix[AclJsonContext::kChildren]);
    Open('[');
  }

  // Everything of a node after its last child.
  void WriteNodeTail(const AclNode& node) {
    const auto& prefix = context_.nodePrefix_;
    Close(']');
    Put(prefix[AclJsonContext::kSize]);
    WriteInteger(node.Size);
    Put(prefix[AclJsonContext::kFileCount]);
    WriteInteger(node.FileCount);
    Put(prefix[AclJsonContext::kDirectoryCount]);
    WriteInteger(node.DirectoryCount);
    // Each status field is read once: the comparison may store a new value meanwhile.
    Put(prefix[AclJsonContext::kStatusIcon]);
    WriteOptional(node.StatusIcon.Load());
    Put(prefix[AclJsonContext::kStatusColor]);
    WriteOptional(node.StatusColor.Load());
    Close('}');
  }

  const AclJsonContext& context_;
  ByteSink& out_;
  int open_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

// ---------------------------------------------------------------------------------------------
// Reading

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

enum class Member : std::uint8_t {
  None,
  Unknown,
  Name,
  RelativePath,
  IsDirectory,
  Rules,
  Children,
  Size,
  FileCount,
  DirectoryCount,
  StatusIcon,
  StatusColor,
  Identity,
  Rights,
  Sid,
  RawRights,
};

bool NameIs(const char* s, std::size_t n, std::string_view name) {
  return n == name.size() && std::memcmp(s, name.data(), n) == 0;
}

Member NodeMemberOf(const char* s, std::size_t n) {
  // Matched exactly, case-sensitively, after escapes are resolved.
  switch (n) {
    case 4:
      if (NameIs(s, n, "Name")) return Member::Name;
      if (NameIs(s, n, "Size")) return Member::Size;
      break;
    case 5:
      if (NameIs(s, n, "Rules")) return Member::Rules;
      break;
    case 8:
      if (NameIs(s, n, "Children")) return Member::Children;
      break;
    case 9:
      if (NameIs(s, n, "FileCount")) return Member::FileCount;
      break;
    case 10:
      if (NameIs(s, n, "StatusIcon")) return Member::StatusIcon;
      break;
    case 11:
      if (NameIs(s, n, "IsDirectory")) return Member::IsDirectory;
      if (NameIs(s, n, "StatusColor")) return Member::StatusColor;
      break;
    case 12:
      if (NameIs(s, n, "RelativePath")) return Member::RelativePath;
      break;
    case 14:
      if (NameIs(s, n, "DirectoryCount")) return Member::DirectoryCount;
      break;
    default:
      break;
  }
  return Member::Unknown;
}

Member RuleMemberOf(const char* s, std::size_t n) {
  switch (n) {
    case 3:
      if (NameIs(s, n, "Sid")) return Member::Sid;
      break;
    case 6:
      if (NameIs(s, n, "Rights")) return Member::Rights;
      break;
    case 8:
      if (NameIs(s, n, "Identity")) return Member::Identity;
      break;
    case 9:
      if (NameIs(s, n, "RawRights")) return Member::RawRights;
      break;
    default:
      break;
  }
  return Member::Unknown;
}

const char* MemberName(Member member) {
  switch (member) {
    case Member::Name: return "Name";
    case Member::RelativePath: return "RelativePath";
    case Member::IsDirectory: return "IsDirectory";
    case Member::Rules: return "Rules";
    case Member::Children: return "Children";
    case Member::Size: return "Size";
    case Member::FileCount: return "FileCount";
    case Member::DirectoryCount: return "DirectoryCount";
    case Member::StatusIcon: return "StatusIcon";
    case Member::StatusColor: return "StatusColor";
    case Member::Identity: return "Identity";
    case Member::Rights: return "Rights";
    case Member::Sid: return "Sid";
    case Member::RawRights: return "RawRights";
    default: return "";
  }
}

const char* ExpectedValue(Member member) {
  switch (member) {
    case Member::IsDirectory: return "true or false";
    case Member::Size: return "an integer within the signed 64-bit range, without fraction or exponent";
    case Member::FileCount:
    case Member::DirectoryCount: return "an integer within the signed 32-bit range, without fraction or exponent";
    case Member::Rules: return "an array of rule objects, or null";
    case Member::Children: return "an array of node objects, or null";
    default: return "a string or null";
  }
}

// RapidJSON rejects a lone high surrogate escape but decodes a lone low one (\uDC00 to \uDFFF)
// into the bytes ED B0..BF xx, which are not UTF-8. Raw input cannot hold them (the encoding is
// validated), so finding them means such an escape.
bool HasLoneSurrogate(const char* s, std::size_t n) {
  const char* end = s + n;
  for (const char* p = s; p < end;) {
    const void* hit = std::memchr(p, 0xED, static_cast<std::size_t>(end - p));
    if (hit == nullptr) return false;
    p = static_cast<const char*>(hit) + 1;
    if (p < end && static_cast<unsigned char>(*p) >= 0xA0) return true;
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
    switch (Take()) {
      case Member::Unknown: return true;
      case Member::Name: node->Name.clear(); return true;
      case Member::RelativePath: node->RelativePath.clear(); return true;
      case Member::Rules: node->Rules = EmptyRuleList(); return true;
      case Member::Children: ReplaceChildren(*node); return true;
      case Member::StatusIcon: node->StatusIcon.Store(InternedString()); return true;
      case Member::StatusColor: node->StatusColor.Store(InternedString()); return true;
      case Member::Identity: rule_.Identity = InternedString::Empty(); return true;
      case Member::Rights: rule_.Rights = InternedString::Empty(); return true;
      case Member::Sid: rule_.Sid = InternedString(); return true;
      case Member::RawRights: rule_.RawRights = InternedString(); return true;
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
    switch (Take()) {
      case Member::Unknown: return true;
      case Member::IsDirectory: stack_.back().node->IsDirectory = value; return true;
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
      case Where::Skipped: return CheckSurrogates(s, n);
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    AclNode* node = stack_.back().node;
    InternedString text;
    switch (Take()) {
      case Member::Unknown: return CheckSurrogates(s, n);
      case Member::Name:
        if (!CheckSurrogates(s, n)) return false;
        node->Name.assign(s, n);
        return true;
      case Member::RelativePath:
        if (!CheckSurrogates(s, n)) return false;
        node->RelativePath.assign(s, n);
        return true;
      case Member::StatusIcon:
        if (!Intern(s, n, text)) return false;
        node->StatusIcon.Store(text);
        return true;
      case Member::StatusColor:
        if (!Intern(s, n, text)) return false;
        node->StatusColor.Store(text);
        return true;
      case Member::Identity: return Intern(s, n, rule_.Identity);
      case Member::Rights: return Intern(s, n, rule_.Rights);
      case Member::Sid: return Intern(s, n, rule_.Sid);
      case Member::RawRights: return Intern(s, n, rule_.RawRights);
      default: return RejectValue(lastMember_);
    }
  }

  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skipDepth_ != 0) return CheckSurrogates(s, n);
    member_ = stack_.back().frame == Frame::Node ? NodeMemberOf(s, n) : RuleMemberOf(s, n);
    return member_ != Member::Unknown || CheckSurrogates(s, n);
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
        if (Take() == Member::Unknown) {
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
      list.node->Children.push_back(std::move(child));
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
    switch (Take()) {
      case Member::Unknown: skipDepth_ = 1; return true;
      case Member::Rules:
        // A second "Rules" replaces the first: the list is assigned when the array ends.
        rules_.clear();
        stack_.push_back({Frame::Rules, node});
        return true;
      case Member::Children:
        ReplaceChildren(*node);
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
      done.node->Children.shrink_to_fit();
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
  Member Take() {
    lastMember_ = member_;
    member_ = Member::None;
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
    switch (Take()) {
      case Member::Unknown: return true;
      case Member::Size:
        if (!fitsInt64) break;
        node->Size = value;
        return true;
      case Member::FileCount:
        if (!fits32()) break;
        node->FileCount = static_cast<std::int32_t>(value);
        return true;
      case Member::DirectoryCount:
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
    if (!CheckSurrogates(s, n)) return false;
    out = InternedString::Intern(text);
    interned_.emplace(out.View(), out);
    return true;
  }

  bool CheckSurrogates(const char* s, std::size_t n) { return !HasLoneSurrogate(s, n) || RejectSurrogate(); }

  bool Reject(std::string message) {
    failure_ = std::move(message);
    failureOffset_ = stream_.Tell();
    return false;
  }
  bool RejectValue(Member member) {
    return Reject(std::string("The value of \"") + MemberName(member) + "\" must be " + ExpectedValue(member) + ".");
  }
  bool RejectElement() {
    return Reject(stack_.back().frame == Frame::Rules ? "Each element of \"Rules\" must be a rule object."
                                                      : "Each element of \"Children\" must be a node object.");
  }
  bool RejectRoot() { return Reject("The text must hold one node object, or null."); }
  bool RejectSurrogate() {
    return Reject("A string holds an unpaired surrogate escape (a \\uDC00 to \\uDFFF without a high surrogate before it).");
  }

  const TextStream& stream_;
  std::vector<Entry> stack_;
  std::unique_ptr<AclNode> root_;
  bool rootDone_ = false;
  Member member_ = Member::None;
  Member lastMember_ = Member::None;
  int depth_ = 0;      // objects and arrays open, skipped ones included
  int skipDepth_ = 0;  // containers open inside the value of an unknown member
  AclRule rule_;       // the rule object being read (rule objects never nest)
  std::vector<AclRule> rules_;  // the "Rules" array being read (never more than one open)
  std::unordered_map<std::string_view, InternedString> interned_;
  std::string failure_;
  std::size_t failureOffset_ = 0;
};

[[noreturn]] void ThrowTextError(std::size_t offset, const std::string& reason) {
  throw SnapshotFileError("The snapshot text is invalid at byte " + std::to_string(offset) + ": " + reason);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AclJsonContext

AclJsonContext::AclJsonContext() {
  static constexpr const char* kNodeNames[kNodeMemberCount] = {
      "Name", "RelativePath", "IsDirectory", "Rules", "Children",
      "Size", "FileCount", "DirectoryCount", "StatusIcon", "StatusColor"};
  static constexpr const char* kRuleNames[kRuleMemberCount] = {"Identity", "Rights", "Sid", "RawRights"};
  // The names are plain ASCII letters: they go out without escaping.
  for (int i = 0; i < kNodeMemberCount; ++i)
    nodePrefix_[i] = std::string(i == 0 ? "" : ",") + '"' + kNodeNames[i] + "\":";
  for (int i = 0; i < kRuleMemberCount; ++i)
    rulePrefix_[i] = std::string(i == 0 ? "" : ",") + '"' + kRuleNames[i] + "\":";
}

const AclJsonContext& AclJsonContext::Default() {
  static const AclJsonContext context;
  return context;
}

void AclJsonContext::Write(const AclNode& root, ByteSink& out) const {
  // About 16 KiB of buffer: on the heap, so a writer on a small thread stack is safe.
  auto writer = std::make_unique<AclJsonWriter>(*this, out);
  writer->WriteTree(root);
}

void AclJsonContext::CheckNesting(const AclNode& root) const {
  // The writer opens a node's object at level 2d + 1, its two lists at 2d + 2 (always, even when
  // empty) and their elements at 2d + 3.
  std::vector<std::pair<const AclNode*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, d] = pending.back();
    pending.pop_back();
    const bool hasElements = (node->Rules && !node->Rules->empty()) || !node->Children.empty();
    if (2 * d + 2 + (hasElements ? 1 : 0) > kMaxNesting) throw SnapshotFileError(kNestingMessage);
    for (const auto& child : node->Children)
      if (child) pending.push_back({child.get(), d + 1});
  }
}

AclNodePtr AclJsonContext::Read(ByteSource& text) const {
  TextStream stream(text);
  SnapshotHandler handler(stream);
  rapidjson::Reader reader;
  // Strict RFC 8259 (no comments, no trailing commas, no NaN) plus rejection of ill-formed UTF-8.
  constexpr unsigned kFlags = rapidjson::kParseDefaultFlags | rapidjson::kParseValidateEncodingFlag;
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

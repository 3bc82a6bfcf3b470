#pragma once
// The SAX handler of the snapshot reader: builds the records of a snapshot text straight from
// RapidJSON's events, for a whole text and for each run of node objects read apart
// (AclJsonReader.cpp drives both).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// RapidJSON scans strings and whitespace sixteen bytes at a time when it reads from memory (the runs
// of nodes); SSE2 is part of every x86-64 processor.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
// Strings longer than 4 GiB must not wrap RapidJSON's default 32-bit length type: a hostile file
// could otherwise hand the handler a silently shortened text.
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
typedef ::std::size_t SizeType;
}
#include <rapidjson/reader.h>

#include "Helpers/Utf8.h"
#include "Models/AclJsonContext.h"
#include "Models/AclJsonMembers.h"
#include "Models/AclNode.h"
#include "Models/SnapshotTextSplitter.h"
#include "Models/StringEncodingCheck.h"
#include "Models/TreeMemoryBudget.h"

namespace zentorra {

// The reader's two states of the member slot besides the named members: no member name read yet,
// and a name that the tables do not hold (its value is skipped).
inline constexpr JsonMember kNoMember = static_cast<JsonMember>(kJsonMemberCount);
inline constexpr JsonMember kUnknownMember = static_cast<JsonMember>(kJsonMemberCount + 1);

inline std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint32_t Load4(const char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Equal bytes, for 3 to 16 of them: two overlapping fixed-size loads per side instead of a call to
// memcmp, since every member name of every object of a large file comes through here.
inline bool SameShortBytes(const char* a, const char* b, std::size_t n) noexcept {
  if (n >= 8) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
  if (n >= 4) return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
  return std::memcmp(a, b, n) == 0;
}

// Matched exactly, case-sensitively, after escapes are resolved, against the names of one object.
inline JsonMember MemberOf(bool ruleObject, const char* s, std::size_t n) {
  const std::size_t first = static_cast<std::size_t>(ruleObject ? kFirstRuleMember : kFirstNodeMember);
  const std::size_t last = ruleObject ? kJsonMemberCount : static_cast<std::size_t>(kFirstRuleMember);
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view name = kJsonMemberNames[i];
    if (name.size() == n && SameShortBytes(s, name.data(), n)) return static_cast<JsonMember>(i);
  }
  return kUnknownMember;
}

inline const char* ExpectedValue(JsonMember member) {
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

inline bool IsAscii(const char* s, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (Load8(s + i) & 0x8080808080808080u) return false;
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// What BytesWantedOfNextString answers for a text that is kept.
inline constexpr std::size_t kWholeString = static_cast<std::size_t>(-1);

inline constexpr std::size_t kLongestMemberName =
    std::max_element(kJsonMemberNames.begin(), kJsonMemberNames.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })->size();

// The rule list of a stand-in node: a "{}" that the splitter put where a run of nodes belongs. No
// list read from a text is this one, so no node of the text can pass for a stand-in.
inline const RuleList& StandInMark() {
  static const RuleList mark = std::make_shared<const std::vector<AclRule>>();
  return mark;
}

inline bool IsStandIn(const AclNode& node) noexcept { return node.Rules == StandInMark(); }

// What the reader allocates for the tree, as the budget counts it. A node is one heap block, so
// "{}" costs one whatever its size in the text; the pointers that hold it are counted where the
// lists that hold them grow.
inline constexpr std::int64_t kNodeBytes = HeapBlockBytes(sizeof(AclNode));

// A list of its own: make_shared's block (the control block's table pointer, its two 4-byte counts
// and the vector), then the rules.
inline std::int64_t RuleListBytes(const std::vector<AclRule>& rules) {
  if (rules.empty()) return 0;  // every empty list read is the one shared empty list
  return HeapBlockBytes(2 * sizeof(void*) + sizeof(std::vector<AclRule>)) + HeapBlockBytes(rules.size() * sizeof(AclRule));
}

// A text met for the first time in a read: its entry in the read's map and, when it is new to the
// process, its node in the store, which is never freed (about a block of each).
inline std::int64_t InternedTextBytes(std::size_t length) {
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

  // Every string is checked for valid UTF-8 once: names each time, the repeating rule and status
  // texts only when first met (a text found in the local map was checked then), member names only
  // when they are not ours (ours are ASCII).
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

  // How much of the next string the handler needs: all of a text it keeps, the first bytes of a
  // member name (enough to tell it from ours), nothing of a string it rejects or throws away. What
  // it does not need whole comes to SkippedText instead of Key or String.
  std::size_t BytesWantedOfNextString(bool isKey) const {
    if (skipDepth_ != 0) return 0;
    if (isKey) return kLongestMemberName + 1;
    if (Place() != Where::Member) return 0;
    switch (member_) {
      case JsonMember::Name:
      case JsonMember::RelativePath:
      case JsonMember::StatusIcon:
      case JsonMember::StatusColor:
      case JsonMember::Identity:
      case JsonMember::Rights:
      case JsonMember::Sid:
      case JsonMember::RawRights: return kWholeString;
      default: return 0;
    }
  }

  bool SkippedText(const SkippedString& text, bool isKey) {
    if (isKey) {
      if (skipDepth_ != 0) return CheckSkipped(text);
      if (text.IsWhole()) return Key(text.Kept().data(), text.Length(), true);
      member_ = kUnknownMember;  // longer than any of ours
      return CheckSkipped(text);
    }
    switch (Place()) {
      case Where::Skipped: return CheckSkipped(text);
      case Where::Root: return RejectRoot();
      case Where::Element: return RejectElement();
      case Where::Member: break;
    }
    if (Take() == kUnknownMember) return CheckSkipped(text);
    return RejectValue(lastMember_);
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
  // True when the failure is a string that is not valid UTF-8: its fault lies at the text's first
  // ill-formed sequence, not where the string ends.
  bool FailedOnEncoding() const { return failedOnEncoding_; }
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
  // instead, once: a text the writer made is all ASCII and passes eight bytes at a time. Escapes
  // decode to well-formed UTF-8 (SnapshotTextScan has made every lone surrogate escape U+FFFD), so
  // an ill-formed sequence was written raw, and the raw text's first one is where the fault lies.
  bool CheckText(const char* s, std::size_t n) {
    if (IsAscii(s, n) || IsValidUtf8(std::string_view(s, n))) return true;
    return RejectEncoding(FirstIllFormedSequence(std::string_view(s, n)));
  }

  bool CheckSkipped(const SkippedString& text) { return text.IllFormed().empty() || RejectEncoding(text.IllFormed()); }

  bool RejectEncoding(const std::string& illFormed) {
    failedOnEncoding_ = true;
    return Reject("A string is not valid UTF-8 (" + illFormed + ", an invalid encoding).");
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
  bool failedOnEncoding_ = false;
  std::vector<AclNode*> standInParents_;
  std::vector<std::unique_ptr<AclNode>> replaced_;
  TreeMemoryTally memory_;
};

}  // namespace zentorra

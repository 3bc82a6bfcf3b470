// Writing the snapshot text: one exact, compact, printable-ASCII text for a given tree.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Helpers/Utf8.h"
#include "Models/AclJsonContext.h"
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
    Put(context_.WrittenName(JsonMember::Identity));
    WriteString(rule.Identity.View());
    Put(context_.WrittenName(JsonMember::Rights));
    WriteString(rule.Rights.View());
    Put(context_.WrittenName(JsonMember::Sid));
    WriteOptional(rule.Sid);
    Put(context_.WrittenName(JsonMember::RawRights));
    WriteOptional(rule.RawRights);
    Close('}');
  }

  // Everything of a node up to and including the "[" of its child list.
  void WriteNodeHead(const AclNode& node) {
    Open('{');
    Put(context_.WrittenName(JsonMember::Name));
    WriteString(node.Name);
    Put(context_.WrittenName(JsonMember::RelativePath));
    WriteString(node.RelativePath);
    Put(context_.WrittenName(JsonMember::IsDirectory));
    if (node.IsDirectory)
      Put("true", 4);
    else
      Put("false", 5);
    Put(context_.WrittenName(JsonMember::Rules));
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
    Put(context_.WrittenName(JsonMember::Children));
    Open('[');
  }

  // Everything of a node after its last child.
  void WriteNodeTail(const AclNode& node) {
    Close(']');
    Put(context_.WrittenName(JsonMember::Size));
    WriteInteger(node.Size);
    Put(context_.WrittenName(JsonMember::FileCount));
    WriteInteger(node.FileCount);
    Put(context_.WrittenName(JsonMember::DirectoryCount));
    WriteInteger(node.DirectoryCount);
    // Each status field is read once: the comparison may store a new value meanwhile.
    Put(context_.WrittenName(JsonMember::StatusIcon));
    WriteOptional(node.StatusIcon.Load());
    Put(context_.WrittenName(JsonMember::StatusColor));
    WriteOptional(node.StatusColor.Load());
    Close('}');
  }

  const AclJsonContext& context_;
  ByteSink& out_;
  int open_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace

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

}  // namespace zentorra

#pragma once
// The JSON form of a snapshot: one node object per AclNode, one rule object per AclRule.
//
// Writing produces one exact text for a given tree: compact, every member in a fixed order, every
// character from U+0080 on and the HTML-sensitive ones escaped, so the text is printable ASCII.
// Reading accepts any RFC 8259 text of the same shape (members in any order, whitespace, literal
// characters, unknown members) and rejects everything else as a whole.
//
// Both directions stream: the writer (AclJsonWriter.cpp) goes from the records straight into a
// ByteSink through a small buffer, the reader (AclJsonReader.cpp) builds the records straight from
// the SAX events of a ByteSource, and neither recurses, so stack use does not grow with the depth
// of the tree.

#include <array>
#include <string>

#include "Models/AclJsonMembers.h"
#include "Models/AclNode.h"
#include "Platform/ByteStream.h"

namespace zentorra {

class AclJsonContext {
 public:
  // Objects and arrays open at once, the root object counting as 1. A node d levels below the
  // root is an object at level 2d + 1; its two lists are at 2d + 2 and their elements at 2d + 3.
  static constexpr int kMaxNesting = 64;

  // The shared, immutable instance; safe to use from several threads at once.
  static const AclJsonContext& Default();

  // Writes the text of the tree under `root`. Throws SnapshotFileError when the tree nests deeper
  // than kMaxNesting (what was written before the failure stays in `out`), and whatever `out`
  // throws. The tree must not change meanwhile.
  void Write(const AclNode& root, ByteSink& out) const;

  // Throws the same SnapshotFileError as Write would when the tree nests too deeply; writes nothing.
  void CheckNesting(const AclNode& root) const;

  // Reads one snapshot text from `text`: the root node, or null when the text is the literal null.
  // Any rejection throws SnapshotFileError naming the reason and its byte offset in the text; no
  // part of the tree read so far survives it.
  AclNodePtr Read(ByteSource& text) const;

  // A member name in written form, with its quotation marks and colon and, from the second member
  // of its object on, the comma before it: "Name": ,"RelativePath": and so on.
  const std::string& WrittenName(JsonMember member) const noexcept {
    return writtenNames_[static_cast<std::size_t>(member)];
  }

 private:
  AclJsonContext();

  std::array<std::string, kJsonMemberCount> writtenNames_;
};

}  // namespace zentorra

#pragma once
// The fourteen member names of the snapshot text, in the order the writer writes them. The writer
// writes them from this table and the reader matches against it, so the two cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentorra {

enum class JsonMember : std::uint8_t {
  // Node object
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
  // Rule object
  Identity,
  Rights,
  Sid,
  RawRights,
};

inline constexpr std::size_t kJsonMemberCount = 14;
inline constexpr JsonMember kFirstNodeMember = JsonMember::Name;
inline constexpr JsonMember kFirstRuleMember = JsonMember::Identity;

// All plain ASCII letters: they go out without escaping and are matched byte for byte.
inline constexpr std::array<std::string_view, kJsonMemberCount> kJsonMemberNames = {
    "Name",      "RelativePath", "IsDirectory", "Rules",      "Children",    "Size",   "FileCount",
    "DirectoryCount", "StatusIcon", "StatusColor", "Identity", "Rights", "Sid",    "RawRights"};

constexpr std::string_view JsonMemberName(JsonMember member) noexcept {
  return kJsonMemberNames[static_cast<std::size_t>(member)];
}

// True for the first member of its object, which has no comma before it.
constexpr bool IsFirstOfObject(JsonMember member) noexcept {
  return member == kFirstNodeMember || member == kFirstRuleMember;
}

}  // namespace zentorra

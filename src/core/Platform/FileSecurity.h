#pragma once
// The operating-system layer for access rules: reading an item's DACL and naming a SID.
// One interface; one implementation per platform (Platform/Linux/ on this system).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FolderListing.h"
#include "Platform/SystemResult.h"

namespace zentorra::platform {

// A security identifier: 48-bit identifier authority and up to 15 sub-authorities.
struct Sid {
  std::uint64_t Authority = 0;
  std::uint8_t SubAuthorityCount = 0;
  std::array<std::uint32_t, 15> SubAuthorities{};

  // Standard text form: "S-1-<authority>-<sub>-<sub>..." (all decimal, sub-authorities unsigned).
  std::string ToString() const;
  friend bool operator==(const Sid& a, const Sid& b) noexcept;
};

enum class AceKind : std::uint8_t { Allow, Deny, Other };

// ACE flag bits as stored.
inline constexpr std::uint8_t kObjectInherit = 0x01;
inline constexpr std::uint8_t kContainerInherit = 0x02;
inline constexpr std::uint8_t kNoPropagateInherit = 0x04;
inline constexpr std::uint8_t kInheritOnly = 0x08;
inline constexpr std::uint8_t kInherited = 0x10;

struct AceEntry {
  Sid Trustee;
  std::uint32_t Mask = 0;
  AceKind Kind = AceKind::Other;  // only ACE types 0 and 1 are Allow and Deny
  std::uint8_t Flags = 0;
  bool IsInherited() const noexcept { return (Flags & kInherited) != 0; }
  friend bool operator==(const AceEntry&, const AceEntry&) noexcept = default;
};

// A DACL in stored order, or a null DACL (no DACL at all: everyone has every right).
struct Dacl {
  bool IsNull = false;
  std::vector<AceEntry> Entries;
  friend bool operator==(const Dacl&, const Dacl&) = default;
};

// Value is meaningful only when Ok().
using DaclReadResult = SystemResult<Dacl>;

// Reads the DACL of a file or folder by its full path, following symbolic links.
DaclReadResult ReadDacl(const std::string& fullPath);

// Reads the DACL of `name` inside `folder` into `result`, following symbolic links, with calls
// relative to the open folder. `ownStatus`, when given, is what ReadItemStatus said of the item;
// for an item that is no link it spares a second stat. `result` is overwritten; its storage is
// reused, so a scan that keeps one per thread allocates nothing here.
void ReadDacl(const OpenFolder& folder, const std::string& name, const ItemStatus* ownStatus,
              DaclReadResult& result);

// ReadDacl learns once per file system which sources of rules it can have. This forgets all of
// it, so that a file system mounted since (possibly under a reused device number) is examined
// afresh. Call at the start of each scan; safe while other threads read.
void ResetFileSystemCache();

struct AccountName {
  std::string Domain;  // may be empty
  std::string Name;
};

// Names a SID when it denotes a user, group, alias, well-known group or computer; nothing
// otherwise (unknown, deleted, a domain) and on any failure.
std::optional<AccountName> LookupSid(const Sid& sid);

}  // namespace zentorra::platform

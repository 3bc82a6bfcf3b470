// Linux DACL reader. Sources, first one present wins:
//   1. security.NTACL   - the descriptor Samba keeps with each file it serves;
//   2. system.cifs_acl  - the remote server's descriptor, on CIFS/SMB client mounts only;
//   3. the POSIX ACL    - mapped to allow entries (the mode bits where the file system has no ACLs).
// What a file system can answer is learned once per device and cached, so a scan of millions of
// files does not pay for attributes that its file system can never hold.

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/FileSecurity.h"
#include "Platform/Linux/FileSecurityTesting.h"
#include "Platform/Linux/ItemLocation.h"
#include "Platform/Linux/StatConversion.h"
#include "Platform/Linux/SystemError.h"
#include "Platform/NtSecurityDescriptor.h"

namespace zentorra::platform {
namespace {

using linux_detail::ErrorFromErrno;
using linux_detail::GetAttribute;
using linux_detail::ItemLocation;

constexpr const char* kSambaAttribute = "security.NTACL";
constexpr const char* kCifsAttribute = "system.cifs_acl";
constexpr std::uint32_t kCifsMagic = 0xFF534D42;
constexpr std::uint32_t kSmb2Magic = 0xFE534D42;

// ---------------------------------------------------------------------------------------------
// Per-file-system knowledge.

struct FileSystemTraits {
  bool IsCifs = false;
  // Set the first time the file system answers "not supported"; never asked again afterwards.
  std::atomic<bool> SambaAttributeUnsupported{false};
  std::atomic<bool> CifsAttributeUnsupported{false};
  std::atomic<bool> PosixAclUnsupported{false};
};

// The shared map is consulted only on a thread's first item of a device; after that each thread
// answers from its own small cache, so the hot path takes no lock and writes no shared memory.
// A reset bumps the generation, which empties every thread's cache on its next use.
std::mutex traitsMutex;
std::map<dev_t, std::shared_ptr<FileSystemTraits>> traitsByDevice;  // guarded by traitsMutex
std::atomic<std::uint64_t> traitsGeneration{1};

struct LocalTraitsCache {
  std::uint64_t Generation = 0;
  std::vector<std::pair<dev_t, std::shared_ptr<FileSystemTraits>>> Entries;
};

bool IsUnsupported(int error) noexcept { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

// Returns the traits of the file system that holds `item` (device `device`), or the errno of a
// failed statfs.
std::pair<std::shared_ptr<FileSystemTraits>, int> TraitsFor(dev_t device, const ItemLocation& item) {
  thread_local LocalTraitsCache local;
  const std::uint64_t generation = traitsGeneration.load(std::memory_order_acquire);
  if (local.Generation != generation) {
    local.Entries.clear();
    local.Generation = generation;
  }
  for (const auto& [dev, traits] : local.Entries) {
    if (dev == device) return {traits, 0};
  }

  std::shared_ptr<FileSystemTraits> traits;
  {
    std::lock_guard lock(traitsMutex);
    if (auto it = traitsByDevice.find(device); it != traitsByDevice.end()) traits = it->second;
  }
  if (!traits) {
    struct statfs info{};
    // Once per device and thread: the path form costs nothing that matters here.
    if (statfs(item.FullPath().c_str(), &info) != 0) return {nullptr, errno};
    auto made = std::make_shared<FileSystemTraits>();
    const auto type = static_cast<std::uint32_t>(info.f_type);
    made->IsCifs = type == kCifsMagic || type == kSmb2Magic;
    std::lock_guard lock(traitsMutex);
    traits = traitsByDevice.try_emplace(device, std::move(made)).first->second;
  }
  local.Entries.emplace_back(device, traits);
  return {traits, 0};
}

// ---------------------------------------------------------------------------------------------
// Test hook: another attribute name for one of the descriptor sources.

struct AttributeOverride {
  std::string Name;
  testing::SourceKind Kind = testing::SourceKind::SambaNtAcl;
};

std::atomic<bool> overrideActive{false};
std::mutex overrideMutex;
AttributeOverride overrideValue;  // guarded by overrideMutex

std::optional<AttributeOverride> CurrentOverride() {
  if (!overrideActive.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(overrideMutex);
  return overrideValue;
}

// ---------------------------------------------------------------------------------------------
// Attributes.

enum class AttributeState { Found, Absent, Unsupported, Failed };

// A per-thread buffer for attribute values; it only grows, so most reads allocate nothing.
struct AttributeBuffer {
  std::unique_ptr<std::uint8_t[]> Data;
  std::size_t Capacity = 0;
  std::size_t Length = 0;

  void Reserve(std::size_t capacity) {
    if (capacity <= Capacity) return;
    Data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    Capacity = capacity;
  }
  std::span<const std::uint8_t> View() const noexcept { return {Data.get(), Length}; }
};

// Reads one extended attribute of `item` (following links) into `value`; `error` holds the errno
// when the state is Failed.
AttributeState ReadAttribute(const ItemLocation& item, const char* name, AttributeBuffer& value, int& error) {
  value.Reserve(4096);
  // The value can change size between the size query and the read: retry while it grows.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t length = GetAttribute(item, name, value.Data.get(), value.Capacity);
    if (length >= 0) {
      value.Length = static_cast<std::size_t>(length);
      return AttributeState::Found;
    }
    const int failure = errno;
    if (failure == ENODATA) return AttributeState::Absent;
    if (IsUnsupported(failure)) return AttributeState::Unsupported;
    if (failure != ERANGE) {
      error = failure;
      return AttributeState::Failed;
    }
    const ssize_t needed = GetAttribute(item, name, nullptr, 0);
    if (needed < 0) {
      const int sizeFailure = errno;
      if (sizeFailure == ENODATA) return AttributeState::Absent;
      error = sizeFailure;
      return AttributeState::Failed;
    }
    value.Reserve(static_cast<std::size_t>(needed) + 1);
  }
  error = ERANGE;
  return AttributeState::Failed;
}

void Fail(DaclReadResult& result, SystemError error) { result.Error = std::move(error); }

// Decodes an attribute value; a failure names the attribute.
void Decode(std::span<const std::uint8_t> value, const std::string& attribute, testing::SourceKind kind,
            DaclReadResult& result) {
  result = kind == testing::SourceKind::SambaNtAcl ? DecodeNtAclAttribute(value)
                                                   : DecodeSelfRelativeSecurityDescriptor(value);
  if (!result.Ok()) result.Error.Message = attribute + ": " + result.Error.Message;
}

// ---------------------------------------------------------------------------------------------
// POSIX ACL to DACL.

constexpr std::uint8_t kDefaultEntryFlags = kObjectInherit | kContainerInherit | kInheritOnly;

Sid MakeSid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities) {
  Sid sid;
  sid.Authority = authority;
  for (const std::uint32_t sub : subAuthorities) sid.SubAuthorities[sid.SubAuthorityCount++] = sub;
  return sid;
}

Sid UnixUserSid(std::uint32_t uid) { return MakeSid(22, {1, uid}); }
Sid UnixGroupSid(std::uint32_t gid) { return MakeSid(22, {2, gid}); }

// rwx as bits 4, 2, 1.
std::uint32_t MaskForPermissions(unsigned permissions) noexcept {
  if ((permissions & 7) == 7) return 0x001F01FF;
  std::uint32_t mask = 0;
  if (permissions & 4) mask |= 0x00120089;
  if (permissions & 2) mask |= 0x00120116;
  if (permissions & 1) mask |= 0x001200A0;
  return mask;
}

// One POSIX ACL reduced to what the mapping needs.
struct PosixAcl {
  unsigned Owner = 0;
  std::vector<std::pair<std::uint32_t, unsigned>> Users;  // qualifier, permissions, in stored order
  unsigned Group = 0;
  std::vector<std::pair<std::uint32_t, unsigned>> Groups;
  unsigned Other = 0;
  std::optional<unsigned> Mask;
  bool Empty = true;
};

PosixAcl FromMode(mode_t mode) {
  PosixAcl acl;
  acl.Owner = (mode >> 6) & 7;
  acl.Group = (mode >> 3) & 7;
  acl.Other = mode & 7;
  acl.Empty = false;
  return acl;
}

// Returns 0, or an errno when the ACL cannot be walked.
int ReadPosixAcl(acl_t acl, PosixAcl& out) {
  acl_entry_t entry;
  for (int step = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); step == 1;
       step = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    acl_permset_t permset;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permset) != 0) return errno;
    const unsigned permissions = (acl_get_perm(permset, ACL_READ) == 1 ? 4u : 0u) |
                                 (acl_get_perm(permset, ACL_WRITE) == 1 ? 2u : 0u) |
                                 (acl_get_perm(permset, ACL_EXECUTE) == 1 ? 1u : 0u);
    out.Empty = false;
    switch (tag) {
      case ACL_USER_OBJ:
        out.Owner = permissions;
        break;
      case ACL_GROUP_OBJ:
        out.Group = permissions;
        break;
      case ACL_OTHER:
        out.Other = permissions;
        break;
      case ACL_MASK:
        out.Mask = permissions;
        break;
      case ACL_USER:
      case ACL_GROUP: {
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr) return errno;
        const auto id = static_cast<std::uint32_t>(*static_cast<id_t*>(qualifier));
        acl_free(qualifier);
        (tag == ACL_USER ? out.Users : out.Groups).emplace_back(id, permissions);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// Appends the allow entries of one ACL: owner, named users, owning group, named groups, other.
// The mask limits every entry but the owner's and other's; a permission set that grants nothing
// gives no entry.
void AppendEntries(const PosixAcl& acl, const Sid& owner, const Sid& group, std::uint8_t flags,
                   std::vector<AceEntry>& out) {
  const unsigned limit = acl.Mask.value_or(7);
  const auto add = [&](const Sid& sid, unsigned permissions) {
    const std::uint32_t mask = MaskForPermissions(permissions);
    if (mask != 0) out.push_back(AceEntry{sid, mask, AceKind::Allow, flags});
  };
  add(owner, acl.Owner);
  for (const auto& [uid, permissions] : acl.Users) add(UnixUserSid(uid), permissions & limit);
  add(group, acl.Group & limit);
  for (const auto& [gid, permissions] : acl.Groups) add(UnixGroupSid(gid), permissions & limit);
  add(MakeSid(1, {0}), acl.Other);
}

struct AclHandle {
  acl_t Value;
  ~AclHandle() {
    if (Value != nullptr) acl_free(Value);
  }
};

enum class PosixAclState { Stored, NotStored, Unsupported };

// Reads one POSIX ACL of `item` into `out`; returns 0 or an errno. The attribute is probed first,
// relative to the item's folder: most items carry no ACL, and for them this spares libacl's path
// walk, its own stat and its allocations.
int ReadStoredPosixAcl(const ItemLocation& item, acl_type_t type, PosixAcl& out, PosixAclState& state) {
  const char* attribute = type == ACL_TYPE_ACCESS ? "system.posix_acl_access" : "system.posix_acl_default";
  const ssize_t size = GetAttribute(item, attribute, nullptr, 0);
  if (size == 0) {  // libacl too reads an empty value as no ACL
    state = PosixAclState::NotStored;
    return 0;
  }
  if (size < 0) {
    const int error = errno;
    if (error == ENODATA) {
      state = PosixAclState::NotStored;
      return 0;
    }
    if (IsUnsupported(error)) {
      state = PosixAclState::Unsupported;
      return 0;
    }
    return error;
  }
  AclHandle handle{acl_get_file(item.FullPath().c_str(), type)};
  if (handle.Value == nullptr) {
    const int error = errno;
    if (!IsUnsupported(error)) return error;
    state = PosixAclState::Unsupported;
    return 0;
  }
  state = PosixAclState::Stored;
  return ReadPosixAcl(handle.Value, out);
}

void ReadPosixDacl(const ItemLocation& item, const ItemStatus& info, FileSystemTraits& traits,
                   DaclReadResult& result) {
  PosixAcl access;
  std::optional<PosixAcl> defaults;
  if (!traits.PosixAclUnsupported.load(std::memory_order_relaxed)) {
    PosixAclState state = PosixAclState::NotStored;
    if (const int error = ReadStoredPosixAcl(item, ACL_TYPE_ACCESS, access, state); error != 0) {
      return Fail(result, ErrorFromErrno(error));
    }
    if (state == PosixAclState::Unsupported) {
      traits.PosixAclUnsupported.store(true, std::memory_order_relaxed);
    } else if (info.IsDirectory) {
      PosixAcl parsed;
      PosixAclState defaultState = PosixAclState::NotStored;
      if (const int error = ReadStoredPosixAcl(item, ACL_TYPE_DEFAULT, parsed, defaultState); error != 0) {
        return Fail(result, ErrorFromErrno(error));
      }
      if (defaultState == PosixAclState::Stored && !parsed.Empty) defaults = std::move(parsed);
    }
    if (state != PosixAclState::Stored) access = FromMode(info.Mode);
  } else {
    access = FromMode(info.Mode);
  }

  AppendEntries(access, UnixUserSid(info.Owner), UnixGroupSid(info.Group), 0, result.Value.Entries);
  if (defaults) {
    AppendEntries(*defaults, MakeSid(3, {0}), MakeSid(3, {1}), kDefaultEntryFlags, result.Value.Entries);
  }
}

std::string NotFileOrFolderMessage(std::uint32_t mode) {
  const char* kind = S_ISLNK(mode)    ? "symbolic link"
                     : S_ISCHR(mode)  ? "character device"
                     : S_ISBLK(mode)  ? "block device"
                     : S_ISFIFO(mode) ? "named pipe"
                     : S_ISSOCK(mode) ? "socket"
                                      : "unknown item type";
  return std::string("Not a regular file or folder (") + kind + ")";
}

}  // namespace

namespace testing {

void SetSecurityDescriptorAttributeForTesting(const std::string& attributeName, SourceKind kind) {
  {
    std::lock_guard lock(overrideMutex);
    overrideValue = AttributeOverride{attributeName, kind};
  }
  overrideActive.store(true, std::memory_order_release);
  ResetFileSystemCache();
}

void ClearSecurityDescriptorAttributeForTesting() {
  overrideActive.store(false, std::memory_order_release);
  ResetFileSystemCache();
}

}  // namespace testing

void ResetFileSystemCache() {
  std::lock_guard lock(traitsMutex);
  traitsByDevice.clear();
  traitsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

// The DACL of what `item` names, following links; `ownStatus` is the item's own status when known.
void ReadDaclAt(const ItemLocation& item, const ItemStatus* ownStatus, DaclReadResult& result) {
  result.Value.IsNull = false;
  result.Value.Entries.clear();
  result.Error = {};

  ItemStatus info;
  if (ownStatus != nullptr && !ownStatus->IsLink) {
    info = *ownStatus;  // an item that is no link is its own target
  } else {
    struct stat target{};
    if (fstatat(item.Folder(), item.Name(), &target, 0) != 0) return Fail(result, ErrorFromErrno(errno));
    info = linux_detail::ToItemStatus(target);
  }
  if (!info.IsRegularFile && !info.IsDirectory) return Fail(result, SystemError{0, NotFileOrFolderMessage(info.Mode)});

  auto [traits, statfsError] = TraitsFor(static_cast<dev_t>(info.Device), item);
  if (!traits) return Fail(result, ErrorFromErrno(statfsError));

  const std::optional<AttributeOverride> testOverride = CurrentOverride();
  thread_local AttributeBuffer value;

  // One source attribute: decoded when present (true), skipped when absent or unsupported (and
  // never asked again on this file system once unsupported), a failure on any other error.
  const auto trySource = [&](const std::string& name, testing::SourceKind kind, std::atomic<bool>& unsupported) {
    if (unsupported.load(std::memory_order_relaxed)) return false;
    int error = 0;
    switch (ReadAttribute(item, name.c_str(), value, error)) {
      case AttributeState::Found:
        Decode(value.View(), name, kind, result);
        return true;
      case AttributeState::Absent:
        return false;
      case AttributeState::Unsupported:
        unsupported.store(true, std::memory_order_relaxed);
        return false;
      case AttributeState::Failed:
        break;
    }
    Fail(result, ErrorFromErrno(error));
    return true;
  };

  const bool sambaOverridden = testOverride && testOverride->Kind == testing::SourceKind::SambaNtAcl;
  const bool cifsOverridden = testOverride && testOverride->Kind == testing::SourceKind::SelfRelative;
  static const std::string kSambaName = kSambaAttribute;
  static const std::string kCifsName = kCifsAttribute;

  if (trySource(sambaOverridden ? testOverride->Name : kSambaName, testing::SourceKind::SambaNtAcl,
                traits->SambaAttributeUnsupported)) {
    return;
  }
  if (traits->IsCifs || cifsOverridden) {
    if (trySource(cifsOverridden ? testOverride->Name : kCifsName, testing::SourceKind::SelfRelative,
                  traits->CifsAttributeUnsupported)) {
      return;
    }
  }
  ReadPosixDacl(item, info, *traits, result);
}

}  // namespace

DaclReadResult ReadDacl(const std::string& fullPath) {
  DaclReadResult result;
  ReadDaclAt(ItemLocation(fullPath), nullptr, result);
  return result;
}

void ReadDacl(const OpenFolder& folder, const std::string& name, const ItemStatus* ownStatus,
              DaclReadResult& result) {
  ReadDaclAt(ItemLocation(folder.NativeHandle(), folder.Path(), name), ownStatus, result);
}

}  // namespace zentorra::platform

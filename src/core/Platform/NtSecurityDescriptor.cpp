#include "Platform/NtSecurityDescriptor.h"

#include <cstring>
#include <string>

namespace zentorra::platform {
namespace {

constexpr std::size_t kDescriptorHeaderSize = 20;
constexpr std::size_t kAclHeaderSize = 8;
constexpr std::size_t kAceHeaderSize = 8;
constexpr std::size_t kSidHeaderSize = 8;
constexpr std::size_t kMaxSubAuthorities = 15;
constexpr std::size_t kGuidSize = 16;

constexpr std::uint32_t kObjectTypePresent = 0x1;
constexpr std::uint32_t kInheritedObjectTypePresent = 0x2;

// Little-endian reads at offsets already checked by the caller.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Size() const noexcept { return data_.size(); }

  // True when [offset, offset + length) lies inside the buffer. Written so that no sum can
  // overflow, whatever the two values are.
  bool Holds(std::size_t offset, std::size_t length) const noexcept {
    return offset <= data_.size() && length <= data_.size() - offset;
  }

  std::uint8_t U8(std::size_t offset) const noexcept { return data_[offset]; }
  std::uint16_t U16(std::size_t offset) const noexcept {
    return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  std::uint32_t U32(std::size_t offset) const noexcept {
    return static_cast<std::uint32_t>(data_[offset]) | (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
  }
  const std::uint8_t* At(std::size_t offset) const noexcept { return data_.data() + offset; }

 private:
  std::span<const std::uint8_t> data_;
};

DaclReadResult Malformed(std::string detail) {
  DaclReadResult result;
  result.Error.Message = "malformed security descriptor: " + std::move(detail);
  return result;
}

std::string EntryText(std::size_t index) { return "entry " + std::to_string(index); }

// The object ACE layouts: a u32 of object flags, then the GUIDs those flags announce, then the SID.
bool HasObjectLayout(std::uint8_t type) noexcept {
  switch (type) {
    case 5:   // object allow
    case 6:   // object deny
    case 7:   // object audit
    case 8:   // object alarm
    case 11:  // callback object allow
    case 12:  // callback object deny
    case 15:  // callback object audit
    case 16:  // callback object alarm
      return true;
    default:
      return false;
  }
}

// Reads the SID at `offset`; it must end at or before `limit`. Returns an empty text on success,
// otherwise what is wrong.
std::string ReadSid(const Bytes& bytes, std::size_t offset, std::size_t limit, Sid& sid) {
  if (offset > limit || limit - offset < kSidHeaderSize) return "the SID extends past the end of the entry";
  const std::size_t count = bytes.U8(offset + 1);
  if (count > kMaxSubAuthorities) {
    return "the SID has " + std::to_string(count) + " sub-authorities (at most 15)";
  }
  if (limit - offset - kSidHeaderSize < count * 4) return "the SID extends past the end of the entry";
  std::uint64_t authority = 0;
  for (std::size_t i = 0; i < 6; ++i) authority = (authority << 8) | bytes.U8(offset + 2 + i);  // big-endian
  sid.Authority = authority;
  sid.SubAuthorityCount = static_cast<std::uint8_t>(count);
  sid.SubAuthorities.fill(0);
  for (std::size_t i = 0; i < count; ++i) sid.SubAuthorities[i] = bytes.U32(offset + kSidHeaderSize + 4 * i);
  return {};
}

DaclReadResult DecodeAcl(const Bytes& bytes, std::size_t aclOffset) {
  if (!bytes.Holds(aclOffset, kAclHeaderSize)) {
    return Malformed("the DACL at offset " + std::to_string(aclOffset) + " extends past the end of the value");
  }
  const std::size_t aclSize = bytes.U16(aclOffset + 2);
  const std::uint32_t aceCount = bytes.U32(aclOffset + 4);
  if (aclSize < kAclHeaderSize) {
    return Malformed("the DACL size " + std::to_string(aclSize) + " is smaller than its header");
  }
  if (!bytes.Holds(aclOffset, aclSize)) {
    return Malformed("the DACL size " + std::to_string(aclSize) + " extends past the end of the value");
  }
  // Every entry takes at least its 8-byte header, which bounds the count before anything is
  // allocated for it.
  const std::size_t capacity = (aclSize - kAclHeaderSize) / kAceHeaderSize;
  if (aceCount > capacity) {
    return Malformed("the DACL claims " + std::to_string(aceCount) + " entries but its " + std::to_string(aclSize) +
                     " bytes hold at most " + std::to_string(capacity));
  }

  DaclReadResult result;
  result.Value.Entries.reserve(aceCount);
  const std::size_t aclEnd = aclOffset + aclSize;
  std::size_t aceOffset = aclOffset + kAclHeaderSize;
  for (std::size_t index = 0; index < aceCount; ++index) {
    if (aclEnd - aceOffset < kAceHeaderSize) {
      return Malformed(EntryText(index) + " extends past the end of the DACL");
    }
    const std::uint8_t type = bytes.U8(aceOffset);
    const std::uint8_t flags = bytes.U8(aceOffset + 1);
    const std::size_t aceSize = bytes.U16(aceOffset + 2);
    const std::uint32_t mask = bytes.U32(aceOffset + 4);
    if (aceSize < kAceHeaderSize) {
      return Malformed(EntryText(index) + " has size " + std::to_string(aceSize) + ", smaller than its header");
    }
    if (aceSize > aclEnd - aceOffset) return Malformed(EntryText(index) + " extends past the end of the DACL");
    const std::size_t aceEnd = aceOffset + aceSize;

    std::size_t sidOffset = aceOffset + kAceHeaderSize;
    if (HasObjectLayout(type)) {
      if (aceEnd - sidOffset < 4) return Malformed(EntryText(index) + ": the object flags extend past the end of the entry");
      const std::uint32_t objectFlags = bytes.U32(sidOffset);
      sidOffset += 4;
      for (const std::uint32_t bit : {kObjectTypePresent, kInheritedObjectTypePresent}) {
        if ((objectFlags & bit) == 0) continue;
        if (aceEnd - sidOffset < kGuidSize) {
          return Malformed(EntryText(index) + ": the object GUIDs extend past the end of the entry");
        }
        sidOffset += kGuidSize;
      }
    }

    AceEntry entry;
    if (std::string problem = ReadSid(bytes, sidOffset, aceEnd, entry.Trustee); !problem.empty()) {
      return Malformed(EntryText(index) + ": " + problem);
    }
    entry.Mask = mask;
    entry.Flags = flags;
    entry.Kind = type == 0 ? AceKind::Allow : type == 1 ? AceKind::Deny : AceKind::Other;
    result.Value.Entries.push_back(entry);
    // Bytes between the end of the SID and the entry's size (callback data, padding) are skipped.
    aceOffset = aceEnd;
  }
  return result;
}

// The descriptor header starts at `start`; its offsets count from byte 0 of `bytes` (which is the
// descriptor's own start for a plain descriptor).
DaclReadResult DecodeDescriptor(const Bytes& bytes, std::size_t start) {
  if (!bytes.Holds(start, kDescriptorHeaderSize)) {
    return Malformed("the descriptor header extends past the end of the value");
  }
  const std::uint32_t daclOffset = bytes.U32(start + 16);
  // Offset 0 is a null DACL whether or not the "DACL present" control bit is set.
  if (daclOffset == 0) {
    DaclReadResult result;
    result.Value.IsNull = true;
    return result;
  }
  return DecodeAcl(bytes, daclOffset);
}

}  // namespace

DaclReadResult DecodeSelfRelativeSecurityDescriptor(std::span<const std::uint8_t> descriptor) {
  return DecodeDescriptor(Bytes(descriptor), 0);
}

DaclReadResult DecodeNtAclAttribute(std::span<const std::uint8_t> value) {
  const Bytes bytes(value);
  if (!bytes.Holds(0, 8)) return Malformed("the value is too short for its header");
  const std::uint16_t version = bytes.U16(0);
  const std::uint16_t selector = bytes.U16(2);
  if (version < 1 || version > 4) return Malformed("unknown version " + std::to_string(version));
  if (selector != version) {
    return Malformed("the version selector " + std::to_string(selector) + " does not match version " +
                     std::to_string(version));
  }
  if (bytes.U32(4) == 0) return Malformed("the version payload is absent");

  std::size_t start = 0;
  switch (version) {
    case 1:
      start = 8;  // the payload pointer is the descriptor pointer
      break;
    case 2:
    case 3:
    case 4:
      if (!bytes.Holds(8, 4)) return Malformed("the value is too short for its header");
      if (bytes.U32(8) == 0) return Malformed("the descriptor is absent");
      if (version == 2) {
        start = 28;  // 16-byte hash
      } else if (version == 3) {
        start = 80;  // hash type, 64-byte hash, 2 pad bytes
      } else {
        // 78: the description, NUL-terminated with no length, then padding to 4, the 8-byte time
        // and the 64-byte POSIX ACL hash.
        constexpr std::size_t descriptionStart = 78;
        if (!bytes.Holds(descriptionStart, 1)) return Malformed("the value is too short for its header");
        const void* nul = std::memchr(bytes.At(descriptionStart), 0, bytes.Size() - descriptionStart);
        if (nul == nullptr) return Malformed("the description is not terminated");
        const std::size_t afterDescription = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) -
                                                                      bytes.At(0)) + 1;
        const std::size_t timeStart = (afterDescription + 3) & ~std::size_t{3};
        start = timeStart + 8 + 64;
      }
      break;
  }
  return DecodeDescriptor(bytes, start);
}

}  // namespace zentorra::platform

#pragma once
// Decoding NT security descriptors stored as bytes: Samba's `security.NTACL` attribute value and
// the plain self-relative descriptor a CIFS client mount hands out. Pure functions over a byte
// buffer; no I/O, usable on any platform and from any thread.
//
// Only the DACL is decoded: the owner, the group and the SACL are neither read nor checked, as a
// DACL-only query would not see them either. Every offset, size and count read from the buffer is
// checked against the bytes actually present before anything is read; a value that does not fit
// makes the whole descriptor malformed (nothing is capped or skipped silently).
// Revision fields and the control bits are not checked: Samba's own parser ignores them too, and
// refusing what Samba serves would only hide rules.
//
// Failures carry a message that starts with "malformed security descriptor: ".

#include <cstdint>
#include <span>

#include "Platform/FileSecurity.h"

namespace zentorra::platform {

// Samba's `security.NTACL` value, versions 1 to 4. Descriptor offsets count from byte 0 of the
// value. A v3/v4 hash is not verified: the stored descriptor is used as it is.
DaclReadResult DecodeNtAclAttribute(std::span<const std::uint8_t> value);

// A self-relative security descriptor starting at byte 0; its offsets count from its start.
DaclReadResult DecodeSelfRelativeSecurityDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace zentorra::platform

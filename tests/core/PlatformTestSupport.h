#pragma once
// Shared helpers of the platform-layer tests: descriptor fixtures, a small descriptor builder, a
// readable text form of a DACL and writing small files.

#include <gtest/gtest.h>

#include <sys/acl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/FileSecurity.h"

namespace zentorra::platform::test_support {

using Bytes = std::vector<std::uint8_t>;

inline std::filesystem::path NtAclFixtureDir() { return std::filesystem::path(ZENTORRA_TEST_DATA_DIR) / "ntacl"; }

inline Bytes ReadBinary(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets a POSIX ACL given in its text form ("u::rw-,u:65534:r--,g::r--,m::rw-,o::---").
inline void SetPosixAcl(const std::string& path, acl_type_t type, const char* text) {
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  const int result = acl_set_file(path.c_str(), type, acl);
  acl_free(acl);
  ASSERT_EQ(result, 0) << text << ": " << std::strerror(errno);
}

inline Bytes LoadFixture(const std::string& name) { return ReadBinary(NtAclFixtureDir() / (name + ".bin")); }

// "S-1-5-32-544" to a Sid (test input is trusted).
inline Sid ParseSid(const std::string& text) {
  Sid sid;
  std::istringstream in(text.substr(4));  // after "S-1-"
  std::string part;
  std::getline(in, part, '-');
  sid.Authority = std::stoull(part);
  while (std::getline(in, part, '-')) sid.SubAuthorities[sid.SubAuthorityCount++] = std::stoul(part);
  return sid;
}

// One entry as "A 00 001f01ff S-1-5-32-544" (kind A/D/O, flags, mask); entries joined by " | ";
// a null DACL is "null". Failures print readably this way.
inline std::string Describe(const AceEntry& entry) {
  char head[32];
  const char kind = entry.Kind == AceKind::Allow ? 'A' : entry.Kind == AceKind::Deny ? 'D' : 'O';
  std::snprintf(head, sizeof head, "%c %02x %08x ", kind, entry.Flags, entry.Mask);
  return head + entry.Trustee.ToString();
}

inline std::string Describe(const Dacl& dacl) {
  if (dacl.IsNull) return "null";
  std::string text;
  for (const AceEntry& entry : dacl.Entries) {
    if (!text.empty()) text += " | ";
    text += Describe(entry);
  }
  return text;
}

inline std::string Describe(const DaclReadResult& result) {
  return result.Ok() ? Describe(result.Value) : "error: " + result.Error.Message;
}

// --- Building descriptors byte by byte ---------------------------------------------------------

// Appending through resize rather than push_back keeps GCC 12's -Warray-bounds false positive on
// small byte vectors away.
inline void Put16(Bytes& out, std::uint16_t v) {
  const std::size_t at = out.size();
  out.resize(at + 2);
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Set32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Set16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline Bytes SidBytes(const std::string& text) {
  const Sid sid = ParseSid(text);
  Bytes out{1, sid.SubAuthorityCount};
  for (int i = 5; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(sid.Authority >> (8 * i)));
  for (int i = 0; i < sid.SubAuthorityCount; ++i) Put32(out, sid.SubAuthorities[i]);
  return out;
}

// A plain ACE: header, SID, then `trailer` (application data or padding) inside its size.
inline Bytes Ace(std::uint8_t type, std::uint8_t flags, std::uint32_t mask, const std::string& sid,
                 const Bytes& trailer = {}) {
  const Bytes sidBytes = SidBytes(sid);
  Bytes out{type, flags};
  Put16(out, static_cast<std::uint16_t>(8 + sidBytes.size() + trailer.size()));
  Put32(out, mask);
  out.insert(out.end(), sidBytes.begin(), sidBytes.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// An object ACE with the GUIDs its flags announce (filled with a recognisable pattern).
inline Bytes ObjectAce(std::uint8_t type, std::uint32_t objectFlags, std::uint32_t mask, const std::string& sid) {
  Bytes body;
  Put32(body, objectFlags);
  if (objectFlags & 1) body.insert(body.end(), 16, 0xAB);
  if (objectFlags & 2) body.insert(body.end(), 16, 0xCD);
  const Bytes sidBytes = SidBytes(sid);
  body.insert(body.end(), sidBytes.begin(), sidBytes.end());
  Bytes out{type, 0};
  Put16(out, static_cast<std::uint16_t>(8 + body.size()));
  Put32(out, mask);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An ACL of the given ACEs; `extra` unused bytes at its end are counted in its size.
inline Bytes Acl(std::initializer_list<Bytes> aces, std::size_t extra = 0) {
  Bytes body;
  for (const Bytes& ace : aces) body.insert(body.end(), ace.begin(), ace.end());
  body.insert(body.end(), extra, 0);
  Bytes out;
  Put16(out, 2);
  Put16(out, static_cast<std::uint16_t>(8 + body.size()));
  Put32(out, static_cast<std::uint32_t>(aces.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A self-relative descriptor: header, owner, DACL; offsets from its start. An empty `dacl` gives a
// DACL offset of 0 (a null DACL).
inline Bytes Descriptor(const Bytes& dacl, std::uint16_t control = 0x8004) {
  Bytes out{1, 0};
  Put16(out, control);
  const Bytes owner = SidBytes("S-1-5-32-544");
  Put32(out, 20);                                                              // owner
  Put32(out, 0);                                                               // group
  Put32(out, 0);                                                               // SACL
  Put32(out, dacl.empty() ? 0 : static_cast<std::uint32_t>(20 + owner.size()));  // DACL
  out.insert(out.end(), owner.begin(), owner.end());
  out.insert(out.end(), dacl.begin(), dacl.end());
  return out;
}

// Wraps a self-relative descriptor as a version 1 security.NTACL value (offsets from byte 0).
inline Bytes NtAclV1(const Bytes& descriptor) {
  Bytes out;
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, 0x00020000);
  Bytes rebased = descriptor;
  for (std::size_t field = 4; field <= 16; field += 4) {
    std::uint32_t offset = rebased[field] | (rebased[field + 1] << 8) | (rebased[field + 2] << 16) |
                           (static_cast<std::uint32_t>(rebased[field + 3]) << 24);
    if (offset != 0) Set32(rebased, field, offset + 8);
  }
  out.insert(out.end(), rebased.begin(), rebased.end());
  return out;
}

// The plain descriptor inside a security.NTACL value whose descriptor starts at `start`, with its
// offsets rebased to its own start: what a CIFS mount would hand out for the same rules.
inline Bytes PlainDescriptorFrom(const Bytes& value, std::size_t start) {
  Bytes out(value.begin() + static_cast<std::ptrdiff_t>(start), value.end());
  for (std::size_t field = 4; field <= 16; field += 4) {
    std::uint32_t offset = out[field] | (out[field + 1] << 8) | (out[field + 2] << 16) |
                           (static_cast<std::uint32_t>(out[field + 3]) << 24);
    if (offset != 0) Set32(out, field, offset - static_cast<std::uint32_t>(start));
  }
  return out;
}

// --- File-system helpers -----------------------------------------------------------------------

inline void WriteFile(const std::string& path, const std::string& content = {}) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace zentorra::platform::test_support

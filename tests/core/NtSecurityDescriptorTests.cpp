/*
 * Tests the decoding of security descriptors, both from a file's security.NTACL attribute and in
 * plain self-relative form. Fixture .bin files are decoded and compared, in Describe's one-line
 * form, with what Samba recorded in the matching .info.txt dump, which SambaParse reads.
 * DescriptorStart finds the plain descriptor inside each attribute, so the same bytes are checked
 * in both forms. Built descriptors then cover further layouts and malformed values with their
 * expected error text. Three fuzz tests truncate, mutate and randomise bytes, and DecodeBoth
 * accepts only a bounded result or an error with the fixed prefix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "Platform/NtSecurityDescriptor.h"

namespace zentorra::platform {
namespace {

using namespace test_support;

// Where each fixture's descriptor starts inside its security.NTACL value.
std::size_t DescriptorStart(const Bytes& value) {
  // The first byte is the attribute's version. Versions 1 to 3 put the descriptor at a fixed
  // offset, and any other value is handled as version 4, whose descriptor follows a NUL-terminated
  // text.
  switch (value[0]) {
    case 1:
      return 8;
    case 2:
      return 28;
    case 3:
      return 80;
    default: {
      // The text is searched from offset 78 onward. A NUL at 90 gives after = 91, which is rounded
      // up to 92 and plus 72, so the descriptor starts at 164.
      const auto nul = std::find(value.begin() + 78, value.end(), 0);
      const std::size_t after = static_cast<std::size_t>(nul - value.begin()) + 1;
      return ((after + 3) & ~std::size_t{3}) + 72;
    }
  }
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  // Only spaces are stripped, and an empty or all-space line gives an empty string; " a b "
  // becomes "a b".
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Samba's own parse of the fixture (the ndr_print dump in its .info.txt), in Describe form;
// nothing when the file holds no such dump.
std::optional<std::string> SambaParse(const std::filesystem::path& infoPath) {
  std::ifstream in(infoPath);
  std::string line;
  std::size_t daclIndent = std::string::npos;
  Dacl dacl;
  struct Pending {
    std::optional<int> Type;
    std::optional<std::uint8_t> Flags;
    std::optional<std::uint32_t> Mask;
    std::optional<std::string> Trustee;
  };
  std::vector<Pending> aces;
  while (std::getline(in, line)) {
    // Indentation is the dump's only nesting, so it decides where the DACL's block ends.
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    const std::size_t colon = line.find(':');
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = colon == std::string::npos ? std::string() : Trim(line.substr(colon + 1));
    if (daclIndent == std::string::npos) {
      // Only a "dacl" key with a space before its colon opens the block. A NULL value means a null
      // DACL, returned as "null" to match the expected text.
      if (key == "dacl" && colon != std::string::npos && line[colon - 1] == ' ') {
        if (value == "NULL") return "null";
        daclIndent = indent;
      }
      continue;
    }
    // The first line indented no deeper than "dacl" ends its block, so nothing after it is read as
    // an entry.
    if (indent <= daclIndent) break;
    // Each "aces : struct security_ace" line starts a new entry; fields seen before the first one
    // are skipped.
    if (key == "aces" && value == "struct security_ace") {
      aces.emplace_back();
      continue;
    }
    if (aces.empty()) continue;
    Pending& ace = aces.back();
    // The first "type" and "flags" of an entry are its own; deeper ones belong to its object part.
    if (key == "type" && !ace.Type) {
      // The type is the number after the last '(', so a value such as "NAME (1)" gives 1.
      ace.Type = std::stoi(value.substr(value.rfind('(') + 1));
    } else if (key == "flags" && !ace.Flags) {
      // stoul with base 16 accepts a 0x prefix; the flags are cut to 8 bits.
      ace.Flags = static_cast<std::uint8_t>(std::stoul(value, nullptr, 16));
    } else if (key == "access_mask") {
      ace.Mask = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    } else if (key == "trustee") {
      ace.Trustee = value;
    }
  }
  // Without any dacl line the result is nothing, which the fixture test reports as a missing
  // expectation.
  if (daclIndent == std::string::npos) return std::nullopt;
  for (const Pending& ace : aces) {
    // An entry missing any field yields a text that no decoded result can equal, so the fixture
    // fails instead of passing on a partial parse.
    if (!ace.Type || !ace.Flags || !ace.Mask || !ace.Trustee) return "unparsed dump";
    AceEntry entry;
    // Type 0 is an allow entry and type 1 a deny entry; every other type is Other, printed as O.
    entry.Kind = *ace.Type == 0 ? AceKind::Allow : *ace.Type == 1 ? AceKind::Deny : AceKind::Other;
    entry.Flags = *ace.Flags;
    entry.Mask = *ace.Mask;
    entry.Trustee = ParseSid(*ace.Trustee);
    dacl.Entries.push_back(entry);
  }
  return Describe(dacl);
}

// In Describe's form each entry is a kind letter, the flags as two hex digits, the mask as eight,
// and the SID, with entries joined by " | ".
constexpr const char* kBasicRules = "A 00 001f01ff S-1-5-32-544 | A 00 00120089 S-1-1-0";

// The synthetic fixtures carry a hex dump instead of Samba's parse; their rules are the basic two.
std::optional<std::string> ExpectedRules(const std::filesystem::path& bin) {
  const std::string stem = bin.stem().string();
  // These two fixtures have no Samba dump to read, so their expectation is given here.
  if (stem == "41_v4_synthetic_gpfs_desc" || stem == "42_v4_synthetic_empty_desc") return kBasicRules;
  return SambaParse(bin.parent_path() / (stem + ".info.txt"));
}

std::vector<std::filesystem::path> FixtureFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(NtAclFixtureDir())) {
    if (item.path().extension() == ".bin") files.push_back(item.path());
  }
  // directory_iterator's order is unspecified. Sorting keeps the order of fixtures, and so the
  // mutation test's random sequence across them, the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

// Every fixture decodes to exactly what Samba's own parser recorded: the versions 1 to 4, each kind
// of v4 description, null and empty DACLs, object ACEs, SACLs, deny entries out of order.
TEST(NtAclFixtures, DecodeAsSambaParsedThem) {
  const auto files = FixtureFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& bin : files) {
    SCOPED_TRACE(bin.filename().string());
    const std::optional<std::string> expected = ExpectedRules(bin);
    // A fixture with no expectation fails here rather than being skipped.
    ASSERT_TRUE(expected.has_value()) << "no expectation for this fixture";
    const Bytes value = ReadBinary(bin);
    EXPECT_EQ(Describe(DecodeNtAclAttribute(value)), *expected);
    // The same descriptor in the plain form a CIFS mount hands out decodes the same.
    EXPECT_EQ(Describe(DecodeSelfRelativeSecurityDescriptor(PlainDescriptorFrom(value, DescriptorStart(value)))),
              *expected);
  }
}

// A few fixtures spelt out, so that the dump reader above cannot hide a fault shared with the decoder.
TEST(NtAclFixtures, KeyCasesSpeltOut) {
  struct Case {
    const char* fixture;
    const char* expected;
  };
  const Case cases[] = {
      {"30_v1_allow_basic", kBasicRules},
      {"40_v2_synthetic", kBasicRules},
      {"20_v3_allow_basic", kBasicRules},
      {"01_allow_basic", kBasicRules},
      {"41_v4_synthetic_gpfs_desc", kBasicRules},
      {"42_v4_synthetic_empty_desc", kBasicRules},
      {"08_null_dacl", "null"},     // DACL offset 0 with "DACL present" set
      {"32_v1_null_dacl", "null"},  // DACL offset 0 with it clear
      {"09_empty_dacl", ""},
      {"11_sacl_audit", "A 00 001f01ff S-1-5-32-544"},
      {"12_no_owner_group", "A 00 00120089 S-1-1-0"},
      {"10_object_ace",
       "O 00 001f01ff S-1-1-0 | O 02 00000003 S-1-5-11 | O 00 00000010 S-1-5-21-1-2-3-1001 | "
       "A 00 00120089 S-1-5-32-544"},
      {"03b_deny_after_allow", "A 00 001f01ff S-1-5-32-544 | A 00 00120089 S-1-1-0 | D 00 00010116 S-1-1-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const DaclReadResult result = DecodeNtAclAttribute(LoadFixture(c.fixture));
    EXPECT_EQ(Describe(result), c.expected);
  }
  // Besides giving the empty text, the empty DACL must decode without error and be flagged as
  // present, not null.
  const DaclReadResult empty = DecodeNtAclAttribute(LoadFixture("09_empty_dacl"));
  ASSERT_TRUE(empty.Ok());
  EXPECT_FALSE(empty.Value.IsNull);
}

TEST(NtSecurityDescriptor, LayoutsTheFixturesLack) {
  struct Case {
    const char* name;
    Bytes descriptor;
    const char* expected;
  };
  // The letters follow the entry type: types 5, 6, 7, 9 and 11 all print as O.
  const Case cases[] = {
      {"callback ACE with application data, then a plain one",
       Descriptor(Acl({Ace(9, 0, 0x1, "S-1-1-0", {'a', 'r', 't', 'x', 1, 2, 3, 4}), Ace(0, 0, 0x120089, "S-1-5-11")})),
       "O 00 00000001 S-1-1-0 | A 00 00120089 S-1-5-11"},
      {"bytes after a SID inside the entry",
       Descriptor(Acl({Ace(1, 0x13, 0x10000, "S-1-5-32-545", Bytes(12, 0xEE)), Ace(0, 0x10, 0x1f01ff, "S-1-5-18")})),
       "D 13 00010000 S-1-5-32-545 | A 10 001f01ff S-1-5-18"},
      {"object ACEs with no, one and both GUIDs",
       Descriptor(Acl({ObjectAce(5, 0, 0x1, "S-1-5-11"), ObjectAce(6, 1, 0x2, "S-1-5-32-544"),
                       ObjectAce(7, 2, 0x4, "S-1-3-0"), ObjectAce(11, 3, 0x8, "S-1-5-21-1-2-3-500")})),
       "O 00 00000001 S-1-5-11 | O 00 00000002 S-1-5-32-544 | O 00 00000004 S-1-3-0 | "
       "O 00 00000008 S-1-5-21-1-2-3-500"},
      {"unused bytes at the end of the ACL", Descriptor(Acl({Ace(0, 0, 0x120089, "S-1-1-0")}, 12)),
       "A 00 00120089 S-1-1-0"},
      {"SID with no and with fifteen sub-authorities",
       Descriptor(Acl({Ace(0, 0, 1, "S-1-0"), Ace(0, 0, 2, "S-1-281474976710655-1-2-3-4-5-6-7-8-9-10-11-12-13-14-4294967295")})),
       "A 00 00000001 S-1-0 | A 00 00000002 S-1-281474976710655-1-2-3-4-5-6-7-8-9-10-11-12-13-14-4294967295"},
      {"null DACL, DACL present clear", Descriptor({}, 0x8000), "null"},
      {"null DACL, DACL present set", Descriptor({}, 0x8004), "null"},
      {"empty DACL", Descriptor(Acl({})), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(DecodeSelfRelativeSecurityDescriptor(c.descriptor)), c.expected);
    // Each built descriptor is also wrapped in a version 1 attribute, so both entry points must
    // agree on it.
    EXPECT_EQ(Describe(DecodeNtAclAttribute(NtAclV1(c.descriptor))), c.expected);
  }
}

// Offsets in the plain descriptor built from one allow ACE for S-1-1-0 (see Descriptor()).
constexpr std::size_t kDaclAt = 36;
// Counting from the DACL at 36, its size field is at 38, its entry count at 40, the first entry at
// 44 and that entry's size at 46.
constexpr std::size_t kAclSizeAt = kDaclAt + 2;
constexpr std::size_t kAceCountAt = kDaclAt + 4;
constexpr std::size_t kAceAt = kDaclAt + 8;
constexpr std::size_t kAceSizeAt = kAceAt + 2;
// After the entry's 4-byte header and 4-byte mask, the SID begins at 52 with its revision byte, so
// its sub-authority count is at 53.
constexpr std::size_t kSidCountAt = kAceAt + 9;

Bytes OneAce() { return Descriptor(Acl({Ace(0, 0, 0x120089, "S-1-1-0")})); }

// The bytes are taken by value, so each case edits its own copy and plain stays intact.
Bytes Modified(Bytes bytes, const std::function<void(Bytes&)>& change) {
  change(bytes);
  return bytes;
}

// Builds only the head of a version 4 attribute, optionally NUL-terminated, with nothing after it.
// The word at offset 8 is the one the absent-descriptor case zeroes.
Bytes V4Head(const std::string& description, bool terminated) {
  Bytes out{4, 0, 4, 0};
  Put32(out, 0x00020000);
  Put32(out, 0x00020004);
  Put16(out, 1);
  out.insert(out.end(), 64, 0);
  out.insert(out.end(), description.begin(), description.end());
  if (terminated) out.push_back(0);
  return out;
}

TEST(NtSecurityDescriptor, MalformedValuesFailWithTheirReason) {
  struct Case {
    const char* name;
    Bytes value;
    bool wrapped;  // a security.NTACL value rather than a plain descriptor
    const char* reason;
  };
  const Bytes plain = OneAce();
  // Each case breaks one thing. The reason is matched as a substring, so it names only the telling
  // part of the message.
  const Case cases[] = {
      {"attribute shorter than its head", Bytes{4, 0, 4}, true, "too short for its header"},
      {"unknown version", Modified(NtAclV1(plain), [](Bytes& b) { b[0] = b[2] = 5; }), true, "unknown version 5"},
      {"version 0", Modified(NtAclV1(plain), [](Bytes& b) { b[0] = b[2] = 0; }), true, "unknown version 0"},
      {"selector differs from version", Modified(NtAclV1(plain), [](Bytes& b) { b[2] = 2; }), true,
       "selector 2 does not match version 1"},
      {"absent payload", Modified(NtAclV1(plain), [](Bytes& b) { Set32(b, 4, 0); }), true, "payload is absent"},
      {"v4 with absent descriptor", Modified(V4Head("posix_acl", true), [](Bytes& b) { Set32(b, 8, 0); }), true,
       "descriptor is absent"},
      {"v4 description without its NUL", V4Head("posix_acl", false), true, "description is not terminated"},
      {"v4 ending after its description", V4Head("posix_acl", true), true, "descriptor header extends past"},
      {"v3 cut inside its hash", Bytes{3, 0, 3, 0, 0, 0, 2, 0, 4, 0, 2, 0, 1, 0}, true,
       "descriptor header extends past"},
      {"descriptor header cut short", Bytes(plain.begin(), plain.begin() + 19), false,
       "descriptor header extends past"},
      {"DACL offset at the top of the range", Modified(plain, [](Bytes& b) { Set32(b, 16, 0xFFFFFFFF); }), false,
       "DACL at offset 4294967295 extends past"},
      {"DACL header cut by the end", Modified(plain, [](Bytes& b) { Set32(b, 16, static_cast<std::uint32_t>(b.size() - 4)); }),
       false, "extends past the end of the value"},
      {"ACL size below its header", Modified(plain, [](Bytes& b) { Set16(b, kAclSizeAt, 4); }), false,
       "DACL size 4 is smaller than its header"},
      {"ACL size beyond the value", Modified(plain, [](Bytes& b) { Set16(b, kAclSizeAt, 0xFFFF); }), false,
       "DACL size 65535 extends past the end of the value"},
      {"ACE count beyond any fit", Modified(plain, [](Bytes& b) { Set32(b, kAceCountAt, 0xFFFFFFFF); }), false,
       "claims 4294967295 entries"},
      {"ACE count one more than present", Descriptor(Modified(Acl({Ace(0, 0, 1, "S-1-1-0")}, 8), [](Bytes& b) {
         // Eight unused bytes follow the single entry, so claiming two entries makes the decoder
         // read a second header of zeros, whose size 0 is below the header size.
         Set32(b, 4, 2);
       })),
       false, "entry 1 has size 0, smaller than its header"},
      {"ACE size below its header", Modified(plain, [](Bytes& b) { Set16(b, kAceSizeAt, 4); }), false,
       "entry 0 has size 4"},
      {"ACE size beyond the ACL", Modified(plain, [](Bytes& b) { Set16(b, kAceSizeAt, 200); }), false,
       "entry 0 extends past the end of the DACL"},
      {"ACE with no room for its SID", Modified(plain, [](Bytes& b) { Set16(b, kAceSizeAt, 8); }), false,
       "entry 0: the SID extends past the end of the entry"},
      {"sixteen sub-authorities", Modified(plain, [](Bytes& b) { b[kSidCountAt] = 16; }), false,
       "16 sub-authorities (at most 15)"},
      {"sub-authorities beyond the entry", Modified(plain, [](Bytes& b) { b[kSidCountAt] = 5; }), false,
       "entry 0: the SID extends past the end of the entry"},
      {"object ACE without room for its flags", Descriptor(Acl({Bytes{5, 0, 8, 0, 1, 0, 0, 0}})), false,
       "object flags extend past"},
      {"object ACE whose GUIDs overrun it",
       Descriptor(Acl({Modified(ObjectAce(5, 1, 1, "S-1-1-0"), [](Bytes& b) { Set32(b, 8, 3); })})), false,
       "object GUIDs extend past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DaclReadResult result =
        c.wrapped ? DecodeNtAclAttribute(c.value) : DecodeSelfRelativeSecurityDescriptor(c.value);
    // A case that decodes is printed in Describe form to show what was wrongly accepted.
    ASSERT_FALSE(result.Ok()) << Describe(result);
    // rfind from position 0 tests for the prefix: every failure message must start with the same
    // text.
    EXPECT_EQ(result.Error.Message.rfind("malformed security descriptor: ", 0), 0u) << result.Error.Message;
    EXPECT_NE(result.Error.Message.find(c.reason), std::string::npos) << result.Error.Message;
  }
}

// Results may be errors; they must never be crashes or reads outside the buffer. Each variant is
// decoded from a buffer of exactly its own size, so an overread is caught under AddressSanitizer.
void DecodeBoth(const Bytes& value) {
  const Bytes exact(value);
  for (const DaclReadResult& result :
       {DecodeNtAclAttribute(exact), DecodeSelfRelativeSecurityDescriptor(exact)}) {
    if (result.Ok()) {
      // Each decoded entry needs at least 16 bytes of input, so a 40-byte value may yield at most
      // 2 entries.
      EXPECT_LE(result.Value.Entries.size() * 16, exact.size());  // 8-byte header and 8-byte SID head each
    } else {
      EXPECT_EQ(result.Error.Message.rfind("malformed security descriptor: ", 0), 0u);
    }
  }
}

TEST(NtSecurityDescriptorFuzz, TruncatedFixturesFail) {
  for (const auto& bin : FixtureFiles()) {
    SCOPED_TRACE(bin.filename().string());
    const Bytes value = ReadBinary(bin);
    // A non-null DACL sits at the end of its fixture, so every shorter prefix cuts into it and
    // must fail. Null-DACL fixtures may still decode once cut and are only required not to crash.
    const bool daclLast = !DecodeNtAclAttribute(value).Value.IsNull;  // the DACL is written last
    for (std::size_t length = 0; length < value.size(); ++length) {
      const Bytes prefix(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
      const DaclReadResult result = DecodeNtAclAttribute(prefix);
      if (daclLast) {
        EXPECT_FALSE(result.Ok()) << "length " << length << ": " << Describe(result);
      }
      DecodeBoth(prefix);
    }
  }
}

TEST(NtSecurityDescriptorFuzz, MutatedFixturesNeverCrash) {
  std::mt19937 random(20240611);
  // The bound must be at least 1. The edits below run only while value is non-empty, so
  // pick(value.size()) never gets 0.
  const auto pick = [&](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  constexpr std::uint32_t kInteresting[] = {0, 1, 7, 8, 15, 16, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                            0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};
  for (const auto& bin : FixtureFiles()) {
    SCOPED_TRACE(bin.filename().string());
    const Bytes original = ReadBinary(bin);
    const Bytes plain = PlainDescriptorFrom(original, DescriptorStart(original));
    // Each fixture is mutated both as its attribute and as the plain descriptor inside it, 2500
    // rounds each.
    for (const Bytes* base : {&original, &plain}) {
      for (int round = 0; round < 2500; ++round) {
        Bytes value = *base;
        // Each round makes one to four edits, and a cut to length 0 ends the edits early.
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits && !value.empty(); ++e) {
          switch (pick(5)) {
            case 0:  // flip one bit
              value[pick(value.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
              break;
            case 1:  // one random byte
              value[pick(value.size())] = static_cast<std::uint8_t>(pick(256));
              break;
            case 2: {  // a boundary value over a 16- or 32-bit field
              const std::uint32_t v = kInteresting[pick(std::size(kInteresting))];
              const std::size_t width = pick(2) == 0 ? 2 : 4;
              const std::size_t at = pick(value.size());
              // The value is written low byte first and clipped at the end of the buffer, so a
              // field near the end gets only part of it.
              for (std::size_t i = 0; i < width && at + i < value.size(); ++i) {
                value[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
              }
              break;
            }
            case 3:  // cut the end
              // Keeps anywhere from none to all of the bytes.
              value.resize(pick(value.size() + 1));
              break;
            default:  // insert or remove a few bytes in the middle
              if (pick(2) == 0) {
                // Inserts 1 to 8 copies of one random byte anywhere, or erases 1 to 8 bytes,
                // clipped at the end.
                value.insert(value.begin() + static_cast<std::ptrdiff_t>(pick(value.size() + 1)), 1 + pick(8),
                             static_cast<std::uint8_t>(pick(256)));
              } else {
                const std::size_t at = pick(value.size());
                value.erase(value.begin() + static_cast<std::ptrdiff_t>(at),
                            value.begin() + static_cast<std::ptrdiff_t>(std::min(value.size(), at + 1 + pick(8))));
              }
              break;
          }
        }
        DecodeBoth(value);
      }
    }
  }
}

TEST(NtSecurityDescriptorFuzz, RandomBytesNeverCrash) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // Sizes run from 0 to 320 bytes.
    Bytes value(std::uniform_int_distribution<std::size_t>(0, 320)(random));
    for (auto& byte : value) byte = static_cast<std::uint8_t>(random());
    // Half of them get a valid head so the descriptor decoding behind it is reached.
    if (round % 2 == 0 && value.size() >= 8) {
      // Even rounds cycle through versions 1 to 4: round 0 gives 1, round 2 gives 2 and round 6
      // gives 4. Bytes 0 and 2 are set equal so the version and selector checks pass.
      const std::uint8_t version = static_cast<std::uint8_t>(1 + round / 2 % 4);
      value[0] = value[2] = version;
      value[1] = value[3] = 0;
    }
    DecodeBoth(value);
  }
}

}  // namespace
}  // namespace zentorra::platform

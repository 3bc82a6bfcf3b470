/*
 * Checks ReadDacl, which builds a file's access rules from a Samba security.NTACL descriptor
 * first, then a plain self-relative descriptor attribute, then the POSIX access and default ACLs,
 * and last the mode bits; Describe renders the result as entries of type, flags, mask and SID
 * joined by " | ", or as "error: " and the message. The tests also cover reads relative to an open
 * folder, the per-file-system cache under concurrent resets, and the Sid text, equality and
 * account lookup. The testing hooks that switch the attribute source or the read form are
 * process-wide and are reset before each test ends.
 */
#include <gtest/gtest.h>

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestSupport.h"
#include "TestSupport.h"
#include "Platform/FileSecurity.h"
#include "Platform/Linux/FileSecurityTesting.h"

namespace zentorra::platform {
namespace {

using namespace test_support;
using test::RunAsNobody;
using test::TempFolder;

// The Describe text of the 01_allow_basic fixture; the 30_v1_allow_basic fixture under
// trusted.NTACL gives the same rules.
constexpr const char* kBasicRules = "A 00 001f01ff S-1-5-32-544 | A 00 00120089 S-1-1-0";

void SetAttribute(const std::string& path, const char* name, const Bytes& value) {
  // A fatal assertion here returns only from SetAttribute, so the calling test carries on after
  // the failure is recorded.
  ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << std::strerror(errno);
}

class FileSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string probe = folder_ / "probe";
    WriteFile(probe);
    // If a probe file cannot take a security.* attribute, every test of the fixture is skipped
    // instead of failing; the probe is then removed so it is not among the items the tests make.
    if (setxattr(probe.c_str(), "security.NTACL", "x", 1, 0) != 0) {
      GTEST_SKIP() << "this file system keeps no security.* attributes: " << std::strerror(errno);
    }
    std::filesystem::remove(probe);
  }

  TempFolder folder_;
};

TEST_F(FileSecurityTest, SambaDescriptorWinsOverThePosixAcl) {
  const std::string file = folder_ / "file";
  const std::string dir = folder_ / "dir";
  WriteFile(file);
  std::filesystem::create_directory(dir);
  SetPosixAcl(file, ACL_TYPE_ACCESS, "u::rw-,u:1000:rwx,g::r--,m::rwx,o::r--");
  // The file has both a POSIX ACL and an NTACL attribute, and the expectation below shows that the
  // NTACL's rules are the ones read.
  SetAttribute(file, "security.NTACL", LoadFixture("01_allow_basic"));
  SetAttribute(dir, "security.NTACL", LoadFixture("21_v3_folder_flags"));

  EXPECT_EQ(Describe(ReadDacl(file)), kBasicRules);
  const DaclReadResult folderRules = ReadDacl(dir);
  ASSERT_TRUE(folderRules.Ok()) << folderRules.Error.Message;
  // Only checked to decode into some entries; the folder fixture's exact rules are not compared.
  EXPECT_FALSE(folderRules.Value.Entries.empty());

  // A link reads its target's rules.
  std::filesystem::create_symlink(file, folder_ / "link");
  EXPECT_EQ(Describe(ReadDacl(folder_ / "link")), kBasicRules);

  // A stored v4 descriptor is used as it is even after the POSIX side changed under it.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(Describe(ReadDacl(file)), kBasicRules);
}

TEST_F(FileSecurityTest, UndecodableDescriptorIsAFailureNamingTheAttribute) {
  const std::string file = folder_ / "file";
  WriteFile(file);
  Bytes value = LoadFixture("01_allow_basic");
  value.resize(value.size() - 3);
  SetAttribute(file, "security.NTACL", value);
  const DaclReadResult result = ReadDacl(file);
  ASSERT_FALSE(result.Ok());
  // rfind at position 0 is a starts-with check: the message must begin with the attribute name,
  // then the decoder's reason.
  EXPECT_EQ(result.Error.Message.rfind("security.NTACL: malformed security descriptor: ", 0), 0u) << result.Error.Message;
}

// The POSIX ACL mapping, entry by entry: owner, named users, owning group, named groups, other;
// the mask limits all but owner and other; a folder's default ACL adds inherit-only entries.
TEST_F(FileSecurityTest, PosixAclMapping) {
  struct Case {
    const char* name;
    bool folder;
    const char* access;      // nullptr: mode bits only
    const char* defaults;    // nullptr: none
    mode_t mode;             // used when access is nullptr
    const char* expected;
  };
  // An entry with no permission bits is left out: 0750 has no S-1-1-0 entry and 0036 no owner
  // entry. The mask limits named entries and the owning group (m::r-x turns u:1000:rwx into the
  // r-x mask) but not owner or other. Default-ACL entries carry flags 0b, with u:: mapped to
  // S-1-3-0 and g:: to S-1-3-1; m::r-- leaves each named default entry the same mask that owner
  // r-- gives in the 0421 case.
  const Case cases[] = {
      {"mode bits only", false, nullptr, nullptr, 0750,
       "A 00 001f01ff S-1-22-1-1234 | A 00 001200a9 S-1-22-2-5678"},
      {"each permission alone and together", false, nullptr, nullptr, 0421,
       "A 00 00120089 S-1-22-1-1234 | A 00 00120116 S-1-22-2-5678 | A 00 001200a0 S-1-1-0"},
      {"write and execute", false, nullptr, nullptr, 0036,
       "A 00 001201b6 S-1-22-2-5678 | A 00 0012019f S-1-1-0"},
      {"named entries limited by the mask", false,
       "u::rw-,u:1000:rwx,u:1001:-w-,g::rwx,g:2000:rw-,g:2001:--x,m::r-x,o::r--", nullptr, 0,
       "A 00 0012019f S-1-22-1-1234 | A 00 001200a9 S-1-22-1-1000 | A 00 001200a9 S-1-22-2-5678 | "
       "A 00 00120089 S-1-22-2-2000 | A 00 001200a0 S-1-22-2-2001 | A 00 00120089 S-1-1-0"},
      {"a mask that grants nothing leaves owner and other", false, "u::rwx,u:1000:rwx,g::rwx,m::---,o::--x",
       nullptr, 0, "A 00 001f01ff S-1-22-1-1234 | A 00 001200a0 S-1-1-0"},
      {"folder with a default ACL", true, "u::rwx,g::r-x,o::---",
       "u::rwx,u:1001:rw-,g::r-x,g:2002:rwx,m::r--,o::r--", 0,
       "A 00 001f01ff S-1-22-1-1234 | A 00 001200a9 S-1-22-2-5678 | "
       "A 0b 001f01ff S-1-3-0 | A 0b 00120089 S-1-22-1-1001 | A 0b 00120089 S-1-3-1 | "
       "A 0b 00120089 S-1-22-2-2002 | A 0b 00120089 S-1-1-0"},
      {"folder without a default ACL", true, nullptr, nullptr, 0755,
       "A 00 001f01ff S-1-22-1-1234 | A 00 001200a9 S-1-22-2-5678 | A 00 001200a9 S-1-1-0"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh item, so no ACL or mode is left over from an earlier case.
    const std::string path = folder_ / ("item" + std::to_string(index++));
    if (c.folder) {
      std::filesystem::create_directory(path);
    } else {
      WriteFile(path);
    }
    // The fixed owner and group make the expected SIDs S-1-22-1-1234 and S-1-22-2-5678.
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    if (c.access != nullptr) {
      SetPosixAcl(path, ACL_TYPE_ACCESS, c.access);
    } else {
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    if (c.defaults != nullptr) SetPosixAcl(path, ACL_TYPE_DEFAULT, c.defaults);
    EXPECT_EQ(Describe(ReadDacl(path)), c.expected);
  }
}

// /proc has neither extended attributes nor ACLs: the mode bits are all there is, and the second
// read goes straight to them.
TEST(FileSecurity, FileSystemWithoutAclsUsesTheModeBits) {
  struct stat info{};
  ASSERT_EQ(stat("/proc/version", &info), 0);
  // A size query with no buffer; failing with EOPNOTSUPP proves the file system keeps no ACL
  // attribute at all.
  ASSERT_EQ(getxattr("/proc/version", "system.posix_acl_access", nullptr, 0), -1);
  ASSERT_EQ(errno, EOPNOTSUPP);
  const std::string expected = "A 00 00120089 S-1-22-1-" + std::to_string(info.st_uid) + " | A 00 00120089 S-1-22-2-" +
                               std::to_string(info.st_gid) + " | A 00 00120089 S-1-1-0";
  // Mode 0444 gives owner, group and other the same mask, the one owner r-- gives in the 0421
  // mapping case.
  ASSERT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(Describe(ReadDacl("/proc/version")), expected);
  EXPECT_EQ(Describe(ReadDacl("/proc/version")), expected);
}

TEST_F(FileSecurityTest, FailuresCarryTheSystemMessage) {
  EXPECT_EQ(Describe(ReadDacl(folder_ / "missing")), "error: No such file or directory");
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  // A dangling link is followed like any link, so it fails exactly as a missing file does.
  EXPECT_EQ(Describe(ReadDacl(folder_ / "dangling")), "error: No such file or directory");

  const std::string fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Any type other than a regular file or a folder is refused, and its type is named in
  // parentheses.
  EXPECT_EQ(Describe(ReadDacl(fifo)), "error: Not a regular file or folder (named pipe)");
  EXPECT_EQ(Describe(ReadDacl("/dev/null")), "error: Not a regular file or folder (character device)");

  // An item behind a folder the account may not search.
  const std::string closed = folder_ / "closed";
  std::filesystem::create_directory(closed);
  WriteFile(closed + "/file");
  ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
  // The item sits in a 0700 folder of the test's account, so the child running as nobody cannot
  // search it; the child's exit code tells whether the message was exactly "Permission denied".
  const int code = RunAsNobody([&](std::string&) {
    const DaclReadResult result = ReadDacl(closed + "/file");
    return result.Error.Message == "Permission denied" ? 0 : 1;
  }).Code;
  EXPECT_EQ(code, 0);
}

// Many readers at once while the per-file-system knowledge is forgotten again and again: every
// read still takes the right source.
TEST_F(FileSecurityTest, ConcurrentReadsAcrossCacheResets) {
  const std::string samba = folder_ / "samba";
  const std::string posix = folder_ / "posix";
  WriteFile(samba);
  WriteFile(posix);
  SetAttribute(samba, "security.NTACL", LoadFixture("01_allow_basic"));
  ASSERT_EQ(chmod(posix.c_str(), 0640), 0);
  // A 0640 file gives no S-1-1-0 entry, and its owner and group SIDs end in 0, the account the
  // tests create files as.
  const std::string posixRules = "A 00 0012019f S-1-22-1-0 | A 00 00120089 S-1-22-2-0";

  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 400; ++i) {
        if (Describe(ReadDacl(samba)) != kBasicRules) ++wrong;
        if (Describe(ReadDacl(posix)) != posixRules) ++wrong;
        // Only the start of the owner entry is compared, so the check holds whatever owner
        // /proc/version has.
        if (Describe(ReadDacl("/proc/version")).rfind("A 00 00120089 S-1-22-1-", 0) != 0) ++wrong;
      }
    });
  }
  std::thread resetter([&] {
    while (!done.load()) ResetFileSystemCache();
  });
  for (auto& reader : readers) reader.join();
  // done is set only after all readers finish, so cache resets keep racing with every read.
  done = true;
  resetter.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The scan reads items by name relative to their open folder, with getxattrat or, on a kernel
// without it, by full path; every form must read what the path form reads, failures included.
TEST_F(FileSecurityTest, ReadsRelativeToTheFolderMatchReadsByPath) {
  struct Item {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // One item per source and per failure; the link is relative, so it resolves inside the folder
  // whether read by path or by name.
  const Item items[] = {
      {"samba", [](const std::string& p) { WriteFile(p); SetAttribute(p, "security.NTACL", LoadFixture("03_deny")); }},
      {"undecodable", [](const std::string& p) { WriteFile(p); SetAttribute(p, "security.NTACL", Bytes{1, 2, 3}); }},
      {"posix acl", [](const std::string& p) { WriteFile(p); SetPosixAcl(p, ACL_TYPE_ACCESS, "u::rw-,u:1000:rwx,g::r--,m::r-x,o::---"); }},
      {"mode bits", [](const std::string& p) { WriteFile(p); ASSERT_EQ(chmod(p.c_str(), 0640), 0); }},
      {"folder with defaults", [](const std::string& p) {
         std::filesystem::create_directory(p);
         SetPosixAcl(p, ACL_TYPE_DEFAULT, "u::rwx,g::r-x,o::---");
       }},
      {"link to samba", [](const std::string& p) { std::filesystem::create_symlink("samba", p); }},
      {"dangling", [](const std::string& p) { std::filesystem::create_symlink("nowhere", p); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const Item& item : items) item.make(folder_ / item.name);

  SystemResult<OpenFolder> folder = OpenFolder::Open(folder_.Path());
  ASSERT_TRUE(folder.Ok()) << folder.Error.Message;
  for (const bool byPath : {false, true}) {
    // Switches, process-wide, between the getxattrat read and the full-path read for the relative
    // calls below.
    testing::ReadAttributesByPathForTesting(byPath);
    for (const Item& item : items) {
      SCOPED_TRACE(std::string(item.name) + (byPath ? ", by path" : ", with getxattrat"));
      // The path form gives the expected text for both read modes and every item.
      const std::string expected = Describe(ReadDacl(folder_ / item.name));
      const SystemResult<ItemStatus> status = ReadItemStatus(folder.Value, item.name);
      DaclReadResult relative;
      // Without a status ReadDacl finds the item's type itself; the second call passes the status
      // already read and reuses the same result, so every field left from the first call must be
      // overwritten.
      ReadDacl(folder.Value, item.name, nullptr, relative);
      EXPECT_EQ(Describe(relative), expected);
      ReadDacl(folder.Value, item.name, status.Ok() ? &status.Value : nullptr, relative);  // storage reused
      EXPECT_EQ(Describe(relative), expected);
    }
  }
  // Leaves the getxattrat form on for later tests, since the switch outlives this test.
  testing::ReadAttributesByPathForTesting(false);
}

// Removes the test attribute override however the test ends.
struct OverrideGuard {
  OverrideGuard(const std::string& name, testing::SourceKind kind) {
    // Makes ReadDacl treat the given attribute name as a source of the given kind until the guard
    // is destroyed.
    testing::SetSecurityDescriptorAttributeForTesting(name, kind);
  }
  ~OverrideGuard() { testing::ClearSecurityDescriptorAttributeForTesting(); }
};

// The CIFS client source: a plain self-relative descriptor, read after security.NTACL and before the
// POSIX ACL. Exercised through a user.* attribute standing in for system.cifs_acl.
TEST_F(FileSecurityTest, CifsDescriptorThroughTheTestAttribute) {
  const OverrideGuard guard("user.zentorra_test_sd", testing::SourceKind::SelfRelative);
  const Bytes samba = LoadFixture("03_deny");
  // The Samba fixture converted to a plain self-relative descriptor, so the same deny rules can be
  // read from the CIFS-style source.
  const Bytes plain = PlainDescriptorFrom(samba, 160);
  const std::string denyRules = "D 00 00010116 S-1-1-0 | A 00 001f01ff S-1-5-32-544 | A 00 00120089 S-1-1-0";

  const std::string file = folder_ / "file";
  WriteFile(file);
  SetAttribute(file, "user.zentorra_test_sd", plain);
  EXPECT_EQ(Describe(ReadDacl(file)), denyRules);

  // Adding security.NTACL to the same file wins over the plain descriptor, which shows the order
  // of the two sources.
  SetAttribute(file, "security.NTACL", LoadFixture("01_allow_basic"));
  EXPECT_EQ(Describe(ReadDacl(file)), kBasicRules);

  const std::string dir = folder_ / "dir";
  std::filesystem::create_directory(dir);
  SetAttribute(dir, "user.zentorra_test_sd", Descriptor({}));
  // A descriptor built from an empty list describes as "null", not as an empty set of entries.
  EXPECT_EQ(Describe(ReadDacl(dir)), "null");

  const std::string broken = folder_ / "broken";
  WriteFile(broken);
  // One byte short makes the plain descriptor undecodable, and the error names the overriding
  // attribute.
  SetAttribute(broken, "user.zentorra_test_sd", Bytes(plain.begin(), plain.end() - 1));
  const DaclReadResult result = ReadDacl(broken);
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Error.Message.rfind("user.zentorra_test_sd: malformed security descriptor: ", 0), 0u) << result.Error.Message;

  const std::string none = folder_ / "none";
  WriteFile(none);
  ASSERT_EQ(chmod(none.c_str(), 0600), 0);
  // Neither descriptor attribute is present, so the mode bits decide: 0600 leaves only the owner
  // entry.
  EXPECT_EQ(Describe(ReadDacl(none)), "A 00 0012019f S-1-22-1-0");
}

TEST_F(FileSecurityTest, SambaDescriptorUnderAnotherAttributeName) {
  const OverrideGuard guard("trusted.NTACL", testing::SourceKind::SambaNtAcl);
  const std::string file = folder_ / "file";
  WriteFile(file);
  SetAttribute(file, "trusted.NTACL", LoadFixture("30_v1_allow_basic"));
  EXPECT_EQ(Describe(ReadDacl(file)), kBasicRules);
}

TEST(Sid, TextAndEquality) {
  EXPECT_EQ(ParseSid("S-1-5-32-544").ToString(), "S-1-5-32-544");
  Sid sid;
  // The largest 48-bit authority, 281474976710655, is printed in decimal.
  sid.Authority = 0x0000FFFFFFFFFFFF;
  sid.SubAuthorityCount = 2;
  sid.SubAuthorities[0] = 4294967295u;  // unsigned, never negative
  sid.SubAuthorities[1] = 0;
  EXPECT_EQ(sid.ToString(), "S-1-281474976710655-4294967295-0");
  Sid none;
  // A default Sid has authority 0 and no sub-authorities.
  EXPECT_EQ(none.ToString(), "S-1-0");

  Sid a = ParseSid("S-1-5-21-1-2-3-500");
  Sid b = a;
  b.SubAuthorities[14] = 99;  // beyond the count: no meaning
  // Equality compares only the counted sub-authorities, so a change past the count leaves the Sids
  // equal.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == ParseSid("S-1-5-21-1-2-3-501"));
  // A Sid that is a prefix of another is not equal to it: the counts differ.
  EXPECT_FALSE(a == ParseSid("S-1-5-21-1-2-3"));
  EXPECT_FALSE(ParseSid("S-1-1-0") == ParseSid("S-1-2-0"));
}

TEST(LookupSid, WellKnownAndUnixAccounts) {
  struct Case {
    const char* sid;
    std::optional<const char*> expected;  // "domain\name", or nothing
  };
  // Well-known SIDs have an empty domain, so they print with a leading "\". Unix users and groups
  // are looked up by id under S-1-22-1 and S-1-22-2; an unknown id, another kind under S-1-22, a
  // missing id, or any SID not in the table gives no name.
  const Case cases[] = {
      {"S-1-1-0", "\\Everyone"},
      {"S-1-3-0", "\\CREATOR OWNER"},
      {"S-1-3-1", "\\CREATOR GROUP"},
      {"S-1-3-4", "\\OWNER RIGHTS"},
      {"S-1-5-18", "NT AUTHORITY\\SYSTEM"},
      {"S-1-5-11", "NT AUTHORITY\\Authenticated Users"},
      {"S-1-5-19", "NT AUTHORITY\\LOCAL SERVICE"},
      {"S-1-5-20", "NT AUTHORITY\\NETWORK SERVICE"},
      {"S-1-5-7", "NT AUTHORITY\\ANONYMOUS LOGON"},
      {"S-1-5-32-544", "BUILTIN\\Administrators"},
      {"S-1-5-32-545", "BUILTIN\\Users"},
      {"S-1-5-32-551", "BUILTIN\\Backup Operators"},
      {"S-1-5-32-555", "BUILTIN\\Remote Desktop Users"},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "NT SERVICE\\TrustedInstaller"},
      {"S-1-22-1-0", "Unix User\\root"},
      {"S-1-22-2-0", "Unix Group\\root"},
      {"S-1-22-1-65534", "Unix User\\nobody"},
      {"S-1-22-1-3999999999", std::nullopt},  // no such account
      {"S-1-22-3-0", std::nullopt},
      {"S-1-22-1", std::nullopt},
      {"S-1-5-21-1111111111-2222222222-3333333333-1000", std::nullopt},  // a domain account
      {"S-1-5-32", std::nullopt},
      {"S-1-5-32-544-1", std::nullopt},
      {"S-1-5-32-999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    const std::optional<AccountName> name = LookupSid(ParseSid(c.sid));
    if (!c.expected) {
      // The streamed name is evaluated only when the expectation fails, that is only when a name
      // was found.
      EXPECT_FALSE(name.has_value()) << name->Domain << "\\" << name->Name;
    } else {
      // A fatal assertion, so a missing name stops the case before the dereference below.
      ASSERT_TRUE(name.has_value());
      EXPECT_EQ(name->Domain + "\\" + name->Name, *c.expected);
    }
  }
}

}  // namespace
}  // namespace zentorra::platform

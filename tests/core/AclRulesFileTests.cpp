// Rule lists read from real files: Samba descriptors, POSIX ACLs and items that cannot be read,
// with the platform's own SID names.

#include <gtest/gtest.h>

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CultureGuard.h"
#include "RuleTestSupport.h"
#include "Engine/AclRules.h"
#include "PlatformTestSupport.h"
#include "TestSupport.h"

namespace zentorra {
namespace {

using test::Describe;

namespace support = platform::test_support;

// Each test gets a fresh temporary folder and its own RuleCaches, and runs under the en-US
// culture, which SetUp installs and TearDown removes; a test that needs another culture nests a
// CultureGuard inside.
class AclRulesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    culture_.emplace("en-US");
  }
  void TearDown() override { culture_.reset(); }

  // Every call within a test passes the fixture's one set of caches and forwards the bag, which
  // may be null.
  RuleList Rules(const std::string& path, bool isDirectory, ScanErrorBag* errors) {
    return GetNormalizedAclRules(path, isDirectory, errors, caches_);
  }

  test::TempFolder folder_;
  RuleCaches caches_;

 private:
  // The guard is held as an optional so that it is made in SetUp and destroyed in TearDown, not
  // when the fixture is constructed.
  std::optional<test::CultureGuard> culture_;
};

TEST_F(AclRulesFileTest, SambaDescriptorsOfFilesAndFolders) {
  {
    const std::string probe = folder_ / "probe";
    // Storing a one-byte security.NTACL attribute shows whether the file system keeps such
    // attributes at all; if it does not, the test is skipped rather than failed.
    support::WriteFile(probe);
    if (setxattr(probe.c_str(), "security.NTACL", "x", 1, 0) != 0)
      GTEST_SKIP() << "this file system keeps no security.* attributes: " << std::strerror(errno);
  }
  struct Case {
    const char* fixture;
    bool isDirectory;
    const char* expected;
  };
  // Each expected text lists the rules separated by "; ", each as identity, rights, SID and raw
  // rights joined by "|". Deny rights are merged into the same identity's row, and a domain SID
  // that has no name is shown as its SID string. A null DACL gives Everyone Full Control, while an
  // empty DACL gives no rules.
  const Case cases[] = {
      {"03_deny", false,
       "Everyone|[Deny] Write / Read|S-1-1-0|Deny_Write / Read; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
      {"03b_deny_after_allow", false,  // not canonical: the stored order shows in the merged texts
       "Everyone|Read / [Deny] Write|S-1-1-0|Read / Deny_Write; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
      {"05_folder_flags", true,
       "Everyone|Read & Execute|S-1-1-0|ReadAndExecute; CREATOR OWNER|Full Control|S-1-3-0|FullControl; "
       "NT AUTHORITY\\Authenticated Users|Modify|S-1-5-11|Modify; "
       "S-1-5-21-1-2-3-1001|Read|S-1-5-21-1-2-3-1001|Read; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
      {"05_folder_flags", false,  // the same rules on a file lose their inherit-only entries
       "Everyone|Read & Execute|S-1-1-0|ReadAndExecute; NT AUTHORITY\\Authenticated Users|Modify|S-1-5-11|Modify; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
      {"06_generic", false,
       "Everyone|Read & Execute|S-1-1-0|ReadAndExecute; S-1-5-21-1-2-3-1001|Modify|S-1-5-21-1-2-3-1001|Modify; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
      {"08_null_dacl", false, "Everyone|Full Control|S-1-1-0|FullControl"},
      {"09_empty_dacl", false, ""},
      {"10_object_ace", true, "BUILTIN\\Administrators|Read|S-1-5-32-544|Read"},
      {"58_smb_raw_order", false,
       "Everyone|Read & Execute / [Deny] Write|S-1-1-0|ReadAndExecute / Deny_Write; "
       "NT AUTHORITY\\Authenticated Users|Read|S-1-5-11|Read; "
       "S-1-5-21-1-2-3-1001|Modify|S-1-5-21-1-2-3-1001|Modify; "
       "BUILTIN\\Administrators|Full Control|S-1-5-32-544|FullControl"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.isDirectory ? " on a folder" : " on a file"));
    // Every case gets a new item, so no descriptor is left over from an earlier case.
    const std::string path = folder_ / ("item" + std::to_string(index++));
    if (c.isDirectory)
      std::filesystem::create_directory(path);
    else
      support::WriteFile(path);
    const support::Bytes blob = support::LoadFixture(c.fixture);
    ASSERT_FALSE(blob.empty());
    ASSERT_EQ(setxattr(path.c_str(), "security.NTACL", blob.data(), blob.size(), 0), 0) << std::strerror(errno);
    ScanErrorBag errors;
    const RuleList rules = Rules(path, c.isDirectory, &errors);
    ASSERT_TRUE(rules);
    EXPECT_EQ(Describe(*rules), c.expected);
    // A readable descriptor adds no record to the bag.
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(AclRulesFileTest, PosixAclsOfAFileAndAFolder) {
  const std::string file = folder_ / "file";
  const std::string dir = folder_ / "dir";
  support::WriteFile(file);
  std::filesystem::create_directory(dir);
  // Owner and group are set to ID 0 so that both resolve to root in the expected rows.
  ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
  // Read and write together read "Read": the Read row comes before the Write row.
  support::SetPosixAcl(file, ACL_TYPE_ACCESS, "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::r--");
  // Mode 0750 gives others no access on the folder, so its rules have no Everyone row. The default
  // ACL shows up as CREATOR OWNER and CREATOR GROUP rows after the access rows, and its empty
  // others entry adds nothing.
  ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
  support::SetPosixAcl(dir, ACL_TYPE_DEFAULT, "u::rwx,g::r-x,o::---");

  // Owner and owning group are both "root": only their domains tell the two rows apart.
  struct Case {
    const char* culture;
    const char* file;
    const char* dir;
  };
  // Under ja-JP only the rights texts change; the identities, SIDs and raw rights are the same as
  // under en-US.
  const Case cases[] = {
      {"en-US",
       "Everyone|Read|S-1-1-0|Read; Unix User\\root|Full Control|S-1-22-1-0|FullControl; "
       "Unix User\\nobody|Read|S-1-22-1-65534|Read; "
       "Unix Group\\root|Read & Execute|S-1-22-2-0|ReadAndExecute",
       "Unix User\\root|Full Control|S-1-22-1-0|FullControl; "
       "Unix Group\\root|Read & Execute|S-1-22-2-0|ReadAndExecute; "
       "CREATOR OWNER|Full Control|S-1-3-0|FullControl; CREATOR GROUP|Read & Execute|S-1-3-1|ReadAndExecute"},
      {"ja-JP",
       "Everyone|読み取り|S-1-1-0|Read; Unix User\\root|フルコントロール|S-1-22-1-0|FullControl; "
       "Unix User\\nobody|読み取り|S-1-22-1-65534|Read; "
       "Unix Group\\root|読み取り/実行|S-1-22-2-0|ReadAndExecute",
       "Unix User\\root|フルコントロール|S-1-22-1-0|FullControl; "
       "Unix Group\\root|読み取り/実行|S-1-22-2-0|ReadAndExecute; "
       "CREATOR OWNER|フルコントロール|S-1-3-0|FullControl; CREATOR GROUP|読み取り/実行|S-1-3-1|ReadAndExecute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.culture);
    const test::CultureGuard culture(c.culture);
    RuleCaches caches;  // each scan starts with empty caches
    // A null bag is passed because these readable items produce no records.
    EXPECT_EQ(Describe(*GetNormalizedAclRules(file, false, nullptr, caches)), c.file);
    EXPECT_EQ(Describe(*GetNormalizedAclRules(dir, true, nullptr, caches)), c.dir);
  }
}

TEST_F(AclRulesFileTest, UnreadableItemsBecomeOneRecordEach) {
  const std::string missingFile = folder_ / "missing-file";
  const std::string missingFolder = folder_ / "missing-folder";
  // The platform's own message for the missing path is the text each record must end with.
  const std::string systemMessage = platform::ReadDacl(missingFile).Error.Message;
  ASSERT_FALSE(systemMessage.empty());

  ScanErrorBag errors;
  // An item that cannot be read still gives a non-null, empty list, and adds one record to the
  // bag.
  EXPECT_TRUE(Rules(missingFile, false, &errors)->empty());
  {
    const test::CultureGuard japanese("ja-JP");
    // Each record is worded in the culture active when its item was read, so the item type and
    // prefix are Japanese here, while the system message stays unchanged.
    EXPECT_TRUE(Rules(missingFolder, true, &errors)->empty());
  }
  // One thread added them, so they come back in that order.
  const std::vector<ScanErrorItem> records = errors.Snapshot();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].ItemType, "File");
  EXPECT_EQ(records[0].TargetPath, missingFile);
  EXPECT_EQ(records[0].ErrorMessage, "ACL retrieval skipped: " + systemMessage);
  EXPECT_EQ(records[1].ItemType, "フォルダ");
  EXPECT_EQ(records[1].TargetPath, missingFolder);
  EXPECT_EQ(records[1].ErrorMessage, "アクセス権取得スキップ: " + systemMessage);

  // With no bag, the failure still yields an empty list, and the earlier bag keeps exactly its two
  // records.
  const RuleList withoutBag = Rules(missingFile, false, nullptr);
  ASSERT_TRUE(withoutBag);
  EXPECT_TRUE(withoutBag->empty());
  EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
}  // namespace zentorra

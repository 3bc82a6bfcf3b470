/*
 * Tests the ACL detail panes of MainWindowViewModel. Each test sets source and destination roots
 * with rule lists, calls UpdateAclDetails with a relative path (where "." is the root), and
 * flattens each pane with Describe. Those rows are compared with expected text that shows how
 * rules were paired, which kind each was given, the note it carries and the colours for the
 * current culture.
 */
#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CultureGuard.h"
#include "SnapshotBuilder.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

using testing::AddChild;
using testing::MakeRoot;
using testing::Rule;
using testing::Rules;

// Builds one row per entry as "kind identity [rights] note" followed by the three colours. An
// empty note leaves two spaces, as in "0 Everyone [Read]  #FFFFFF…".
std::vector<std::string> Describe(const AclEntryDisplays& pane) {
  std::vector<std::string> rows;
  for (const auto& e : pane)
    rows.push_back(std::to_string(e->EntryKind) + " " + std::string(e->Identity.View()) + " [" +
                   std::string(e->Rights.View()) + "] " + e->Note + " " +
                   std::string(e->BackgroundColor()) + std::string(e->BorderColor()) + std::string(e->TextColor()));
  return rows;
}

struct Fixture {
  MainWindowViewModel vm;
  Fixture() {
    auto source = MakeRoot();
    // Bob has no RawRights on this side, so his pairing must fall back to the display texts.
    source->Rules = Rules({
        Rule("BUILTIN\\Users", "Read", "S-1-5-32-545", "Read"),
        Rule("CORP\\alice", "Modify", "S-1-5-21-1-2-3-1001", "Modify"),
        Rule("Everyone", "Lire", "S-1-1-0", "Read"),
        Rule("CORP\\bob", "Full Control", "S-1-5-21-1-2-3-1002", nullptr),
    });
    // This child exists only under the source root, so its rules have no destination counterpart.
    AddChild(*source, "only-source.txt", false).Rules = Rules({Rule("X", "Read", "S-1-5-18", "Read")});
    auto dest = MakeRoot();
    // Users keeps its well-known SID under a new name, and alice has a different domain SID and
    // different letter case. Carol and the blank rule with null SID and RawRights appear only
    // here.
    dest->Rules = Rules({
        Rule("Users (renamed)", "Read", "S-1-5-32-545", "Read"),
        Rule("corp\\ALICE", "Read", "S-1-5-21-9-9-9-1001", "Read"),
        Rule("Everyone", "Read", "S-1-1-0", "Read"),
        Rule("CORP\\bob", "full control", "S-1-5-21-9-9-9-1002", "FullControl"),
        Rule("CORP\\carol", "Read", "S-1-5-21-9-9-9-1003", "Read"),
        Rule("", "", nullptr, nullptr),
    });
    vm.SetRootData(source);
    vm.SetDestRootData(dest);
  }
};

TEST(AclDetails, PairsRulesByMatchKeyAndColoursEachKind) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  Fixture f;
  // Expected kinds are 0 equal, 1 rights differ and 3 added in the destination.
  f.vm.UpdateAclDetails(std::string("."));
  const std::vector<std::string> source = {
      "0 BUILTIN\\Users [Read]  #FFFFFF#E0E0E0#333333",
      "1 CORP\\alice [Modify] \u274C Dest Rights: [Read] #FFEBEE#E53935#C62828",
      "0 Everyone [Lire]  #FFFFFF#E0E0E0#333333",  // equal RawRights win over other display words
      "0 CORP\\bob [Full Control]  #FFFFFF#E0E0E0#333333",  // RawRights on one side only: display texts
  };
  const std::vector<std::string> dest = {
      "0 Users (renamed) [Read]  #FFFFFF#E0E0E0#333333",  // well-known SID pairs whatever its name
      "1 corp\\ALICE [Read] \u274C Source Rights: [Modify] #FFEBEE#E53935#C62828",  // domain account by name
      "0 Everyone [Read]  #FFFFFF#E0E0E0#333333",
      "0 CORP\\bob [full control]  #FFFFFF#E0E0E0#333333",
      "3 CORP\\carol [Read] \u2139\uFE0F User added in Dest only #E3F2FD#1E88E5#1565C0",
      "3  [] \u2139\uFE0F User added in Dest only #E3F2FD#1E88E5#1565C0",
  };
  EXPECT_EQ(Describe(f.vm.SourceAclDetails()), source);
  EXPECT_EQ(Describe(f.vm.DestAclDetails()), dest);
}

// Kind 2 marks a source rule missing from the destination.
TEST(AclDetails, EmptiesOrFillsOneSideForAbsentItems) {
  testing::EnsureApplication();
  test::CultureGuard culture("en-US");
  Fixture f;
  f.vm.UpdateAclDetails(std::string("only-source.txt"));
  EXPECT_EQ(Describe(f.vm.SourceAclDetails()),
            (std::vector<std::string>{"2 X [Read] \u26A0\uFE0F User missing in Dest #FFF3E0#FB8C00#EF6C00"}));
  EXPECT_TRUE(f.vm.DestAclDetails().Empty());

  // Each pass fills the panes from "." first, so the empty result shows that a null or empty path
  // clears both panes.
  for (const std::optional<std::string>& path : {std::optional<std::string>(), std::optional<std::string>("")}) {
    f.vm.UpdateAclDetails(std::string("."));
    f.vm.UpdateAclDetails(path);
    EXPECT_TRUE(f.vm.SourceAclDetails().Empty());
    EXPECT_TRUE(f.vm.DestAclDetails().Empty());
  }
  f.vm.UpdateAclDetails(std::string("   "));  // blanks are a path that finds nothing
  EXPECT_TRUE(f.vm.SourceAclDetails().Empty());

  // With no destination root, every source rule is reported as missing.
  f.vm.SetDestRootData(nullptr);
  f.vm.UpdateAclDetails(std::string("."));
  for (const auto& e : f.vm.SourceAclDetails()) EXPECT_EQ(e->EntryKind, AclEntryMissing);
}

TEST(AclDetails, ALoadedListWithARepeatedKeyComparesWithItsFirstRule) {
  testing::EnsureApplication();
  test::CultureGuard culture("ja-JP");
  MainWindowViewModel vm;
  auto source = MakeRoot();
  // Both SIDs match the one destination rule apart from letter case. Only the first rule is paired
  // with it (kind 1), and A2 is shown as equal rather than missing.
  source->Rules = Rules({Rule("A", "読み取り", "S-1-1-0", "Read"), Rule("A2", "変更", "s-1-1-0", "Modify")});
  auto dest = MakeRoot();
  dest->Rules = Rules({Rule("A", "変更", "S-1-1-0", "Modify")});
  vm.SetRootData(source);
  vm.SetDestRootData(dest);
  vm.UpdateAclDetails(std::string("."));
  const std::vector<std::string> sourceRows = {
      "1 A [読み取り] \u274C 移行先権限: [変更] #FFEBEE#E53935#C62828",
      "0 A2 [変更]  #FFFFFF#E0E0E0#333333",
  };
  EXPECT_EQ(Describe(vm.SourceAclDetails()), sourceRows);
  EXPECT_EQ(Describe(vm.DestAclDetails()),
            (std::vector<std::string>{"1 A [変更] \u274C 移行元権限: [読み取り] #FFEBEE#E53935#C62828"}));
}

// No application or culture is set up here, because the colour lookups read only EntryKind.
TEST(AclEntryDisplay, UnknownKindsLookLikeEqualRules) {
  AclEntryDisplay entry;
  entry.EntryKind = 7;
  EXPECT_EQ(entry.BackgroundColor(), "#FFFFFF");
  entry.EntryKind = -1;
  EXPECT_EQ(entry.TextColor(), "#333333");
}

}  // namespace
}  // namespace zentorra::app

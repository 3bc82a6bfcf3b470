/*
 * Checks the ACL model's plain values. It covers which text an AclRule matches on, the defaults of
 * a new rule and node, the exact status icons and colour, that a very deep tree can be torn down,
 * and what equality means for interned strings.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Models/AclNode.h"
#include "Models/AclRule.h"
#include "Models/NodeStatus.h"

namespace zentorra {
namespace {

// A nullopt SID leaves Sid absent, while "" interns an empty but present SID; the cases below need
// both.
AclRule Rule(const char* identity, std::optional<const char*> sid) {
  AclRule rule;
  rule.Identity = InternedString::Intern(identity);
  if (sid) rule.Sid = InternedString::Intern(*sid);
  return rule;
}

TEST(AclRule, MatchKeyRules) {
  struct Case {
    const char* identity;
    std::optional<const char*> sid;
    const char* expected;
  };
  // As these cases show, the SID is the key unless it is empty, absent or begins with "S-1-5-21-",
  // in which case the identity is used. So the same group name from two domains gives one key.
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"Everyone", std::nullopt, "Everyone"},
      {"Everyone", "", "Everyone"},
      {"Domain Admins", "S-1-5-21-1-2-3-512", "Domain Admins"},
      {"Domain Admins", "S-1-5-21-9-8-7-512", "Domain Admins"},
      {"BUILTIN\\Administrators", "S-1-5-32-544", "S-1-5-32-544"},
      {"Odd", "s-1-5-21-1-2-3-500", "s-1-5-21-1-2-3-500"},  // the prefix test is case-sensitive
      {"Odd", "S-1-5-21", "S-1-5-21"},                      // no trailing hyphen: not the family
  };
  for (const auto& c : cases) EXPECT_EQ(Rule(c.identity, c.sid).MatchKey(), c.expected);
}

TEST(AclRule, NewRuleAndLiveKey) {
  AclRule rule;
  EXPECT_EQ(rule.Identity.View(), "");
  EXPECT_FALSE(rule.Identity.IsAbsent());
  EXPECT_FALSE(rule.Rights.IsAbsent());
  EXPECT_TRUE(rule.Sid.IsAbsent());
  EXPECT_TRUE(rule.RawRights.IsAbsent());
  // MatchKey is worked out on each call, so it follows Identity and then Sid as they are assigned.
  EXPECT_EQ(rule.MatchKey(), "");
  rule.Identity = InternedString::Intern("alice");
  EXPECT_EQ(rule.MatchKey(), "alice");
  rule.Sid = InternedString::Intern("S-1-1-0");
  EXPECT_EQ(rule.MatchKey(), "S-1-1-0");
}

TEST(AclNode, NewNodeAndOwnership) {
  AclNode a, b;
  EXPECT_EQ(a.Name, "");
  EXPECT_EQ(a.RelativePath, "");
  EXPECT_FALSE(a.IsDirectory);
  // Every new node already owns an empty rule list, so Rules can be dereferenced without a check.
  ASSERT_TRUE(a.Rules);
  EXPECT_TRUE(a.Rules->empty());
  EXPECT_EQ(a.Size, 0);
  EXPECT_EQ(a.FileCount, 0);
  EXPECT_EQ(a.DirectoryCount, 0);
  EXPECT_TRUE(a.StatusIcon.Load().IsAbsent());
  EXPECT_TRUE(a.StatusColor.Load().IsAbsent());
  a.Children.push_back(std::make_unique<AclNode>());
  // Children belong to one node: adding to a's list leaves b's untouched.
  EXPECT_TRUE(b.Children.empty());
}

TEST(AclNode, StatusPairsAreExactCodePoints) {
  AclNode node;
  NodeStatus::Missing().ApplyTo(node);
  EXPECT_EQ(node.StatusIcon.Load().View(), "\u26A0\uFE0F");
  EXPECT_EQ(node.StatusColor.Load().View(), "DarkOrange");
  EXPECT_EQ(NodeStatus::Match().Icon.View(), "\u2705");
  EXPECT_EQ(NodeStatus::Mismatch().Icon.View(), "\u274C");
  EXPECT_EQ(NodeStatus::Extra().Icon.View(), "\u2795");
}

TEST(AclNode, DestroysAVeryDeepTreeWithoutRecursion) {
  auto root = std::make_unique<AclNode>();
  AclNode* tip = root.get();
  // 200000 levels is deep enough that destroying one child per stack frame would run out of stack.
  for (int depth = 0; depth < 200000; ++depth) {
    tip->Children.push_back(std::make_unique<AclNode>());
    tip = tip->Children.back().get();
  }
  root.reset();  // a recursive destructor would overflow the stack here
  SUCCEED();
}

TEST(InternedString, IdentityMeansEqualText) {
  EXPECT_EQ(InternedString::Intern("Read"), InternedString::Intern(std::string("Re") + "ad"));
  EXPECT_NE(InternedString::Intern("Read"), InternedString::Intern("read"));
  EXPECT_EQ(InternedString::Intern(""), InternedString::Empty());
  // A default InternedString is absent, which differs from the interned empty text.
  EXPECT_NE(InternedString(), InternedString::Empty());
}

}  // namespace
}  // namespace zentorra

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/AclRules.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Platform/FileSecurity.h"

namespace zentorra {
namespace {

using platform::AceEntry;
using platform::AceKind;
using platform::Sid;

Sid DomainSid(std::uint32_t domain, std::uint32_t rid) {
  Sid sid;
  sid.Authority = 5;
  sid.SubAuthorityCount = 5;
  sid.SubAuthorities = {21, domain, domain, domain, rid};
  return sid;
}

// Two accounts of one name in two case variants and two domains, and one named like a right.
std::optional<platform::AccountName> ThreadSafeLookup(const Sid& sid) {
  if (sid.Authority != 5 || sid.SubAuthorityCount != 5) return std::nullopt;
  switch (sid.SubAuthorities[4]) {
    case 1000: return platform::AccountName{"CONTOSO", "Team"};
    case 1001: return platform::AccountName{"FABRIKAM", "TEAM"};
    case 1002: return platform::AccountName{"CONTOSO", "write"};
    default: return std::nullopt;
  }
}

AceEntry Ace(Sid sid, std::uint32_t mask, AceKind kind, std::uint8_t flags) {
  AceEntry entry;
  entry.Trustee = sid;
  entry.Mask = mask;
  entry.Kind = kind;
  entry.Flags = flags;
  return entry;
}

bool SameRules(const std::vector<AclRule>& a, const std::vector<AclRule>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Identity != b[i].Identity || a[i].Rights != b[i].Rights || a[i].Sid != b[i].Sid ||
        a[i].RawRights != b[i].RawRights)
      return false;
  return true;
}

// Every worker of a scan pools texts and names SIDs at once. Whichever case variant and whichever
// translation wins a race, every thread must come away with the same handle for texts equal
// ignoring case, and so with identical rule lists.
TEST(AclRulesConcurrency, EveryThreadGetsTheSameTextsFromTheCaches) {
  const SidLookupFunction previous = SetSidLookupForTesting(&ThreadSafeLookup);
  const std::vector<std::string> texts = {"Alpha", "ALPHA", "alpha", "Write", "WRITE", "write",
                                          "Read",  "READ",  "Team",  "TEAM",  "team",  "S-1-1-0"};
  constexpr std::uint8_t kFolderFlags = platform::kObjectInherit | platform::kContainerInherit;
  platform::Dacl dacl;
  dacl.Entries = {
      Ace(DomainSid(7, 1002), 0x001301BF, AceKind::Allow, 0),
      Ace(DomainSid(7, 1002), 0x00100116, AceKind::Allow, kFolderFlags),
      Ace(DomainSid(8, 1001), 0x00100116, AceKind::Deny, 0),
      Ace(DomainSid(7, 1000), 0x001200A9, AceKind::Allow, 0),
      Ace(DomainSid(9, 1003), 0x00120089, AceKind::Allow, platform::kInherited),
      Ace(DomainSid(7, 1000), 0x00100116, AceKind::Allow, platform::kInherited),
  };
  constexpr int kThreads = 16;
  constexpr int kRounds = 25;

  for (int round = 0; round < kRounds; ++round) {
    RuleCaches caches;  // one operation per round
    std::vector<std::vector<InternedString>> pooled(kThreads, std::vector<InternedString>(texts.size()));
    std::vector<std::vector<AclRule>> rules(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Half the threads pool texts first, half build rules first, so both orders race.
        if (t % 2) rules[t] = NormalizeDacl(dacl, true, caches);
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const std::size_t k = (i + static_cast<std::size_t>(t)) % texts.size();
          pooled[t][k] = caches.Pool(texts[k]);
        }
        if (t % 2 == 0) rules[t] = NormalizeDacl(dacl, true, caches);
      });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = 0; j < texts.size(); ++j) {
        if (!EqualsOrdinalIgnoreCase(texts[i], texts[j])) continue;
        for (int t = 0; t < kThreads; ++t)
          ASSERT_EQ(pooled[t][i], pooled[0][j]) << "round " << round << ": " << texts[i] << " / " << texts[j];
      }
    }
    ASSERT_EQ(rules[0].size(), 3u);
    for (int t = 1; t < kThreads; ++t) ASSERT_TRUE(SameRules(rules[0], rules[t])) << "round " << round;
    // The rules hold the pool's texts: "Team" and "TEAM" merged under one key.
    for (const AclRule& rule : rules[0]) {
      EXPECT_EQ(caches.Pool(rule.Identity.View()), rule.Identity);
      EXPECT_EQ(caches.Pool(rule.RawRights.View()), rule.RawRights);
    }
  }
  SetSidLookupForTesting(previous);
}

}  // namespace
}  // namespace zentorra

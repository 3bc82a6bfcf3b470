/*
 * Tests how NormalizeDacl turns a DACL into display rules and how AreRulesEqual compares rule
 * lists. Each test builds entries from SID text with Ace or Deny, wraps them with MakeDacl, and
 * runs them through the fixture's Normalize. It then checks the resulting AclRule fields directly
 * or through Describe. The fixture installs a fake SID lookup backed by kKnownAccounts, sets an
 * English culture for each test, and holds one RuleCaches set. Texts are pooled in that cache set
 * and lookups are cached there, so tests call FreshCaches wherever earlier calls must not affect
 * later results. g_lookups counts the fake lookups so the test can check that caching works.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/AclRules.h"
#include "CultureGuard.h"
#include "RuleTestSupport.h"
#include "Platform/FileSecurity.h"

namespace zentorra {
namespace {

using test::Describe;

using platform::AceEntry;
using platform::AceKind;
using platform::Sid;

// Short aliases for the inheritance flag bits, so a case can write a flags byte such as OI | CI
// directly in an Ace call.
constexpr std::uint8_t OI = platform::kObjectInherit;
constexpr std::uint8_t CI = platform::kContainerInherit;
constexpr std::uint8_t NP = platform::kNoPropagateInherit;
constexpr std::uint8_t IO = platform::kInheritOnly;
constexpr std::uint8_t INH = platform::kInherited;

// Parses "S-1-<authority>-<sub>-<sub>..." into a Sid: the first field after the prefix goes to
// Authority and each later one is appended to SubAuthorities. For example, "S-1-5-32-544" gives
// Authority 5 and SubAuthorities {32, 544} with a count of 2. A text without the prefix records a
// test failure but is still parsed after the first four characters.
Sid ParseSid(std::string_view text) {
  Sid sid;
  EXPECT_TRUE(text.starts_with("S-1-")) << text;
  text.remove_prefix(4);
  bool first = true;
  while (!text.empty()) {
    // On the last field find returns npos, so substr takes the rest of the text and the check
    // below ends the loop.
    const std::size_t dash = text.find('-');
    const std::string_view part = text.substr(0, dash);
    if (first) {
      std::from_chars(part.data(), part.data() + part.size(), sid.Authority);
      first = false;
    } else {
      std::from_chars(part.data(), part.data() + part.size(), sid.SubAuthorities[sid.SubAuthorityCount++]);
    }
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  return sid;
}

// Compares only the authority, the count and the first count sub-authorities, so slots beyond the
// count never affect the result. FakeLookup uses this to match a parsed table row against the
// requested SID.
bool SameFields(const Sid& a, const Sid& b) {
  if (a.Authority != b.Authority || a.SubAuthorityCount != b.SubAuthorityCount) return false;
  for (int i = 0; i < a.SubAuthorityCount; ++i)
    if (a.SubAuthorities[i] != b.SubAuthorities[i]) return false;
  return true;
}

// SIDs named the way a domain member's lookup would name them.
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kCreatorOwner = "S-1-3-0";
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// Two accounts with the same name in different domains; AccountsOfOneNameMergeUnderTheFirstSid
// expects their entries to merge into one rule.
constexpr const char* kAliceDomain = "S-1-5-21-1-2-3-1001";       // CONTOSO\alice
constexpr const char* kAliceLocal = "S-1-5-21-4-5-6-1001";        // PC01\alice
constexpr const char* kWriteAccount = "S-1-5-21-1-2-3-1002";      // CONTOSO\write
// This SID has no row in kKnownAccounts, so FakeLookup returns nullopt and the rule falls back to
// showing the SID text.
constexpr const char* kUnknownAccount = "S-1-5-21-7-7-7-500";     // deleted: no name
constexpr const char* kRootUser = "S-1-22-1-0";                   // Unix User\root
constexpr const char* kRootGroup = "S-1-22-2-0";                  // Unix Group\root

// One row of the fake name directory: a SID in text form with the domain and name that the lookup
// returns for it.
struct KnownAccount {
  const char* sid;
  const char* domain;
  const char* name;
};

// Besides ordinary accounts, the rows cover identity edge cases: a lower-case built-in domain, a
// domain spelled with a dotless i, an empty domain with a name that starts with a backslash, and
// same-named accounts whose SIDs differ in the last sub-authority or in the number of
// sub-authorities, for the sort tests.
const KnownAccount kKnownAccounts[] = {
    {kEveryone, "", "Everyone"},
    {kCreatorOwner, "", "CREATOR OWNER"},
    {kSystem, "NT AUTHORITY", "SYSTEM"},
    {kAdministrators, "BUILTIN", "Administrators"},
    {kTrustedInstaller, "NT SERVICE", "TrustedInstaller"},
    {kAliceDomain, "CONTOSO", "alice"},
    {kAliceLocal, "PC01", "alice"},
    {kWriteAccount, "CONTOSO", "write"},
    {"S-1-5-21-1-2-3-1", "CONTOSO", "bob"},
    {"S-1-5-21-1-2-3-2", "FABRIKAM", "bob"},
    {"S-1-5-21-1-2-3-4294967295", "PC01", "bob"},
    {"S-1-5-21-1-2-3", "CONTOSO", "bob"},  // fewer sub-authorities
    {"S-1-5-21-1-2-3-1101", "nt authority", "lower"},
    {"S-1-5-21-1-2-3-1102", "BUıLTIN", "dotless"},  // dotless i: not BUILTIN
    {"S-1-5-21-1-2-3-1103", "", "\\lead"},
    {"S-1-5-21-1-2-3-1104", "CONTOSO", "Domain Admins"},
    {kRootUser, "Unix User", "root"},
    {kRootGroup, "Unix Group", "root"},
    {"S-1-22-2-1000", "unix group", "alice"},
};

// Counts every FakeLookup call, misses included. LooksUpEachSidOncePerOperation resets it and
// reads it back; relaxed ordering is enough because only the total is read.
std::atomic<int> g_lookups{0};

// Scans the table linearly and parses each row again on every call. It returns the row's domain
// and name, or nullopt for any SID not listed, such as kUnknownAccount or the S-1-5-99 and 48-bit
// authority SIDs.
std::optional<platform::AccountName> FakeLookup(const Sid& sid) {
  g_lookups.fetch_add(1, std::memory_order_relaxed);
  for (const KnownAccount& account : kKnownAccounts)
    if (SameFields(ParseSid(account.sid), sid)) return platform::AccountName{account.domain, account.name};
  return std::nullopt;
}

// The defaults give an explicit Allow entry with no inheritance flags; tests pass INH to mark an
// entry as inherited.
AceEntry Ace(const char* sid, std::uint32_t mask, AceKind kind = AceKind::Allow, std::uint8_t flags = 0) {
  AceEntry entry;
  entry.Trustee = ParseSid(sid);
  entry.Mask = mask;
  entry.Kind = kind;
  entry.Flags = flags;
  return entry;
}

AceEntry Deny(const char* sid, std::uint32_t mask, std::uint8_t flags = 0) {
  return Ace(sid, mask, AceKind::Deny, flags);
}

// Leaves IsNull as a default-constructed Dacl has it; NullAndEmptyDacls sets it explicitly when it
// needs a null DACL.
platform::Dacl MakeDacl(std::vector<AceEntry> entries) {
  platform::Dacl dacl;
  dacl.Entries = std::move(entries);
  return dacl;
}

// gtest builds a new fixture for each test, so each test gets its own cache set and its own
// culture and lookup setup.
class AclRulesTest : public ::testing::Test {
 protected:
  // English is the default culture, so the expected display texts are English unless a test
  // installs another CultureGuard. The previous lookup is saved so TearDown can put it back.
  void SetUp() override {
    culture_.emplace("en-US");
    previousLookup_ = SetSidLookupForTesting(&FakeLookup);
  }
  // Undoes SetUp in reverse order: the real lookup is restored before the culture guard is
  // destroyed.
  void TearDown() override {
    SetSidLookupForTesting(previousLookup_);
    culture_.reset();
  }

  // The operation's cache set; each test starts with a fresh one.
  RuleCaches& Caches() { return *caches_; }
  // Replaces the cache set, dropping every pooled text and cached lookup. Handles taken earlier
  // still read their text, as PoolReturnsTheFirstVariantUntilANewCacheSet checks.
  void FreshCaches() { caches_ = std::make_unique<RuleCaches>(); }
  // Always passes the current cache set, so successive calls in one test share pooled texts and
  // lookups until FreshCaches is called.
  std::vector<AclRule> Normalize(const platform::Dacl& dacl, bool isDirectory) {
    return NormalizeDacl(dacl, isDirectory, *caches_);
  }

 private:
  // Created with the fixture, so the first Normalize in a test already has an empty cache set.
  std::unique_ptr<RuleCaches> caches_ = std::make_unique<RuleCaches>();
  // Optional, so the guard can be built in SetUp and destroyed in TearDown rather than living for
  // the whole fixture lifetime.
  std::optional<test::CultureGuard> culture_;
  SidLookupFunction previousLookup_ = nullptr;
};

// One mask, its culture-independent raw text and its display texts. A null display text means the
// display is expected to equal the raw text.
struct MaskCase {
  std::uint32_t mask;
  const char* raw;
  const char* english;
  const char* japanese;
};

// The table shows how a mask becomes text. Generic bits alone map to a named right: 0x10000000
// reads FullControl and 0x80000000 reads Read. A mask that matches no named right lists its flag
// names. A mask that mixes a generic bit with another bit, or contains a bit with no name, prints
// as its decimal value read as a signed 32-bit number; for example 0xE0000000 is -536870912.
TEST_F(AclRulesTest, MaskTableInBothLanguages) {
  const MaskCase cases[] = {
      {0x001F01FF, "FullControl", "Full Control", "フルコントロール"},
      {0xFFFFFFFF, "FullControl", "Full Control", "フルコントロール"},
      {0x10000000, "FullControl", "Full Control", "フルコントロール"},
      {0x001200A9, "ReadAndExecute", "Read & Execute", "読み取り/実行"},
      {0xA0000000, "ReadAndExecute", "Read & Execute", "読み取り/実行"},
      {0x001301BF, "Modify", "Modify", "変更"},
      {0xE0010000, "Modify", "Modify", "変更"},
      {0x00100116, "Write", "Write", "書き込み"},
      {0x40000000, "Write", "Write", "書き込み"},
      {0x0012019F, "Read", "Read", "読み取り"},  // Read wins over Write
      {0x80000000, "Read", "Read", "読み取り"},
      {0x00100000, "Synchronize", "Synchronize", "Synchronize"},
      {0x00020000, "ReadPermissions", "ReadPermissions", "ReadPermissions"},
      {0x00120088, "ReadExtendedAttributes, ReadAttributes, ReadPermissions, Synchronize", nullptr, nullptr},
      {0x00000007, "ListDirectory, CreateFiles, CreateDirectories", nullptr, nullptr},
      {0x00100001, "ListDirectory, Synchronize", nullptr, nullptr},
      {0x10000001, "268435457", nullptr, nullptr},      // generic bit plus a named one: the number
      {0xE0000000, "-536870912", nullptr, nullptr},     // negative as a signed 32-bit value
      {0xC0000000, "-1073741824", nullptr, nullptr},
      {0x20000000, "536870912", nullptr, nullptr},
      {0x01000000, "16777216", nullptr, nullptr},
      {0x00010200, "66048", nullptr, nullptr},          // 0x200 has no name
  };
  // The guard installed here replaces the fixture's English culture for this pass over all cases.
  for (const char* culture : {"en-US", "ja-JP"}) {
    const test::CultureGuard guard(culture);
    const bool japanese = std::string_view(culture) == "ja-JP";
    for (const MaskCase& c : cases) {
      SCOPED_TRACE(testing::Message() << culture << " mask 0x" << std::hex << c.mask);
      // The pool matches texts without regard to case and keeps the first variant it sees, so a
      // fresh cache set per case and culture keeps earlier texts from replacing the expected ones.
      FreshCaches();
      const auto rules = Normalize(MakeDacl({Ace(kEveryone, c.mask)}), false);
      ASSERT_EQ(rules.size(), 1u);
      EXPECT_EQ(rules[0].RawRights.View(), c.raw);
      const char* display = japanese ? c.japanese : c.english;
      EXPECT_EQ(rules[0].Rights.View(), display ? display : c.raw);  // flags texts are never translated
    }
  }
}

// A deny entry's raw text gets the fixed "Deny_" prefix and its display text gets the culture's
// prefix. The prefix is added even when the rest of the text is an untranslated flags list or a
// number.
TEST_F(AclRulesTest, DenyEntriesCarryThePrefixes) {
  struct Case {
    std::uint32_t mask;
    const char* raw;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {0x00100116, "Deny_Write", "[Deny] Write",
       "【拒否】書き込み"},
      {0x00100001, "Deny_ListDirectory, Synchronize", "[Deny] ListDirectory, Synchronize",
       "【拒否】ListDirectory, Synchronize"},
      {0x20000000, "Deny_536870912", "[Deny] 536870912",
       "【拒否】536870912"},
  };
  for (const Case& c : cases) {
    for (const bool japanese : {false, true}) {
      SCOPED_TRACE(c.raw);
      const test::CultureGuard guard(japanese ? "ja-JP" : "en-US");
      FreshCaches();
      const auto rules = Normalize(MakeDacl({Deny(kEveryone, c.mask)}), false);
      ASSERT_EQ(rules.size(), 1u);
      EXPECT_EQ(rules[0].RawRights.View(), c.raw);
      EXPECT_EQ(rules[0].Rights.View(), japanese ? c.japanese : c.english);
    }
  }
}

// Of the domains seen here, the expected identities keep only BUILTIN, NT AUTHORITY and the two
// Unix domains, matched by ASCII case only; every other domain is dropped. The expected match keys
// are the SID text for the well-known, built-in, service and Unix SIDs, and the identity text for
// the S-1-5-21 accounts. The last rows check that an unknown SID prints sub-authorities as
// unsigned values and keeps a 48-bit authority.
TEST_F(AclRulesTest, IdentityKeepsOnlyTheBuiltInAndUnixDomains) {
  struct Case {
    const char* sid;
    const char* identity;
    const char* matchKey;
  };
  const Case cases[] = {
      {kAdministrators, "BUILTIN\\Administrators", kAdministrators},
      {kSystem, "NT AUTHORITY\\SYSTEM", kSystem},
      {kCreatorOwner, "CREATOR OWNER", kCreatorOwner},
      {kEveryone, "Everyone", kEveryone},
      {kTrustedInstaller, "TrustedInstaller", kTrustedInstaller},
      {kAliceDomain, "alice", "alice"},
      {kAliceLocal, "alice", "alice"},
      {kRootUser, "Unix User\\root", kRootUser},    // a user and its group of one name stay apart
      {kRootGroup, "Unix Group\\root", kRootGroup},
      {"S-1-22-2-1000", "unix group\\alice", "S-1-22-2-1000"},
      {"S-1-5-21-1-2-3-1104", "Domain Admins", "Domain Admins"},
      {"S-1-5-21-1-2-3-1101", "nt authority\\lower", "nt authority\\lower"},  // ASCII case ignored
      {"S-1-5-21-1-2-3-1102", "dotless", "dotless"},                         // only ASCII case
      {"S-1-5-21-1-2-3-1103", "\\lead", "\\lead"},                           // backslash first
      {kUnknownAccount, kUnknownAccount, kUnknownAccount},                   // no name: the SID
      {"S-1-5-99-4294967295", "S-1-5-99-4294967295", "S-1-5-99-4294967295"},   // unsigned
      {"S-1-281474976710655-1", "S-1-281474976710655-1", "S-1-281474976710655-1"},  // 48-bit authority
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    // These cases share one cache set. That is harmless because each case's texts differ from the
    // others or already match in case.
    const auto rules = Normalize(MakeDacl({Ace(c.sid, 0x001F01FF)}), false);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Identity.View(), c.identity);
    EXPECT_EQ(rules[0].Sid.View(), c.sid);
    EXPECT_EQ(rules[0].MatchKey(), c.matchKey);
  }
}

// The DACL holds four entries for only two distinct SIDs, one of which the lookup cannot resolve.
// Two normalizations with the same caches should therefore cost two lookups, and one more after
// FreshCaches costs two again, for a total of four.
TEST_F(AclRulesTest, LooksUpEachSidOncePerOperation) {
  const auto dacl = MakeDacl({Ace(kAliceDomain, 0x00120089, AceKind::Allow, CI), Ace(kAliceDomain, 0x00100116),
                              Ace(kUnknownAccount, 0x001F01FF, AceKind::Allow, INH),
                              Ace(kUnknownAccount, 0x00120089, AceKind::Allow, INH)});
  g_lookups = 0;
  Normalize(dacl, true);
  Normalize(dacl, false);
  EXPECT_EQ(g_lookups.load(), 2);  // a failed translation is cached like a name
  FreshCaches();
  Normalize(dacl, true);
  EXPECT_EQ(g_lookups.load(), 4);
}

// One merge scenario: the entries of a single principal, whether the object is a folder, and the
// expected merged raw and English texts.
struct MergeCase {
  const char* name;
  bool isDirectory;
  std::vector<AceEntry> entries;
  const char* raw;
  const char* english;
};

// Texts of one principal's rules are joined with " / " in entry order. A broader right removes a
// narrower one of the same kind, so deny only removes deny, and flags texts and numbers are never
// removed. Neighbouring entries with equal flags are first joined into one mask. For example, Read
// 0x00120089 | Write 0x00100116 = 0x0012019F, which the mask table names Read, so the result is
// just "Read".
TEST_F(AclRulesTest, MergesOnePrincipalsEntries) {
  const MergeCase cases[] = {
      {"read and write in entry order", true,
       {Ace(kEveryone, 0x00120089, AceKind::Allow, OI | CI), Ace(kEveryone, 0x00100116)}, "Read / Write",
       "Read / Write"},
      {"read-and-execute keeps write", true,
       {Ace(kEveryone, 0x001200A9, AceKind::Allow, CI), Ace(kEveryone, 0x00100116)}, "ReadAndExecute / Write",
       "Read & Execute / Write"},
      {"modify removes write", true, {Ace(kEveryone, 0x001301BF, AceKind::Allow, CI), Ace(kEveryone, 0x00100116)},
       "Modify", "Modify"},
      {"modify removes inherited read-and-execute", false,
       {Ace(kEveryone, 0x001301BF), Ace(kEveryone, 0x001200A9, AceKind::Allow, INH)}, "Modify", "Modify"},
      {"neighbours with equal flags are joined first", false,
       {Ace(kEveryone, 0x00120089), Ace(kEveryone, 0x00100116)}, "Read", "Read"},
      {"explicit and inherited read", false,
       {Ace(kEveryone, 0x00120089), Ace(kEveryone, 0x00120089, AceKind::Allow, INH)}, "Read", "Read"},
      {"deny write and full control survive together", false,
       {Deny(kEveryone, 0x00100116), Ace(kEveryone, 0x001F01FF, AceKind::Allow, INH)}, "Deny_Write / FullControl",
       "[Deny] Write / Full Control"},
      {"deny full control removes deny read, never read", true,
       {Deny(kEveryone, 0x001F01FF), Deny(kEveryone, 0x00120089, CI),
        Ace(kEveryone, 0x00120089, AceKind::Allow, INH)},
       "Deny_FullControl / Read", "[Deny] Full Control / Read"},
      {"deny modify removes deny write, never write", true,
       {Deny(kEveryone, 0x001301BF), Deny(kEveryone, 0x00100116, CI),
        Ace(kEveryone, 0x00100116, AceKind::Allow, INH)},
       "Deny_Modify / Write", "[Deny] Modify / Write"},
      {"flags texts are never removed", false,
       {Ace(kEveryone, 0x00100000), Ace(kEveryone, 0x001F01FF, AceKind::Allow, INH)}, "Synchronize / FullControl",
       "Synchronize / Full Control"},
      {"numbers are never removed", false,
       {Ace(kEveryone, 0x20000000, AceKind::Allow, INH), Ace(kEveryone, 0x001F01FF, AceKind::Allow, INH)},
       "536870912 / FullControl", "536870912 / Full Control"},
  };
  // Each case normalizes independently but shares the cache set; "Everyone" and the rights texts
  // are cased the same in every case.
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rules = Normalize(MakeDacl(c.entries), c.isDirectory);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].RawRights.View(), c.raw);
    EXPECT_EQ(rules[0].Rights.View(), c.english);
    EXPECT_EQ(rules[0].Identity.View(), "Everyone");
  }
}

TEST_F(AclRulesTest, PoolIsSharedByAllTextsAndKeepsTheFirstCase) {
  // The account named "write" is pooled before any Write right: every later Write right reads
  // "write", and since the subsumption tests are exact, Modify does not remove it.
  const auto rules = Normalize(
      MakeDacl({Ace(kWriteAccount, 0x001301BF, AceKind::Allow, CI), Ace(kWriteAccount, 0x00100116),
                Ace(kEveryone, 0x00100116, AceKind::Allow, INH)}),
      true);
  // Describe gives identity|rights|SID|raw rights for each rule, joined by "; ". The match key
  // "S-1-1-0" sorts before "write", so the Everyone rule comes first.
  EXPECT_EQ(Describe(rules),
            "Everyone|write|S-1-1-0|write; "
            "write|Modify / write|S-1-5-21-1-2-3-1002|Modify / write");
  // Pooling "WRITE" returns the handle first stored for "write", which is the same handle the
  // Everyone rule's rights text uses.
  EXPECT_EQ(Caches().Pool("WRITE"), rules[0].Rights);
  EXPECT_EQ(rules[0].Rights, rules[0].RawRights);  // one handle for both fields
}

TEST_F(AclRulesTest, PoolReturnsTheFirstVariantUntilANewCacheSet) {
  const InternedString first = Caches().Pool("Sales Team");
  // A variant that differs only in case gets back the first variant's handle and text.
  EXPECT_EQ(Caches().Pool("SALES TEAM"), first);
  EXPECT_EQ(Caches().Pool("sales team").View(), "Sales Team");
  // A trailing space makes a different text, so only case is ignored when matching.
  EXPECT_NE(Caches().Pool("Sales Team ").View(), "Sales Team");
  FreshCaches();
  EXPECT_EQ(Caches().Pool("SALES TEAM").View(), "SALES TEAM");
  EXPECT_EQ(first.View(), "Sales Team");  // handles outlive a clear
}

// The two accounts named alice share a match key and merge into one rule that shows the first
// entry's SID. The inherited local entry's Write is appended after the explicit Read. The unknown
// account stays separate under its SID.
TEST_F(AclRulesTest, AccountsOfOneNameMergeUnderTheFirstSid) {
  const auto rules = Normalize(
      MakeDacl({Ace(kAliceDomain, 0x00120089), Ace(kUnknownAccount, 0x00120089),
                Ace(kAliceLocal, 0x00100116, AceKind::Allow, INH)}),
      false);
  EXPECT_EQ(Describe(rules),
            "alice|Read / Write|S-1-5-21-1-2-3-1001|Read / Write; "
            "S-1-5-21-7-7-7-500|Read|S-1-5-21-7-7-7-500|Read");
}

// The expected keys sort "alice" before "Domain Admins" before the SID texts, which means the
// comparison ignores case.
TEST_F(AclRulesTest, OrdersRulesByMatchKeyIgnoringCase) {
  const auto rules = Normalize(MakeDacl({Ace("S-1-5-21-1-2-3-1104", 0x001F01FF), Ace(kAliceDomain, 0x001F01FF),
                                             Ace(kAdministrators, 0x001F01FF), Ace(kEveryone, 0x001F01FF),
                                             Ace(kSystem, 0x001F01FF)}),
                                   false);
  std::vector<std::string_view> keys;
  for (const AclRule& rule : rules) keys.push_back(rule.MatchKey());
  // Case is ignored: "alice" comes before "Domain Admins", and both before the SID keys.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"alice", "Domain Admins", "S-1-1-0", "S-1-5-18", "S-1-5-32-544"}));
}

// Explicit entries of one principal's several SIDs show the SID order through the merged
// rule's Sid and the order of its texts.
struct OrderCase {
  // The scenario's name, used in the trace, and whether the object is a folder.
  const char* name;
  bool isDirectory;
  std::vector<AceEntry> entries;
  // The Describe output expected for the whole list.
  const char* expected;
};

// In a canonical list, with deny before allow and explicit before inherited, explicit entries are
// stably sorted by SID and neighbours are joined. Sub-authorities compare by their 32-bit
// difference read as signed: 4294967295 − 1 = 4294967294, which is −2 as a signed value, so the
// larger SID sorts first. The expected results also show that joining works on pairs: Read and
// Write join into "Read", but Delete is not joined into that result.
TEST_F(AclRulesTest, CanonicalListsAreSortedBySidAndJoined) {
  const OrderCase cases[] = {
      {"sorted by SID", false, {Ace("S-1-5-21-1-2-3-2", 0x00100116), Ace("S-1-5-21-1-2-3-1", 0x00120089)},
       "bob|Read / Write|S-1-5-21-1-2-3-1|Read / Write"},
      {"a difference over 2^31 wraps and flips the order", false,
       {Ace("S-1-5-21-1-2-3-1", 0x00120089), Ace("S-1-5-21-1-2-3-4294967295", 0x00100116)},
       "bob|Write / Read|S-1-5-21-1-2-3-4294967295|Write / Read"},
      {"fewer sub-authorities first", false, {Ace("S-1-5-21-1-2-3-1", 0x00100116), Ace("S-1-5-21-1-2-3", 0x00120089)},
       "bob|Read / Write|S-1-5-21-1-2-3|Read / Write"},
      {"deny entries before allow entries", false,
       {Deny("S-1-5-21-1-2-3-2", 0x00100116), Ace("S-1-5-21-1-2-3-1", 0x00120089)},
       "bob|[Deny] Write / Read|S-1-5-21-1-2-3-2|Deny_Write / Read"},
      {"inherited entries keep their stored order", false,
       {Ace("S-1-5-21-1-2-3-2", 0x00100116, AceKind::Allow, INH),
        Ace("S-1-5-21-1-2-3-1", 0x00120089, AceKind::Allow, INH)},
       "bob|Write / Read|S-1-5-21-1-2-3-2|Write / Read"},
      {"the sort brings one SID's entries together to be joined", false,
       {Ace(kAliceDomain, 0x00120089), Ace(kEveryone, 0x00120089), Ace(kAliceDomain, 0x00100116)},
       "alice|Read|S-1-5-21-1-2-3-1001|Read; Everyone|Read|S-1-1-0|Read"},
      {"equal SIDs keep their stored order", true,
       {Ace(kAliceDomain, 0x00100116), Ace(kEveryone, 0x00120089), Ace(kAliceDomain, 0x00120089, AceKind::Allow, CI)},
       "alice|Write / Read|S-1-5-21-1-2-3-1001|Write / Read; Everyone|Read|S-1-1-0|Read"},
      {"three joinable neighbours become two", false,  // all three joined would read "Read"
       {Ace(kAliceDomain, 0x00120089), Ace(kAliceDomain, 0x00100116), Ace(kAliceDomain, 0x00010000)},
       "alice|Read / Delete|S-1-5-21-1-2-3-1001|Read / Delete"},
      {"a meaningless entry of another kind is dropped before the order test", false,
       {Ace(kAliceDomain, 0x00120089), Ace(kEveryone, 0, AceKind::Other), Ace(kAliceDomain, 0x00100116)},
       "alice|Read|S-1-5-21-1-2-3-1001|Read"},
      {"an inherited entry of another kind keeps the order canonical and is ignored", false,
       {Ace(kAliceDomain, 0x00120089), Ace(kAliceDomain, 0x00100116), Ace(kEveryone, 0x001F01FF, AceKind::Other, INH)},
       "alice|Read|S-1-5-21-1-2-3-1001|Read"},
  };
  // Every case starts from the same cache set; the texts involved are cased the same across cases.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Normalize(MakeDacl(c.entries), c.isDirectory)), c.expected);
  }
}

// When a list breaks the canonical order (allow before deny, inherited before explicit, or an
// explicit entry of another kind), entries keep their stored order and are not joined into masks.
// Their texts are still merged per principal, and entries of another kind do not appear.
TEST_F(AclRulesTest, NonCanonicalListsKeepTheirStoredOrderUnjoined) {
  const OrderCase cases[] = {
      {"deny after allow", false,
       {Ace("S-1-5-21-1-2-3-2", 0x00100116), Ace("S-1-5-21-1-2-3-1", 0x00120089), Deny(kEveryone, 0x00100116)},
       "bob|Write / Read|S-1-5-21-1-2-3-2|Write / Read; Everyone|[Deny] Write|S-1-1-0|Deny_Write"},
      {"explicit after inherited", false,
       {Ace(kAliceDomain, 0x00120089, AceKind::Allow, INH), Ace(kAliceDomain, 0x00100116),
        Ace(kAliceDomain, 0x00010000)},
       "alice|Read / Write / Delete|S-1-5-21-1-2-3-1001|Read / Write / Delete"},
      {"an explicit entry of another kind", false,
       {Ace(kAliceDomain, 0x00120089), Ace(kEveryone, 0x001F01FF, AceKind::Other), Ace(kAliceDomain, 0x00100116)},
       "alice|Read / Write|S-1-5-21-1-2-3-1001|Read / Write"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Normalize(MakeDacl(c.entries), c.isDirectory)), c.expected);
  }
}

TEST_F(AclRulesTest, SidsOnACircleSortWithoutFault) {
  // Three sub-authorities a third of the circle apart compare in a cycle, and two exactly 2^31
  // apart each compare less than the other; the result must still hold every entry once.
  std::vector<AceEntry> entries;
  // Six SIDs with two repeated, so four distinct principals are expected. The values lie a third
  // of the 32-bit circle apart or exactly 2^31 apart, so the signed-difference compare is not a
  // consistent ordering.
  for (const char* sid : {"S-1-5-21-1-2-3-0", "S-1-5-21-1-2-3-1431655765", "S-1-5-21-1-2-3-2863311530",
                          "S-1-5-21-1-2-3-2147483648", "S-1-5-21-1-2-3-0", "S-1-5-21-1-2-3-1431655765"})
    for (int i = 0; i < 20; ++i) entries.push_back(Ace(sid, 0x00100000u | (1u << (i % 9)), AceKind::Deny));
  const auto rules = Normalize(MakeDacl(entries), false);
  // One rule per distinct SID shows that no entry was lost or duplicated despite the inconsistent
  // compare.
  EXPECT_EQ(rules.size(), 4u);
}

// A null DACL yields one Everyone Full Control rule for both files and folders. An empty DACL
// yields no rules, and an entry with a zero mask is dropped, leaving no rules.
TEST_F(AclRulesTest, NullAndEmptyDacls) {
  platform::Dacl nullDacl;
  nullDacl.IsNull = true;
  for (const bool isDirectory : {false, true}) {
    EXPECT_EQ(Describe(Normalize(nullDacl, isDirectory)), "Everyone|Full Control|S-1-1-0|FullControl");
    EXPECT_TRUE(Normalize(platform::Dacl{}, isDirectory).empty());
  }
  EXPECT_TRUE(Normalize(MakeDacl({Ace(kEveryone, 0)}), false).empty());
}

// An inherit-only entry is dropped from a file, and from a folder when it has no inheritance
// flags. On a file the inheritance flags are cleared, so entries that differ only in those flags
// become equal and join. On a folder, no-propagate alone is cleared so the entry can join a plain
// one, but with container-inherit it stays and keeps the entries apart.
TEST_F(AclRulesTest, InheritanceFlagsOnFilesAndFolders) {
  struct Case {
    const char* name;
    bool isDirectory;
    std::vector<AceEntry> entries;
    const char* expected;
  };
  const Case cases[] = {
      {"inherit-only entry on a file is dropped", false,
       {Ace(kCreatorOwner, 0x10000000, AceKind::Allow, OI | CI | IO), Ace(kEveryone, 0x00120089)},
       "Everyone|Read|S-1-1-0|Read"},
      {"inheritable inherit-only entry on a folder stays", true,
       {Ace(kCreatorOwner, 0x10000000, AceKind::Allow, OI | CI | IO)},
       "CREATOR OWNER|Full Control|S-1-3-0|FullControl"},
      {"inherit-only entry inherited by nothing is dropped from a folder", true,
       {Ace(kCreatorOwner, 0x10000000, AceKind::Allow, IO), Ace(kEveryone, 0x00120089)},
       "Everyone|Read|S-1-1-0|Read"},
      {"a file clears inheritance flags, so the entries join", false,
       {Ace(kAliceDomain, 0x00120089, AceKind::Allow, OI), Ace(kAliceDomain, 0x00100116, AceKind::Allow, CI)},
       "alice|Read|S-1-5-21-1-2-3-1001|Read"},
      {"a folder keeps them, so they do not", true,
       {Ace(kAliceDomain, 0x00120089, AceKind::Allow, OI), Ace(kAliceDomain, 0x00100116, AceKind::Allow, CI)},
       "alice|Read / Write|S-1-5-21-1-2-3-1001|Read / Write"},
      {"no-propagate without inheritance is cleared on a folder", true,
       {Ace(kAliceDomain, 0x00120089, AceKind::Allow, NP), Ace(kAliceDomain, 0x00100116)},
       "alice|Read|S-1-5-21-1-2-3-1001|Read"},
      {"no-propagate with inheritance stays", true,
       {Ace(kAliceDomain, 0x00120089, AceKind::Allow, CI | NP), Ace(kAliceDomain, 0x00100116, AceKind::Allow, CI)},
       "alice|Read / Write|S-1-5-21-1-2-3-1001|Read / Write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Normalize(MakeDacl(c.entries), c.isDirectory)), c.expected);
  }
}

// Builds a rule with InternedString::Intern instead of a cache set. When raw is nullopt, RawRights
// stays default-constructed, which the equality cases treat differently from an empty raw text.
AclRule MakeRule(const char* identity, const char* sid, const char* rights, std::optional<const char*> raw) {
  AclRule rule;
  rule.Identity = InternedString::Intern(identity);
  rule.Sid = InternedString::Intern(sid);
  rule.Rights = InternedString::Intern(rights);
  if (raw) rule.RawRights = InternedString::Intern(*raw);
  return rule;
}

// Lists are compared position by position, on the match key without regard to case and on the
// rights. Raw texts are compared, ignoring case, when both rules have one; otherwise the display
// texts are compared. A missing raw text falls back to the display text, but an empty one does
// not. Each case is checked in both argument orders so that the comparison is symmetric.
TEST(AreRulesEqual, ComparesByPositionKeyAndRights) {
  using Rules = std::vector<AclRule>;
  const AclRule everyoneRead = MakeRule("Everyone", "S-1-1-0", "Read", "Read");
  const AclRule adminsFull = MakeRule("BUILTIN\\Administrators", "S-1-5-32-544", "Full Control", "FullControl");
  const Rules a{everyoneRead, adminsFull};
  struct Case {
    const char* name;
    Rules x, y;
    bool equal;
  };
  const Case cases[] = {
      {"two empty lists", {}, {}, true},
      {"equal lists", a, Rules{everyoneRead, adminsFull}, true},
      {"another order", a, Rules{adminsFull, everyoneRead}, false},
      {"another count", a, Rules{everyoneRead}, false},
      {"raw texts differing in case", {everyoneRead}, {MakeRule("Everyone", "S-1-1-0", "Lesen", "READ")}, true},
      {"raw texts decide over display texts", {everyoneRead},
       {MakeRule("Everyone", "S-1-1-0", "読み取り", "Read")}, true},
      {"different raw texts", {everyoneRead}, {MakeRule("Everyone", "S-1-1-0", "Read", "Write")}, false},
      {"raw absent on one side: display texts", {everyoneRead},
       {MakeRule("Everyone", "S-1-1-0", "READ", std::nullopt)}, true},
      {"raw empty on one side: display texts", {everyoneRead}, {MakeRule("Everyone", "S-1-1-0", "Lesen", "")}, false},
      {"keys differing in case", {MakeRule("alice", "S-1-5-21-1-2-3-4", "Read", "Read")},
       {MakeRule("ALICE", "S-1-5-21-9-9-9-4", "Read", "Read")}, true},
      {"different keys", {everyoneRead}, {MakeRule("Everyone", "S-1-1-1", "Read", "Read")}, false},
      {"a Unix account saved without its domain", {MakeRule("root", "S-1-22-1-0", "Read", "Read")},
       {MakeRule("Unix User\\root", "S-1-22-1-0", "Read", "Read")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AreRulesEqual(&c.x, &c.y), c.equal);
    EXPECT_EQ(AreRulesEqual(&c.y, &c.x), c.equal);
  }
  const Rules empty;
  // A null pointer counts as an empty list, so it equals an empty list but not a non-empty one.
  EXPECT_TRUE(AreRulesEqual(nullptr, nullptr));
  EXPECT_TRUE(AreRulesEqual(nullptr, &empty));
  EXPECT_FALSE(AreRulesEqual(&a, nullptr));
  EXPECT_TRUE(AreRulesEqual(&a, &a));
  // The RuleList overload accepts shared pointers; a default RuleList equals EmptyRuleList().
  const RuleList shared = std::make_shared<const Rules>(a);
  EXPECT_TRUE(AreRulesEqual(shared, shared));
  EXPECT_TRUE(AreRulesEqual(RuleList{}, EmptyRuleList()));
}

}  // namespace
}  // namespace zentorra

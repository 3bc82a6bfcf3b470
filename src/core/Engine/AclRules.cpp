#include "Engine/AclRules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>

#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"

namespace zentorra {
namespace {

using platform::AceEntry;
using platform::AceKind;
using platform::Sid;

std::atomic<SidLookupFunction> g_sidLookup{nullptr};

// Working lists of one normalisation, kept per thread: a scan normalises every item, and these
// would otherwise be allocated and freed for each one.
struct Scratch {
  std::vector<AceEntry> Entries;
  std::vector<AceEntry> SortedEntries;
  std::vector<std::uint32_t> Order;
  std::vector<AclRule> Rules;
  std::vector<AclRule> Grouped;
  std::vector<std::uint32_t> GroupOf;
  std::vector<std::size_t> GroupStart;
  std::vector<std::size_t> GroupNext;
  std::vector<std::string_view> GroupKeys;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// ---------------------------------------------------------------------------------------------
// SIDs.

constexpr int SubAuthorityCount(const Sid& sid) noexcept {
  return std::min<int>(sid.SubAuthorityCount, static_cast<int>(sid.SubAuthorities.size()));
}

// The standard text form, built on the stack: every entry of every item needs it for the cache
// lookup, and the cache hit is the common case.
class SidText {
 public:
  explicit SidText(const Sid& sid) noexcept {
    char* const end = buffer_.data() + buffer_.size();
    char* p = buffer_.data();
    std::memcpy(p, "S-1-", 4);
    p = std::to_chars(p + 4, end, sid.Authority).ptr;
    for (int i = 0; i < SubAuthorityCount(sid); ++i) {
      *p++ = '-';
      p = std::to_chars(p, end, sid.SubAuthorities[i]).ptr;
    }
    size_ = static_cast<std::size_t>(p - buffer_.data());
  }
  std::string_view View() const noexcept { return {buffer_.data(), size_}; }

 private:
  // "S-1-", up to 20 digits of authority, 15 times "-" and up to 10 digits: 189 characters.
  std::array<char, 192> buffer_;
  std::size_t size_ = 0;
};

// Authority, then fewer sub-authorities first, then the first differing sub-authority by the sign
// of its wrapping 32-bit difference. That last test is not a strict weak order: values more than
// 2^31 apart compare "backwards", three values spread round the circle form a cycle, and two
// values exactly 2^31 apart are each less than the other.
int CompareSids(const Sid& a, const Sid& b) noexcept {
  if (a.Authority != b.Authority) return a.Authority < b.Authority ? -1 : 1;
  if (a.SubAuthorityCount != b.SubAuthorityCount) return a.SubAuthorityCount < b.SubAuthorityCount ? -1 : 1;
  for (int i = 0; i < SubAuthorityCount(a); ++i) {
    if (a.SubAuthorities[i] == b.SubAuthorities[i]) continue;
    // Unsigned subtraction wraps by definition; the conversion to int32 is modular in C++20.
    const auto difference = static_cast<std::int32_t>(a.SubAuthorities[i] - b.SubAuthorities[i]);
    return difference < 0 ? -1 : 1;
  }
  return 0;
}

bool SameSid(const Sid& a, const Sid& b) noexcept {
  if (a.Authority != b.Authority || a.SubAuthorityCount != b.SubAuthorityCount) return false;
  for (int i = 0; i < SubAuthorityCount(a); ++i)
    if (a.SubAuthorities[i] != b.SubAuthorities[i]) return false;
  return true;
}

// Sorts [first, first + count) of `entries` by SID, keeping the stored order of equal SIDs.
// std::sort and std::stable_sort are undefined for a comparator that is not a strict weak order
// (see CompareSids), and a crafted descriptor can supply exactly that; a binary insertion sort is
// defined for any comparator, stable, and as fast on the few entries of a real DACL. It moves
// 4-byte indices, so even a 64 KiB ACL of several thousand entries sorts quickly.
void SortBySid(std::vector<AceEntry>& entries, std::size_t first, std::size_t count, Scratch& scratch) {
  if (count < 2) return;
  std::vector<std::uint32_t>& order = scratch.Order;
  order.resize(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(first + i);
  const auto less = [&](std::uint32_t x, std::uint32_t y) {
    return CompareSids(entries[x].Trustee, entries[y].Trustee) < 0;
  };
  bool moved = false;
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint32_t item = order[i];
    if (!less(item, order[i - 1])) continue;  // already in place: the usual case
    std::size_t lo = 0, hi = i - 1;           // the first position whose entry is greater than item
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (less(item, order[mid]))
        hi = mid;
      else
        lo = mid + 1;
    }
    std::move_backward(order.begin() + static_cast<std::ptrdiff_t>(lo),
                       order.begin() + static_cast<std::ptrdiff_t>(i),
                       order.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    order[lo] = item;
    moved = true;
  }
  if (!moved) return;
  std::vector<AceEntry>& sorted = scratch.SortedEntries;
  sorted.clear();
  for (const std::uint32_t index : order) sorted.push_back(entries[index]);
  std::copy(sorted.begin(), sorted.end(), entries.begin() + static_cast<std::ptrdiff_t>(first));
}

// ---------------------------------------------------------------------------------------------
// Preparing the entries.

constexpr std::uint8_t kInheritanceFlags =
    platform::kObjectInherit | platform::kContainerInherit | platform::kNoPropagateInherit | platform::kInheritOnly;

// Null DACL, meaningless entries and flags: the list the canonical test and the sort work on.
void CleanEntries(const platform::Dacl& dacl, bool isDirectory, std::vector<AceEntry>& entries) {
  entries.clear();
  if (dacl.IsNull) {
    AceEntry everyone;  // S-1-1-0
    everyone.Trustee.Authority = 1;
    everyone.Trustee.SubAuthorityCount = 1;
    everyone.Mask = 0xFFFFFFFFu;
    everyone.Kind = AceKind::Allow;
    everyone.Flags = isDirectory ? (platform::kObjectInherit | platform::kContainerInherit) : 0;
    entries.push_back(everyone);
    return;
  }
  entries.reserve(dacl.Entries.size());
  for (const AceEntry& entry : dacl.Entries) {
    if (entry.Mask == 0) continue;
    AceEntry kept = entry;
    if (!isDirectory) {
      if (kept.Flags & platform::kInheritOnly) continue;
      kept.Flags &= static_cast<std::uint8_t>(~kInheritanceFlags);
    } else if ((kept.Flags & (platform::kObjectInherit | platform::kContainerInherit)) == 0) {
      if (kept.Flags & platform::kInheritOnly) continue;
      kept.Flags &= static_cast<std::uint8_t>(~platform::kNoPropagateInherit);
    }
    entries.push_back(kept);
  }
}

bool Joinable(const AceEntry& a, const AceEntry& b) noexcept {
  return !a.IsInherited() && !b.IsInherited() && a.Kind == b.Kind && a.Flags == b.Flags &&
         SameSid(a.Trustee, b.Trustee);
}

// Canonical order, then the sort and the single joining walk; a non-canonical list stays as stored.
void OrderAndJoin(std::vector<AceEntry>& entries, Scratch& scratch) {
  int phase = 0;
  std::size_t phaseCount[3] = {0, 0, 0};
  for (const AceEntry& entry : entries) {
    int entryPhase;
    if (entry.IsInherited())
      entryPhase = 2;
    else if (entry.Kind == AceKind::Deny)
      entryPhase = 0;
    else if (entry.Kind == AceKind::Allow)
      entryPhase = 1;
    else
      return;  // an explicit entry of another kind: not canonical
    if (entryPhase < phase) return;
    phase = entryPhase;
    ++phaseCount[entryPhase];
  }
  SortBySid(entries, 0, phaseCount[0], scratch);
  SortBySid(entries, phaseCount[0], phaseCount[1], scratch);

  // Compacting in place is the same walk as removing the joined neighbour: after a join the walk
  // moves on to the entry after the removed one, so a joined entry is never joined again.
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries.size(); ++out) {
    AceEntry current = entries[i];
    if (i + 1 < entries.size() && Joinable(current, entries[i + 1])) {
      current.Mask |= entries[i + 1].Mask;
      i += 2;
    } else {
      i += 1;
    }
    entries[out] = current;
  }
  entries.resize(out);
}

// ---------------------------------------------------------------------------------------------
// Names.

std::string LookUpName(const Sid& sid, std::string_view sidText) {
  const SidLookupFunction replaced = g_sidLookup.load(std::memory_order_acquire);
  const std::optional<platform::AccountName> account = replaced ? replaced(sid) : platform::LookupSid(sid);
  if (!account) return std::string(sidText);
  if (account->Domain.empty()) return account->Name;
  std::string name;
  name.reserve(account->Domain.size() + 1 + account->Name.size());
  name.append(account->Domain).append(1, '\\').append(account->Name);
  return name;
}

InternedString CachedName(const Sid& sid, std::string_view sidText, RuleCaches& caches) {
  if (const InternedString found = caches.FindSidName(sidText); found.HasValue()) return found;
  // Two workers that miss the same SID both ask; the first insert wins and both get its value.
  return caches.StoreSidName(sidText, InternedString::Intern(LookUpName(sid, sidText)));
}

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Domains whose names stay on the account. A Unix user and a Unix group often share a name (root,
// every user's private group), and an item's owner and owning group would both read "root" without it.
constexpr std::array<std::string_view, 5> kKeptDomains = {"BUILTIN", "NT AUTHORITY", "CREATOR OWNER", "Unix User",
                                                          "Unix Group"};

// Only ASCII case is ignored here: "BUıLTIN" (dotless i) is an ordinary domain and loses its name.
std::string_view WithoutDomain(std::string_view name) noexcept {
  const std::size_t backslash = name.find('\\');
  if (backslash == std::string_view::npos || backslash == 0) return name;
  const std::string_view domain = name.substr(0, backslash);
  for (const std::string_view kept : kKeptDomains)
    if (EqualsAsciiIgnoreCase(domain, kept)) return name;
  return name.substr(backslash + 1);
}

// ---------------------------------------------------------------------------------------------
// Rights texts.

struct MaskRow {
  std::uint32_t Value;
  bool Exact;  // equal to Value, else holding every bit of it
  std::string_view (*Display)() noexcept;
  std::string_view Raw;
  std::string_view DenyRaw;
};

constexpr std::array<MaskRow, 10> kMaskRows = {{
    {0x10000000u, true, &AppStrings::RightFullControl, "FullControl", "Deny_FullControl"},
    {0xA0000000u, true, &AppStrings::RightReadAndExecute, "ReadAndExecute", "Deny_ReadAndExecute"},
    {0xE0010000u, true, &AppStrings::RightModify, "Modify", "Deny_Modify"},
    {0x80000000u, true, &AppStrings::RightRead, "Read", "Deny_Read"},
    {0x40000000u, true, &AppStrings::RightWrite, "Write", "Deny_Write"},
    {0x001F01FFu, false, &AppStrings::RightFullControl, "FullControl", "Deny_FullControl"},
    {0x000301BFu, false, &AppStrings::RightModify, "Modify", "Deny_Modify"},
    {0x000200A9u, false, &AppStrings::RightReadAndExecute, "ReadAndExecute", "Deny_ReadAndExecute"},
    {0x00020089u, false, &AppStrings::RightRead, "Read", "Deny_Read"},
    {0x00000116u, false, &AppStrings::RightWrite, "Write", "Deny_Write"},
}};

struct FlagName {
  std::uint32_t Value;
  std::string_view Name;
};

// Ascending by value. 0x1, 0x2, 0x4 and 0x20 also have file names (ReadData, ...) that never show.
constexpr std::array<FlagName, 19> kFlagNames = {{
    {0x00000001u, "ListDirectory"},
    {0x00000002u, "CreateFiles"},
    {0x00000004u, "CreateDirectories"},
    {0x00000008u, "ReadExtendedAttributes"},
    {0x00000010u, "WriteExtendedAttributes"},
    {0x00000020u, "Traverse"},
    {0x00000040u, "DeleteSubdirectoriesAndFiles"},
    {0x00000080u, "ReadAttributes"},
    {0x00000100u, "WriteAttributes"},
    {0x00000116u, "Write"},
    {0x00010000u, "Delete"},
    {0x00020000u, "ReadPermissions"},
    {0x00020089u, "Read"},
    {0x000200A9u, "ReadAndExecute"},
    {0x000301BFu, "Modify"},
    {0x00040000u, "ChangePermissions"},
    {0x00080000u, "TakeOwnership"},
    {0x00100000u, "Synchronize"},
    {0x001F01FFu, "FullControl"},
}};

std::string FlagsText(std::uint32_t mask) {
  for (const FlagName& flag : kFlagNames)
    if (flag.Value == mask) return std::string(flag.Name);
  std::uint32_t rest = mask;
  std::array<bool, kFlagNames.size()> taken{};
  for (std::size_t i = kFlagNames.size(); i-- > 0;) {
    if ((rest & kFlagNames[i].Value) == kFlagNames[i].Value) {
      taken[i] = true;
      rest &= ~kFlagNames[i].Value;
    }
  }
  // Bits no name covers (the generic bits among them), and 0, which no name has: the number.
  if (rest != 0 || mask == 0) return FormatInteger(static_cast<std::int32_t>(mask));
  std::string text;
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    if (!taken[i]) continue;
    if (!text.empty()) text.append(", ");
    text.append(kFlagNames[i].Name);
  }
  return text;
}

// The display and raw texts of one entry. Allow entries of the five named rights (nearly all
// entries) come out as views of constant texts without building a string.
class RightsTexts {
 public:
  RightsTexts(std::uint32_t mask, bool deny) {
    const auto row = std::find_if(kMaskRows.begin(), kMaskRows.end(), [mask](const MaskRow& r) {
      return r.Exact ? mask == r.Value : (mask & r.Value) == r.Value;
    });
    if (row != kMaskRows.end()) {
      display_ = row->Display();
      raw_ = deny ? row->DenyRaw : row->Raw;
    } else {
      flags_ = FlagsText(mask);
      display_ = flags_;
      raw_ = flags_;
      if (deny) {
        ownedRaw_ = "Deny_" + flags_;
        raw_ = ownedRaw_;
      }
    }
    if (deny) {
      ownedDisplay_ = std::string(AppStrings::RightDenyPrefix()).append(display_);
      display_ = ownedDisplay_;
    }
  }
  RightsTexts(const RightsTexts&) = delete;
  RightsTexts& operator=(const RightsTexts&) = delete;

  std::string_view Display() const noexcept { return display_; }
  std::string_view Raw() const noexcept { return raw_; }

 private:
  std::string flags_, ownedDisplay_, ownedRaw_;
  std::string_view display_, raw_;
};

AclRule MakeRule(const AceEntry& entry, RuleCaches& caches) {
  const SidText sid(entry.Trustee);
  const InternedString fullName = CachedName(entry.Trustee, sid.View(), caches);
  const RightsTexts rights(entry.Mask, entry.Kind == AceKind::Deny);
  AclRule rule;
  rule.Identity = caches.Pool(WithoutDomain(fullName.View()));
  rule.Rights = caches.Pool(rights.Display());
  rule.Sid = caches.Pool(sid.View());
  rule.RawRights = caches.Pool(rights.Raw());
  return rule;
}

// ---------------------------------------------------------------------------------------------
// Merging.

// Which raw texts a present text removes; the tests are exact, so a pooled "write" (an account
// name pooled first) survives a Modify.
struct Subsumption {
  std::string_view Full, Modify, ReadAndExecute, Read, Write;

  bool Removes(std::span<const AclRule* const> distinct, std::string_view raw) const noexcept {
    const auto present = [&](std::string_view text) {
      return std::any_of(distinct.begin(), distinct.end(),
                         [&](const AclRule* r) { return r->RawRights.View() == text; });
    };
    if (present(Full)) return raw == Modify || raw == ReadAndExecute || raw == Read || raw == Write;
    if (present(Modify)) return raw == ReadAndExecute || raw == Read || raw == Write;
    if (present(ReadAndExecute)) return raw == Read;
    return false;
  }
};

constexpr Subsumption kAllow{"FullControl", "Modify", "ReadAndExecute", "Read", "Write"};
constexpr Subsumption kDeny{"Deny_FullControl", "Deny_Modify", "Deny_ReadAndExecute", "Deny_Read", "Deny_Write"};

InternedString PooledJoin(std::span<const AclRule* const> rules, InternedString AclRule::*field,
                          RuleCaches& caches) {
  std::string joined;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) joined.append(" / ");
    joined.append((rules[i]->*field).View());
  }
  return caches.Pool(joined);
}

// One principal's rules (in list order, never empty) as one rule.
AclRule MergeRuleGroup(std::span<const AclRule> group, RuleCaches& caches) {
  // A single rule's texts are already pooled, and pooling a pooled text returns it unchanged.
  if (group.size() == 1) return group.front();

  std::vector<const AclRule*> distinct;
  for (const AclRule& rule : group) {
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const AclRule* d) {
      return d->RawRights.View() == rule.RawRights.View();
    });
    if (!seen) distinct.push_back(&rule);
  }
  std::vector<const AclRule*> kept;
  kept.reserve(distinct.size());
  for (const AclRule* rule : distinct) {
    const std::string_view raw = rule->RawRights.View();
    if (!kAllow.Removes(distinct, raw) && !kDeny.Removes(distinct, raw)) kept.push_back(rule);
  }

  AclRule merged;
  merged.Identity = group.front().Identity;
  merged.Sid = group.front().Sid;
  if (kept.size() == 1) {
    merged.Rights = kept.front()->Rights;
    merged.RawRights = kept.front()->RawRights;
  } else {
    merged.Rights = PooledJoin(kept, &AclRule::Rights, caches);
    merged.RawRights = PooledJoin(kept, &AclRule::RawRights, caches);
  }
  return merged;
}

bool SameKey(std::string_view a, std::string_view b) noexcept {
  return (a.data() == b.data() && a.size() == b.size()) || EqualsOrdinalIgnoreCase(a, b);
}

// Up to this many rules a linear search of the group keys beats hashing them.
constexpr std::size_t kLinearGroupingLimit = 16;

// Groups `rules` by MatchKey, merges each group and puts the result, ordered by key, in `merged`.
void MergeAndOrder(const std::vector<AclRule>& rules, RuleCaches& caches, Scratch& scratch,
                   std::vector<AclRule>& merged) {
  merged.clear();
  const std::size_t count = rules.size();
  if (count == 0) return;

  // Group number of each rule; groups are numbered in the order their key first occurs.
  std::vector<std::uint32_t>& groupOf = scratch.GroupOf;
  std::vector<std::string_view>& groupKeys = scratch.GroupKeys;
  groupOf.resize(count);
  groupKeys.clear();
  if (count <= kLinearGroupingLimit) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view key = rules[i].MatchKey();
      std::size_t g = 0;
      while (g < groupKeys.size() && !SameKey(groupKeys[g], key)) ++g;
      if (g == groupKeys.size()) groupKeys.push_back(key);
      groupOf[i] = static_cast<std::uint32_t>(g);
    }
  } else {
    std::unordered_map<std::string_view, std::uint32_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> index;
    index.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view key = rules[i].MatchKey();
      const auto [it, added] = index.try_emplace(key, static_cast<std::uint32_t>(groupKeys.size()));
      if (added) groupKeys.push_back(key);
      groupOf[i] = it->second;
    }
  }

  if (groupKeys.size() == count) {
    merged.assign(rules.begin(), rules.end());  // one rule per principal: nothing to merge
  } else {
    // Counting sort by group: each group becomes a contiguous run in list order.
    std::vector<std::size_t>& start = scratch.GroupStart;
    start.assign(groupKeys.size() + 1, 0);
    for (const std::uint32_t g : groupOf) ++start[g + 1];
    for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
    std::vector<AclRule>& grouped = scratch.Grouped;
    grouped.resize(count);
    std::vector<std::size_t>& next = scratch.GroupNext;
    next.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < count; ++i) grouped[next[groupOf[i]]++] = rules[i];
    merged.reserve(groupKeys.size());
    for (std::size_t g = 0; g < groupKeys.size(); ++g)
      merged.push_back(MergeRuleGroup(std::span<const AclRule>(grouped).subspan(start[g], start[g + 1] - start[g]),
                                      caches));
  }

  const auto keyLess = [](const AclRule& a, const AclRule& b) {
    return CompareOrdinalIgnoreCase(a.MatchKey(), b.MatchKey()) < 0;
  };
  if (merged.size() > kLinearGroupingLimit) {
    std::stable_sort(merged.begin(), merged.end(), keyLess);
    return;
  }
  // A short list, usually in order already: a stable insertion sort, where std::stable_sort would
  // allocate a buffer for every item.
  for (std::size_t i = 1; i < merged.size(); ++i) {
    const AclRule rule = merged[i];
    std::size_t j = i;
    for (; j > 0 && keyLess(rule, merged[j - 1]); --j)
      merged[j] = merged[j - 1];
    merged[j] = rule;
  }
}

bool SameRightsText(InternedString a, InternedString b) noexcept {
  return a == b || EqualsOrdinalIgnoreCase(a.View(), b.View());
}

}  // namespace

SidLookupFunction SetSidLookupForTesting(SidLookupFunction lookup) noexcept {
  return g_sidLookup.exchange(lookup, std::memory_order_acq_rel);
}

void NormalizeDacl(const platform::Dacl& dacl, bool isDirectory, RuleCaches& caches, std::vector<AclRule>& rules) {
  Scratch& scratch = ThreadScratch();
  CleanEntries(dacl, isDirectory, scratch.Entries);
  OrderAndJoin(scratch.Entries, scratch);
  std::vector<AclRule>& unmerged = scratch.Rules;
  unmerged.clear();
  for (const AceEntry& entry : scratch.Entries)
    if (entry.Kind == AceKind::Allow || entry.Kind == AceKind::Deny) unmerged.push_back(MakeRule(entry, caches));
  MergeAndOrder(unmerged, caches, scratch, rules);
}

std::vector<AclRule> NormalizeDacl(const platform::Dacl& dacl, bool isDirectory, RuleCaches& caches) {
  std::vector<AclRule> rules;
  NormalizeDacl(dacl, isDirectory, caches, rules);
  return rules;
}

void RecordAclSkip(ScanErrorBag* errors, const std::string& fullPath, bool isDirectory,
                   std::string_view systemMessage) {
  if (errors == nullptr) return;
  errors->Add(ScanErrorItem{std::string(isDirectory ? AppStrings::ItemTypeFolder() : AppStrings::ItemTypeFile()),
                            fullPath, FormatMessage(AppStrings::ErrorAclSkip(), {systemMessage})});
}

RuleList GetNormalizedAclRules(const std::string& fullPath, bool isDirectory, ScanErrorBag* errors,
                               RuleCaches& caches) {
  const platform::DaclReadResult read = platform::ReadDacl(fullPath);
  if (!read.Ok()) {
    RecordAclSkip(errors, fullPath, isDirectory, read.Error.Message);
    return std::make_shared<const std::vector<AclRule>>();
  }
  return std::make_shared<const std::vector<AclRule>>(NormalizeDacl(read.Value, isDirectory, caches));
}

bool AreRulesEqual(const std::vector<AclRule>* a, const std::vector<AclRule>* b) noexcept {
  if (a == b) return true;
  const std::size_t countA = a ? a->size() : 0;
  const std::size_t countB = b ? b->size() : 0;
  if (countA != countB) return false;
  for (std::size_t i = 0; i < countA; ++i) {
    const AclRule& x = (*a)[i];
    const AclRule& y = (*b)[i];
    if (!SameKey(x.MatchKey(), y.MatchKey())) return false;
    if (!AreRightsEqual(x, y)) return false;
  }
  return true;
}

bool AreRightsEqual(const AclRule& x, const AclRule& y) noexcept {
  const bool byRaw = !x.RawRights.View().empty() && !y.RawRights.View().empty();
  return byRaw ? SameRightsText(x.RawRights, y.RawRights) : SameRightsText(x.Rights, y.Rights);
}

}  // namespace zentorra

#pragma once
// Reading and normalising the access rules of one item, and comparing two rule lists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/RuleCaches.h"
#include "Models/AclRule.h"
#include "Models/InternedString.h"
#include "Models/ScanErrorItem.h"
#include "Platform/FileSecurity.h"

namespace zentorra {

// The item's normalised rule list: one rule per MatchKey, ordered by it. Never fails: a DACL that
// cannot be read adds an ErrorAclSkip record to `errors` (when given) and yields an empty list.
// Texts are pooled and SIDs named through `caches`, the set of the operation that asks.
RuleList GetNormalizedAclRules(const std::string& fullPath, bool isDirectory, ScanErrorBag* errors,
                               RuleCaches& caches);

// Steps that turn a DACL already read into the normalised list (no I/O but SID lookups).
std::vector<AclRule> NormalizeDacl(const platform::Dacl& dacl, bool isDirectory, RuleCaches& caches);
// The same into `rules`, reusing its storage: the scan's form, which allocates nothing per item
// once the caches hold the tree's few distinct texts.
void NormalizeDacl(const platform::Dacl& dacl, bool isDirectory, RuleCaches& caches, std::vector<AclRule>& rules);

// Adds the ErrorAclSkip record of an item whose DACL could not be read (nothing without a bag).
void RecordAclSkip(ScanErrorBag* errors, const std::string& fullPath, bool isDirectory,
                   std::string_view systemMessage);

// True when two normalised lists grant the same (by position; absent counts as empty).
bool AreRulesEqual(const std::vector<AclRule>* a, const std::vector<AclRule>* b) noexcept;
// The rights of two rules of one principal: their RawRights texts when both have one, else their
// display texts; ordinal and case-insensitive either way.
bool AreRightsEqual(const AclRule& x, const AclRule& y) noexcept;
inline bool AreRulesEqual(const RuleList& a, const RuleList& b) noexcept {
  return AreRulesEqual(a.get(), b.get());
}

// The account lookup behind the SID-name cache; platform::LookupSid unless replaced. Tests put
// their own in place to name SIDs the way a domain member would. Returns the previous one; null
// restores the platform's. Change it only while no worker runs.
using SidLookupFunction = std::optional<platform::AccountName> (*)(const platform::Sid&);
SidLookupFunction SetSidLookupForTesting(SidLookupFunction lookup) noexcept;

}  // namespace zentorra

#pragma once
// The merged access of one principal on one item.

#include <memory>
#include <string_view>
#include <vector>

#include "Models/InternedString.h"

namespace zentorra {

// 32 bytes: four handles into the interned text store. Copying a rule copies four pointers.
struct AclRule {
  InternedString Identity = InternedString::Empty();  // never absent
  InternedString Rights = InternedString::Empty();    // never absent
  InternedString Sid;                                 // may be absent
  InternedString RawRights;                           // may be absent

  // The key that pairs rules of two sides and groups the entries of one principal. Accounts of
  // the machine/domain family ("S-1-5-21-", tested case-sensitively) go by account name, every
  // other principal by SID. Computed on every call; points into the interned store.
  std::string_view MatchKey() const noexcept {
    const std::string_view sid = Sid.View();
    if (sid.empty() || sid.starts_with("S-1-5-21-")) return Identity.View();
    return sid;
  }
};

// A node's rule list is immutable once built and may be shared by many nodes (a file whose rules
// equal its folder's holds the folder's list). Never null.
using RuleList = std::shared_ptr<const std::vector<AclRule>>;

// One shared, empty, immutable list: the value of a fresh node.
const RuleList& EmptyRuleList() noexcept;

}  // namespace zentorra

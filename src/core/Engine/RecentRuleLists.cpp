/*
 * Keeps a thread's eight most recent rule lists in most-recently-used order and hands back an
 * existing list when a new one has exactly the same texts.
 */
#include "Engine/RecentRuleLists.h"

#include <algorithm>
#include <memory>

namespace zentorra {
namespace {

// True when two lists hold the very same texts (interned handles compare by text, exactly).
bool SameTexts(const std::vector<AclRule>& a, const std::vector<AclRule>& b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AclRule& x, const AclRule& y) {
    return x.Identity == y.Identity && x.Rights == y.Rights && x.Sid == y.Sid && x.RawRights == y.RawRights;
  });
}

}  // namespace

RuleList RecentRuleLists::Share(const std::vector<AclRule>& rules) {
  for (std::size_t i = 0; i < kSize; ++i) {
    if (lists_[i] != nullptr && SameTexts(*lists_[i], rules)) {
      // Rotating [0, i+1) moves the hit to the front and shifts the newer lists back by one.
      std::rotate(lists_.begin(), lists_.begin() + static_cast<std::ptrdiff_t>(i),
                  lists_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return lists_[0];
    }
  }
  // On a miss the last, least recently used list is evicted.
  std::rotate(lists_.begin(), lists_.end() - 1, lists_.end());
  lists_[0] = std::make_shared<const std::vector<AclRule>>(rules);
  return lists_[0];
}

}  // namespace zentorra

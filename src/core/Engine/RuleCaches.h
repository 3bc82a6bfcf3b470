#pragma once
// The caches that one operation fills while it builds rule lists: the string pool and the SID-name
// cache. Each scan owns its own set (through its context), so two scans that overlap (source and
// destination) never empty or fill each other's; a fresh set is how an operation starts clean.

#include <string_view>

#include <tbb/concurrent_unordered_map.h>

#include "Helpers/OrdinalIgnoreCase.h"
#include "Models/InternedString.h"

namespace zentorra {

// Safe for concurrent use by every worker of the operation. Lookups that hit allocate nothing.
// Neither map has a size limit: the distinct texts of a tree are few.
class RuleCaches {
 public:
  RuleCaches() = default;
  RuleCaches(const RuleCaches&) = delete;
  RuleCaches& operator=(const RuleCaches&) = delete;

  // The pooled text equal to `text` ignoring case: the case variant pooled first in this set,
  // whatever rule field it came from.
  InternedString Pool(std::string_view text);

  // The account name stored for a SID text, or absent.
  InternedString FindSidName(std::string_view sidText) const;
  // Stores `name` for the SID text unless a name is stored already; returns the stored one, so
  // two workers that looked the same SID up at once both use one value.
  InternedString StoreSidName(std::string_view sidText, InternedString name);

 private:
  // Keys are views of texts in the interned store, which never frees a text: a miss stores no
  // second copy, and a hit looks the caller's string_view up as it is (no key string is built).
  using TextMap = tbb::concurrent_unordered_map<std::string_view, InternedString, OrdinalIgnoreCaseHash,
                                                OrdinalIgnoreCaseEqual>;
  TextMap stringPool_;    // any rule text -> the case variant pooled first
  TextMap sidNameCache_;  // SID text -> the name the lookup gave (domain included), or the SID text
};

}  // namespace zentorra

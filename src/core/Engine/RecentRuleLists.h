#pragma once
// Sharing rule lists with the very same texts between the files one scan thread reads.

#include <array>
#include <cstddef>
#include <vector>

#include "Models/AclRule.h"

namespace zentorra {

// The rule lists a thread of the scan made last. Files of one folder often carry one of a few
// lists (the same owner with a few modes); sharing an identical list saves a vector per file and
// loses nothing, since the texts are exactly the same (not just equal ignoring case).
class RecentRuleLists {
 public:
  // An earlier list with the very same texts as `rules`, or a new list holding a copy of them.
  RuleList Share(const std::vector<AclRule>& rules);

 private:
  static constexpr std::size_t kSize = 8;
  std::array<RuleList, kSize> lists_;  // the most recently used first
};

}  // namespace zentorra

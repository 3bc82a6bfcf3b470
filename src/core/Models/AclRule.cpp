/*
 * Provides the single shared empty rule list that fresh nodes start with.
 */
#include "Models/AclRule.h"

namespace zentorra {

const RuleList& EmptyRuleList() noexcept {
  static const RuleList empty = std::make_shared<const std::vector<AclRule>>();
  return empty;
}

}  // namespace zentorra

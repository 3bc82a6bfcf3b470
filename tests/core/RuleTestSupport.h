#pragma once
// A readable form of a rule list for test failures.

#include <string>
#include <vector>

#include "Models/AclRule.h"

namespace zentorra::test {

// "Identity|Rights|Sid|RawRights" per rule, "; " between rules: one line shows a whole list.
inline std::string Describe(const std::vector<AclRule>& rules) {
  std::string text;
  for (const AclRule& rule : rules) {
    if (!text.empty()) text += "; ";
    text.append(rule.Identity.View()).append("|").append(rule.Rights.View()).append("|");
    text.append(rule.Sid.View()).append("|").append(rule.RawRights.View());
  }
  return text;
}

}  // namespace zentorra::test

#include "Engine/RuleCaches.h"

namespace zentorra {

InternedString RuleCaches::Pool(std::string_view text) {
  if (const auto found = stringPool_.find(text); found != stringPool_.end()) return found->second;
  const InternedString stored = InternedString::Intern(text);
  // A racing insert of a key equal to ours (ignoring case) wins; every caller gets its text.
  return stringPool_.emplace(stored.View(), stored).first->second;
}

InternedString RuleCaches::FindSidName(std::string_view sidText) const {
  const auto found = sidNameCache_.find(sidText);
  return found != sidNameCache_.end() ? found->second : InternedString();
}

InternedString RuleCaches::StoreSidName(std::string_view sidText, InternedString name) {
  return sidNameCache_.emplace(InternedString::Intern(sidText).View(), name).first->second;
}

}  // namespace zentorra

// The two access-control detail panes of the selected item.

#include <unordered_map>

#include "Engine/AclRules.h"
#include "Engine/Comparison.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

// MatchKey to the first rule of that key in list order.
using RuleMap = std::unordered_map<std::string_view, const AclRule*, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

RuleMap MapByMatchKey(const std::vector<AclRule>& rules) {
  RuleMap map;
  map.reserve(rules.size());
  for (const AclRule& rule : rules) map.try_emplace(rule.MatchKey(), &rule);
  return map;
}

const std::vector<AclRule>& RulesAt(const AclNodePtr& root, const std::string& path) {
  static const std::vector<AclRule> none;
  if (!root) return none;
  const AclNode* node = FindDataNodeByPath(*root, path);
  return node ? *node->Rules : none;
}

// One pane: a row per rule of `rules`, compared with the rule of the same key in `other`.
void FillPane(AclEntryDisplays& pane, const std::vector<AclRule>& rules, const RuleMap& other,
              std::int32_t kindWhenAbsent, std::string_view noteWhenAbsent, std::string_view noteWhenDiffer) {
  for (const AclRule& rule : rules) {
    auto entry = std::make_shared<AclEntryDisplay>();
    entry->Identity = rule.Identity.View();
    entry->Rights = rule.Rights.View();
    const auto match = other.find(rule.MatchKey());
    if (match == other.end()) {
      entry->EntryKind = kindWhenAbsent;
      entry->Note = noteWhenAbsent;
    } else if (!AreRightsEqual(rule, *match->second)) {
      entry->EntryKind = AclEntryRightsDiffer;
      entry->Note = FormatMessage(noteWhenDiffer, {match->second->Rights.View()});
    }
    pane.Add(std::move(entry));
  }
}

}  // namespace

void MainWindowViewModel::UpdateAclDetails(const std::optional<std::string>& relativePath) {
  sourceAclDetails_->Clear();
  destAclDetails_->Clear();
  if (!relativePath || relativePath->empty()) return;

  // The rule lists are immutable and shared; holding the roots keeps them alive while we read.
  const AclNodePtr source = rootData_;
  const AclNodePtr dest = destRootData_;
  const std::vector<AclRule>& sourceRules = RulesAt(source, *relativePath);
  const std::vector<AclRule>& destRules = RulesAt(dest, *relativePath);
  const RuleMap sourceMap = MapByMatchKey(sourceRules);
  const RuleMap destMap = MapByMatchKey(destRules);

  FillPane(*sourceAclDetails_, sourceRules, destMap, AclEntryMissing, AppStrings::NoteUserMissing(),
           AppStrings::NoteDestRights());
  FillPane(*destAclDetails_, destRules, sourceMap, AclEntryExtra, AppStrings::NoteUserExtra(),
           AppStrings::NoteSourceRights());
}

}  // namespace zentorra::app

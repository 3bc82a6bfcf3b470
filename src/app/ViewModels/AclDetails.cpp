// The two access-control detail panes of the selected item.

#include <unordered_map>

#include "Engine/AclRules.h"
#include "Engine/Comparison.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/TextFormat.h"
#include "Helpers/Utf8.h"
#include "Resources/AppStrings.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

// Hashes the first 256 characters of a key: an account name from a loaded snapshot may be a
// gigabyte long, and each pane hashes every key twice. Keys equal ignoring case still hash alike,
// since their first 256 characters are equal ignoring case too.
struct MatchKeyHash {
  std::size_t operator()(std::string_view key) const noexcept {
    std::size_t end = 0;
    for (int i = 0; i < 256 && end < key.size(); ++i) DecodeUtf8(key, end);
    return HashOrdinalIgnoreCase(key.substr(0, end));
  }
};

// MatchKey to the first rule of that key in list order.
using RuleMap = std::unordered_map<std::string_view, const AclRule*, MatchKeyHash, OrdinalIgnoreCaseEqual>;

RuleMap MapByMatchKey(const std::vector<AclRule>& rules) {
  RuleMap map;
  map.reserve(rules.size());
  for (const AclRule& rule : rules) map.try_emplace(rule.MatchKey(), &rule);
  return map;
}

const std::vector<AclRule>& RulesAt(const AclNodePtr& root, std::string_view path) {
  static const std::vector<AclRule> none;
  if (!root) return none;
  const AclNode* node = FindDataNodeByPath(*root, path);
  return node ? *node->Rules : none;
}

// Each side of a long quoted rights text keeps 16 KiB, at least 4,096 characters: more than a row
// shows of its note, or its accessible text, so the note looks as the whole quote would.
constexpr std::size_t kQuotedRightsBytes = 16 * 1024;

// One pane: a row per rule of `rules`, compared with the rule of the same key in `other`.
void FillPane(AclEntryDisplays& pane, const std::vector<AclRule>& rules, const RuleMap& other,
              std::int32_t kindWhenAbsent, std::string_view noteWhenAbsent, std::string_view noteWhenDiffer) {
  for (const AclRule& rule : rules) {
    auto entry = std::make_shared<AclEntryDisplay>();
    entry->Identity = rule.Identity;
    entry->Rights = rule.Rights;
    const auto match = other.find(rule.MatchKey());
    if (match == other.end()) {
      entry->EntryKind = kindWhenAbsent;
      entry->Note = noteWhenAbsent;
    } else if (!AreRightsEqual(rule, *match->second)) {
      entry->EntryKind = AclEntryRightsDiffer;
      const std::string quoted = AbbreviatedText(match->second->Rights.View(), kQuotedRightsBytes);
      entry->Note = FormatMessage(noteWhenDiffer, {quoted});
    }
    pane.Add(std::move(entry));
  }
}

}  // namespace

void MainWindowViewModel::UpdateAclDetails(std::optional<std::string_view> relativePath) {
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

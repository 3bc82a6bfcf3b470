#pragma once
// One row of an access-control detail pane: a rule of the selected item and how it relates to the
// rule of the same principal on the other side. Set before it enters a pane, never changed after.

#include <cstdint>
#include <string>
#include <string_view>

namespace zentorra::app {

enum AclEntryKind : std::int32_t {
  AclEntryEqual = 0,         // the other side has the principal with equal rights
  AclEntryRightsDiffer = 1,  // the other side has the principal with other rights
  AclEntryMissing = 2,       // the destination lacks the principal (source pane only)
  AclEntryExtra = 3,         // the source lacks the principal (destination pane only)
};

struct AclEntryDisplay {
  std::string Identity;
  std::string Rights;
  std::string Note;  // "" for an equal rule
  std::int32_t EntryKind = AclEntryEqual;

  // "#RRGGBB" colour texts by EntryKind; any kind but 1, 2 and 3 looks like kind 0.
  std::string_view BackgroundColor() const noexcept;
  std::string_view BorderColor() const noexcept;
  std::string_view TextColor() const noexcept;
};

}  // namespace zentorra::app

#pragma once
// One row of an access-control detail pane: a rule of the selected item and how it relates to the
// rule of the same principal on the other side. Set before it enters a pane, never changed after.

#include <cstdint>
#include <string>
#include <string_view>

#include "Models/InternedString.h"

namespace zentorra::app {

enum AclEntryKind : std::int32_t {
  AclEntryEqual = 0,         // the other side has the principal with equal rights
  AclEntryRightsDiffer = 1,  // the other side has the principal with other rights
  AclEntryMissing = 2,       // the destination lacks the principal (source pane only)
  AclEntryExtra = 3,         // the source lacks the principal (destination pane only)
};

struct AclEntryDisplay {
  // The rule's own texts, not copies: a loaded snapshot may hold a rights text of a gigabyte, and
  // selecting its item must not copy it.
  InternedString Identity = InternedString::Empty();
  InternedString Rights = InternedString::Empty();
  // "" for an equal rule. A note that quotes the other side's rights quotes at most their head and
  // their tail (AbbreviatedText), more than a row or its accessible text shows.
  std::string Note;
  std::int32_t EntryKind = AclEntryEqual;

  // "#RRGGBB" colour texts by EntryKind; any kind but 1, 2 and 3 looks like kind 0.
  std::string_view BackgroundColor() const noexcept;
  std::string_view BorderColor() const noexcept;
  std::string_view TextColor() const noexcept;
};

}  // namespace zentorra::app

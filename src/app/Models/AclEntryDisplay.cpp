/*
 * Picks the three colour texts of a row from one table by its EntryKind, so the three getters
 * always read the same row for a given kind.
 */
#include "app/Models/AclEntryDisplay.h"

namespace zentorra::app {
namespace {
struct EntryColors {
  std::string_view Background, Border, Text;
};
const EntryColors& ColorsOf(std::int32_t kind) noexcept {
  static constexpr EntryColors kColors[] = {
      {"#FFFFFF", "#E0E0E0", "#333333"},
      {"#FFEBEE", "#E53935", "#C62828"},
      {"#FFF3E0", "#FB8C00", "#EF6C00"},
      {"#E3F2FD", "#1E88E5", "#1565C0"},
  };
  // Kinds outside 1 to 3, negative ones included, fall to row 0, so the index never leaves the
  // table: kind 7 gets row 0's colours.
  return kColors[kind >= 1 && kind <= 3 ? kind : 0];
}
}  // namespace

std::string_view AclEntryDisplay::BackgroundColor() const noexcept { return ColorsOf(EntryKind).Background; }
std::string_view AclEntryDisplay::BorderColor() const noexcept { return ColorsOf(EntryKind).Border; }
std::string_view AclEntryDisplay::TextColor() const noexcept { return ColorsOf(EntryKind).Text; }

}  // namespace zentorra::app

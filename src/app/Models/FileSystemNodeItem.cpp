/*
 * Gives each new row a starting status icon and colour, each interned once and then shared by
 * every row, and fills a row's children when it is expanded.
 */
#include "app/Models/FileSystemNodeItem.h"

#include "Models/NodeStatus.h"

namespace zentorra::app {
namespace {
InternedString NewRowColor() {
  static const InternedString color = InternedString::Intern("#999999");
  return color;
}
}  // namespace

InternedString FileSystemNodeItem::NeverComparedIcon() {
  static const InternedString icon = InternedString::Intern("\u2796");  // ➖
  return icon;
}

FileSystemNodeItem::FileSystemNodeItem()
    : statusIcon_(NeverComparedIcon()), statusColor_(NewRowColor()) {}

void FileSystemNodeItem::SetIsExpanded(bool value) {
  SetProperty(isExpanded_, value, Names::IsExpanded, {}, [this] {
    // The flag is checked because collapsing also reaches here; a row without a load action is
    // skipped.
    if (isExpanded_ && LoadChildrenAction) LoadChildrenAction();
  });
}

}  // namespace zentorra::app

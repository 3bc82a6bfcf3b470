#pragma once
// The roles through which the row delegates and the window's bindings read a row: a typed pointer
// to the row object itself (delegates read its values, never the display text), and the two
// states of a tree row that the tree view follows.

#include <Qt>
#include <QMetaType>

#include "app/Models/AclEntryDisplay.h"
#include "app/Models/FileSystemNodeItem.h"
#include "app/ViewModels/FlatDiffItemViewModel.h"

namespace zentorra::app {

enum RowRole : int {
  RowObjectRole = Qt::UserRole + 1,  // const T* of the model's row type
  IsExpandedRole,                    // bool, tree rows
  IsVisibleRole,                     // bool, tree rows
};

}  // namespace zentorra::app

Q_DECLARE_METATYPE(const zentorra::app::FileSystemNodeItem*)
Q_DECLARE_METATYPE(const zentorra::app::FlatDiffItemViewModel*)
Q_DECLARE_METATYPE(const zentorra::app::AclEntryDisplay*)

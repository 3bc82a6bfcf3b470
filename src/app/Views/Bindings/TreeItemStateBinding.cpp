#include "app/Views/Bindings/TreeItemStateBinding.h"

#include <QTreeView>

#include "app/Foundation/FailureBoundary.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/RowRoles.h"

namespace zentorra::app {

// Links a tree view and its model through four Qt connections. Expanding or collapsing an item
// writes the row's IsExpanded inside the failure boundary. Model dataChanged pushes IsExpanded and
// IsVisible into the view. Inserted rows that are not visible get hidden. The destructor drops all
// four connections.
TreeItemStateBinding::TreeItemStateBinding(QTreeView& view, FileSystemTreeModel& model, FailureBoundary& boundary) {
  const auto writeExpanded = [&model, &boundary](const QModelIndex& index, bool expanded) {
    boundary.Run([&] {
      // An index with no row behind it is ignored.
      if (FileSystemNodeItem* row = model.RowAt(index)) row->SetIsExpanded(expanded);
    });
  };
  connections_.push_back(QObject::connect(&view, &QTreeView::expanded, &view,
                                          [writeExpanded](const QModelIndex& index) { writeExpanded(index, true); }));
  connections_.push_back(QObject::connect(&view, &QTreeView::collapsed, &view,
                                          [writeExpanded](const QModelIndex& index) { writeExpanded(index, false); }));
  connections_.push_back(QObject::connect(
      &model, &QAbstractItemModel::dataChanged, &view,
      [&view, &model](const QModelIndex& first, const QModelIndex&, const QList<int>& roles) {
        const FileSystemNodeItem* row = model.RowAt(first);
        if (!row) return;
        // An empty roles list means every role changed, so both states are applied again.
        if (roles.isEmpty() || roles.contains(IsExpandedRole)) {
          // When the view already matches the row, nothing is done, so the row's write-back from
          // an expansion by the user stops here.
          if (view.isExpanded(first) != row->IsExpanded()) view.setExpanded(first, row->IsExpanded());
        }
        if (roles.isEmpty() || roles.contains(IsVisibleRole)) {
          view.setRowHidden(first.row(), first.parent(), !row->IsVisible());
        }
      }));
  // Rows arrive visible; only the few that are not need the view told (a folder of 100,000 rows
  // costs one pass over plain flags).
  connections_.push_back(QObject::connect(
      &model, &QAbstractItemModel::rowsInserted, &view, [&view, &model](const QModelIndex& parent, int first, int last) {
        for (int number = first; number <= last; ++number) {
          const FileSystemNodeItem* row = model.ChildRowAt(parent, number);
          if (row && !row->IsVisible()) view.setRowHidden(number, parent, true);
        }
      }));
}

TreeItemStateBinding::~TreeItemStateBinding() {
  // The lambdas hold the view and the model by reference, so they must not fire after the binding
  // ends.
  for (const auto& connection : connections_) QObject::disconnect(connection);
}

}  // namespace zentorra::app

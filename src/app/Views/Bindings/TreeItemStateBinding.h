#pragma once
// The expanded and visible states of every item of a tree view, bound to its row: expanding or
// collapsing an item writes IsExpanded of its row (expanding a folder row the first time fills its
// children), a row that changes IsExpanded itself expands or collapses its item, and an item shows
// while its row's IsVisible is set. Lives as long as the view and the model.

#include <vector>

#include <QMetaObject>

class QTreeView;

namespace zentorra::app {

class FailureBoundary;
class FileSystemTreeModel;

class TreeItemStateBinding {
 public:
  TreeItemStateBinding(QTreeView& view, FileSystemTreeModel& model, FailureBoundary& boundary);
  ~TreeItemStateBinding();
  TreeItemStateBinding(const TreeItemStateBinding&) = delete;
  TreeItemStateBinding& operator=(const TreeItemStateBinding&) = delete;

 private:
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace zentorra::app

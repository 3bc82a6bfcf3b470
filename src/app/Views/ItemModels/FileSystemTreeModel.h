#pragma once
// The item model of the source or destination tree, over FileSystemNodeItem rows.
//
// It follows the rows rather than copying them: the root collection and the Children collection of
// every folder row in the model announce their inserts, removals and resets before and after they
// happen, and the model turns those into beginInsertRows/endInsertRows and the like; a row's
// property changes become dataChanged of its index. Rows are followed from the moment they enter
// the model. A row's parent is found in O(1) through ParentRow and IndexInParent. Nothing is
// listed ahead: a folder row that has not been expanded holds only its placeholder row, and
// expanding it inserts all its children at once, as one insertion.

#include <memory>
#include <unordered_map>

#include <QAbstractItemModel>

#include "app/Foundation/ObservableCollection.h"
#include "app/Models/FileSystemNodeItem.h"

namespace zentorra::app {

class FileSystemTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  using Rows = ObservableCollection<FileSystemNodeItem>;

  explicit FileSystemTreeModel(QObject* parent = nullptr);
  ~FileSystemTreeModel() override;

  // Shows these root rows (null: none) in place of the current ones, with a model reset.
  void SetRoots(std::shared_ptr<Rows> roots);

  // The row an index shows (null for the invalid index), and the index of a row (invalid when the
  // row is not in this model).
  FileSystemNodeItem* RowAt(const QModelIndex& index) const noexcept;
  FileSystemNodeItemPtr SharedRowAt(const QModelIndex& index) const;
  QModelIndex IndexOf(const FileSystemNodeItem* row) const;
  // A child row of `parent` by number, without making an index for it (null when out of range).
  const FileSystemNodeItem* ChildRowAt(const QModelIndex& parent, int number) const noexcept;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // The subscriptions held for one row in the model: its properties, and its Children when it is
  // a folder (a file row never gets children, and a folder of 100,000 files costs one
  // subscription per row instead of two).
  struct Tracked {
    SubscriptionId Properties = 0;
    SubscriptionId Children = 0;
  };

  const Rows* ChildrenOf(const FileSystemNodeItem* row) const noexcept;
  int RowNumberOf(const FileSystemNodeItem* row) const noexcept;
  void Follow(const Rows& rows, std::size_t first, std::size_t count);
  void OnChildrenChange(FileSystemNodeItem* owner, PropertyPhase phase, const CollectionChangeEvent& change);
  void OnRowPropertyChanged(FileSystemNodeItem* row, PropertyName name);
  void Forget(FileSystemNodeItem& row) noexcept;
  void ForgetAll() noexcept;

  std::shared_ptr<Rows> roots_;
  SubscriptionId rootsSubscription_ = 0;
  std::unordered_map<const FileSystemNodeItem*, Tracked> tracked_;
  // A reset of a child collection is announced as the removal of its rows; set between the two
  // phases when that removal was begun.
  bool removingForReset_ = false;
};

}  // namespace zentorra::app

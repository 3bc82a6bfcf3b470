/*
 * Shows a tree of FileSystemNodeItem rows, held in an ObservableCollection of roots and each
 * directory's Children, as a one-column Qt model. Each index carries its row object as the
 * internal pointer; the parent is found through ParentRow, and the row number through
 * IndexInParent with a scan as fallback. Follow subscribes to each row's property changes and to
 * each directory's children, recursively, and keeps the ids in tracked_. Forget drops them as rows
 * leave, and ForgetAll drops them on new roots and on destruction. Collection announcements become
 * begin/end row calls around the change, and property changes become dataChanged.
 */
#include "app/Views/ItemModels/FileSystemTreeModel.h"

#include <utility>

#include "app/Views/ItemModels/RowRoles.h"
#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {

FileSystemTreeModel::FileSystemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

FileSystemTreeModel::~FileSystemTreeModel() { ForgetAll(); }

// The reset begins before ForgetAll, so views stop reading the old rows before their subscriptions
// drop. The roots' own subscription passes a null owner, which ChildrenOf maps back to roots_.
void FileSystemTreeModel::SetRoots(std::shared_ptr<Rows> roots) {
  beginResetModel();
  ForgetAll();
  roots_ = std::move(roots);
  if (roots_) {
    rootsSubscription_ = roots_->Subscribe(
        [this](PropertyPhase phase, const CollectionChangeEvent& change) { OnChildrenChange(nullptr, phase, change); });
    Follow(*roots_, 0, roots_->Count());
  }
  endResetModel();
}

FileSystemNodeItem* FileSystemTreeModel::RowAt(const QModelIndex& index) const noexcept {
  // The pointer is the row object itself, as createIndex stored it in index() or IndexOf().
  return index.isValid() ? static_cast<FileSystemNodeItem*>(index.internalPointer()) : nullptr;
}

// Returns the shared pointer that the row's siblings hold, so a caller can keep the row alive;
// null when the row is no longer found among them.
FileSystemNodeItemPtr FileSystemTreeModel::SharedRowAt(const QModelIndex& index) const {
  const FileSystemNodeItem* row = RowAt(index);
  const Rows* siblings = row ? ChildrenOf(row->ParentRow) : nullptr;
  const int number = row ? RowNumberOf(row) : -1;
  if (!siblings || number < 0) return nullptr;
  return (*siblings)[static_cast<std::size_t>(number)];
}

// Null gives the invalid index, which Qt reads as the invisible root: parent() of a top-level row
// and an insertion into the roots both land there.
QModelIndex FileSystemTreeModel::IndexOf(const FileSystemNodeItem* row) const {
  if (!row) return {};
  const int number = RowNumberOf(row);
  if (number < 0) return {};
  return createIndex(number, 0, row);
}

const FileSystemNodeItem* FileSystemTreeModel::ChildRowAt(const QModelIndex& parent, int number) const noexcept {
  const Rows* rows = ChildrenOf(RowAt(parent));
  if (!rows || number < 0 || static_cast<std::size_t>(number) >= rows->Count()) return nullptr;
  return (*rows)[static_cast<std::size_t>(number)].get();
}

// Null stands for the invisible root, whose children are the roots; the result is itself null when
// no roots are set.
const FileSystemTreeModel::Rows* FileSystemTreeModel::ChildrenOf(const FileSystemNodeItem* row) const noexcept {
  return row ? &row->Children() : roots_.get();
}

// O(1) through IndexInParent; the scan of the siblings is only a fallback for a row whose number
// went stale (nothing in the view model moves rows today).
int FileSystemTreeModel::RowNumberOf(const FileSystemNodeItem* row) const noexcept {
  const Rows* siblings = ChildrenOf(row->ParentRow);
  if (!siblings) return -1;
  const auto hint = static_cast<std::size_t>(row->IndexInParent);
  // A row with IndexInParent 3 is trusted only if slot 3 of its siblings holds that same pointer;
  // otherwise the scan finds it, and -1 means it is gone.
  if (row->IndexInParent >= 0 && hint < siblings->Count() && (*siblings)[hint].get() == row) {
    return row->IndexInParent;
  }
  for (std::size_t i = 0; i < siblings->Count(); ++i) {
    if ((*siblings)[i].get() == row) return static_cast<int>(i);
  }
  return -1;
}

// Subscribes rows first to first + count - 1 and, for directories, their children and every row
// below, keyed by the row pointer so Forget can find them.
void FileSystemTreeModel::Follow(const Rows& rows, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    FileSystemNodeItem* row = rows[i].get();
    Tracked& tracked = tracked_[row];
    // The callback holds the raw row pointer, so Forget has to run while the row still exists; the
    // Removed and Reset branches call it in the Changing phase.
    tracked.Properties = row->SubscribePropertyChanges([this, row](PropertyPhase phase, PropertyName name) {
      if (phase == PropertyPhase::Changed) OnRowPropertyChanged(row, name);
    });
    if (row->IsDirectory()) {
      tracked.Children = row->Children().Subscribe([this, row](PropertyPhase phase, const CollectionChangeEvent& change) {
        OnChildrenChange(row, phase, change);
      });
      Follow(row->Children(), 0, row->Children().Count());
    }
  }
}

QModelIndex FileSystemTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists, and a number out of range gives the invalid index, not a pointer past
  // the list.
  if (column != 0 || row < 0) return {};
  const Rows* rows = ChildrenOf(RowAt(parent));
  if (!rows || static_cast<std::size_t>(row) >= rows->Count()) return {};
  return createIndex(row, 0, (*rows)[static_cast<std::size_t>(row)].get());
}

QModelIndex FileSystemTreeModel::parent(const QModelIndex& child) const {
  const FileSystemNodeItem* row = RowAt(child);
  return row ? IndexOf(row->ParentRow) : QModelIndex();
}

int FileSystemTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children.
  if (parent.column() > 0) return 0;
  const Rows* rows = ChildrenOf(RowAt(parent));
  return rows ? static_cast<int>(rows->Count()) : 0;
}

int FileSystemTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FileSystemTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.column() > 0) return false;
  const Rows* rows = ChildrenOf(RowAt(parent));
  return rows && !rows->Empty();
}

QVariant FileSystemTreeModel::data(const QModelIndex& index, int role) const {
  const FileSystemNodeItem* row = RowAt(index);
  if (!row) return {};
  switch (role) {
    // Qt converts and lays out these texts whole (the keyboard search and the screen reader too),
    // and a loaded snapshot may hold a name of any length.
    case Qt::DisplayRole:
      return BoundedLabel(row->Name());
    case Qt::AccessibleTextRole:
      return BoundedLabel(row->StatusIcon().View()) + u' ' + BoundedLabel(row->Name()) + u' ' +
             BoundedLabel(row->DisplayInfo());
    case RowObjectRole:
      return QVariant::fromValue(row);
    // The tree view reads these two roles to follow expansion and visibility; OnRowPropertyChanged
    // names them in dataChanged.
    case IsExpandedRole:
      return row->IsExpanded();
    case IsVisibleRole:
      return row->IsVisible();
    default:
      return {};
  }
}

Qt::ItemFlags FileSystemTreeModel::flags(const QModelIndex& index) const {
  const FileSystemNodeItem* row = RowAt(index);
  if (!row) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A directory never gets ItemNeverHasChildren, even while empty, so the view does not rule out
  // children for it.
  if (!row->IsDirectory() && row->Children().Empty()) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

// A null owner stands for the roots. Row numbers come from the announcement: First 4 and Count 3
// give rows 4 to 6.
void FileSystemTreeModel::OnChildrenChange(FileSystemNodeItem* owner, PropertyPhase phase,
                                           const CollectionChangeEvent& change) {
  const Rows& rows = *ChildrenOf(owner);
  const bool before = phase == PropertyPhase::Changing;
  const auto first = static_cast<int>(change.First);
  const auto last = static_cast<int>(change.First + change.Count) - 1;
  switch (change.Kind) {
    case CollectionChange::Inserted:
      if (before) {
        beginInsertRows(IndexOf(owner), first, last);
      } else {
        // The new rows already sit in the collection; they are subscribed before endInsertRows
        // lets views read them.
        Follow(rows, change.First, change.Count);
        endInsertRows();
      }
      break;
    case CollectionChange::Removed:
      if (before) {
        // Rows are unsubscribed while they are still in the collection, since Forget walks them
        // and their children.
        for (std::size_t i = change.First; i < change.First + change.Count; ++i) Forget(*rows[i]);
        beginRemoveRows(IndexOf(owner), first, last);
      } else {
        endRemoveRows();
      }
      break;
    case CollectionChange::Reset:
      if (before) {
        // A reset reaches views as a removal of the old rows and then an insertion of the new
        // ones, not a model reset, so indices elsewhere in the tree stay valid. An empty
        // collection has nothing to remove, and the flag records whether the removal began so the
        // Changed phase ends it.
        removingForReset_ = !rows.Empty();
        if (removingForReset_) {
          for (const auto& row : rows) Forget(*row);
          beginRemoveRows(IndexOf(owner), 0, static_cast<int>(rows.Count()) - 1);
        }
      } else {
        if (std::exchange(removingForReset_, false)) endRemoveRows();
        if (!rows.Empty()) {  // a reset that left rows behind: they arrive as one insertion
          beginInsertRows(IndexOf(owner), 0, static_cast<int>(rows.Count()) - 1);
          Follow(rows, 0, rows.Count());
          endInsertRows();
        }
      }
      break;
  }
}

// Only expansion and visibility have their own role; any other property goes out with an empty
// role list, which Qt reads as every role changed.
void FileSystemTreeModel::OnRowPropertyChanged(FileSystemNodeItem* row, PropertyName name) {
  const QModelIndex index = IndexOf(row);
  if (!index.isValid()) return;
  QList<int> roles;
  if (name == FileSystemNodeItem::Names::IsExpanded) roles = {IsExpandedRole};
  else if (name == FileSystemNodeItem::Names::IsVisible) roles = {IsVisibleRole};
  emit dataChanged(index, index, roles);
}

// Drops the subscriptions of a row that leaves the model and of every row below it.
void FileSystemTreeModel::Forget(FileSystemNodeItem& row) noexcept {
  const auto found = tracked_.find(&row);
  if (found == tracked_.end()) return;
  // Zero marks a subscription that was never made.
  if (found->second.Properties != 0) row.UnsubscribePropertyChanges(found->second.Properties);
  if (found->second.Children != 0) row.Children().Unsubscribe(found->second.Children);
  tracked_.erase(found);
  // The recursion also reaches children whose entries may be absent; those return at the lookup
  // above.
  for (const auto& child : row.Children()) Forget(*child);
}

// Runs while roots_ is still set, so each tracked row is unsubscribed from the collection it
// belongs to; clear() then drops any entry the walk did not reach.
void FileSystemTreeModel::ForgetAll() noexcept {
  if (roots_) {
    for (const auto& row : *roots_) Forget(*row);
    if (rootsSubscription_ != 0) roots_->Unsubscribe(rootsSubscription_);
  }
  rootsSubscription_ = 0;
  tracked_.clear();
}

}  // namespace zentorra::app

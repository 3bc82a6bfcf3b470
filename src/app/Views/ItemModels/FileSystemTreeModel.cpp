#include "app/Views/ItemModels/FileSystemTreeModel.h"

#include "app/Views/ItemModels/RowRoles.h"
#include "app/Views/QtText.h"

namespace zentorra::app {

FileSystemTreeModel::FileSystemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

FileSystemTreeModel::~FileSystemTreeModel() { ForgetAll(); }

void FileSystemTreeModel::SetRoots(std::shared_ptr<Rows> roots) {
  beginResetModel();
  ForgetAll();
  roots_ = std::move(roots);
  if (roots_) {
    rootsSubscription_ = roots_->Subscribe(
        [this](PropertyPhase phase, const CollectionChangeEvent& change) { OnChildrenChange(nullptr, phase, change); });
  }
  endResetModel();
}

FileSystemNodeItem* FileSystemTreeModel::RowAt(const QModelIndex& index) const noexcept {
  return index.isValid() ? static_cast<FileSystemNodeItem*>(index.internalPointer()) : nullptr;
}

FileSystemNodeItemPtr FileSystemTreeModel::SharedRowAt(const QModelIndex& index) const {
  const FileSystemNodeItem* row = RowAt(index);
  const Rows* siblings = row ? ChildrenOf(row->ParentRow) : nullptr;
  const int number = row ? RowNumberOf(row) : -1;
  if (!siblings || number < 0) return nullptr;
  return (*siblings)[static_cast<std::size_t>(number)];
}

QModelIndex FileSystemTreeModel::IndexOf(const FileSystemNodeItem* row) const {
  if (!row) return {};
  const int number = RowNumberOf(row);
  if (number < 0) return {};
  return MakeIndex(const_cast<FileSystemNodeItem*>(row), number);
}

const FileSystemNodeItem* FileSystemTreeModel::ChildRowAt(const QModelIndex& parent, int number) const noexcept {
  const FileSystemNodeItem* owner = RowAt(parent);
  const Rows* rows = ChildrenOf(owner);
  if (!rows || number < 0 || number >= ShownCount(owner)) return nullptr;
  return (*rows)[static_cast<std::size_t>(number)].get();
}

const FileSystemTreeModel::Rows* FileSystemTreeModel::ChildrenOf(const FileSystemNodeItem* row) const noexcept {
  return row ? &row->Children() : roots_.get();
}

FileSystemTreeModel::Rows* FileSystemTreeModel::ChildrenOf(FileSystemNodeItem* row) const noexcept {
  return row ? &row->Children() : roots_.get();
}

// O(1) through IndexInParent; the scan of the siblings is only a fallback for a row whose number
// went stale (nothing in the view model moves rows today).
int FileSystemTreeModel::RowNumberOf(const FileSystemNodeItem* row) const noexcept {
  const Rows* siblings = ChildrenOf(row->ParentRow);
  if (!siblings) return -1;
  const auto shown = static_cast<std::size_t>(ShownCount(row->ParentRow));
  const auto hint = static_cast<std::size_t>(row->IndexInParent);
  if (row->IndexInParent >= 0 && hint < shown && (*siblings)[hint].get() == row) {
    return row->IndexInParent;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    if ((*siblings)[i].get() == row) return static_cast<int>(i);
  }
  return -1;
}

QModelIndex FileSystemTreeModel::MakeIndex(FileSystemNodeItem* row, int number) const {
  return createIndex(number, 0, row);
}

// A view lays out every child of a folder it expands (100,000 indexes for a folder of 100,000
// items) but asks for the data of the few it shows; following a row from its first data request
// keeps the subscriptions to those.
void FileSystemTreeModel::FollowProperties(FileSystemNodeItem* row) const {
  Tracked& tracked = tracked_[row];
  if (tracked.Properties != 0) return;
  auto* self = const_cast<FileSystemTreeModel*>(this);
  tracked.Properties = row->SubscribePropertyChanges([self, row](PropertyPhase phase, PropertyName name) {
    if (phase == PropertyPhase::Changed) self->OnRowPropertyChanged(row, name);
  });
}

void FileSystemTreeModel::FollowChildren(FileSystemNodeItem* row) const {
  if (!row) return;  // the root collection is followed from SetRoots on
  Tracked& tracked = tracked_[row];
  if (tracked.Children != 0) return;
  auto* self = const_cast<FileSystemTreeModel*>(this);
  tracked.Children = row->Children().Subscribe([self, row](PropertyPhase phase, const CollectionChangeEvent& change) {
    self->OnChildrenChange(row, phase, change);
  });
}

QModelIndex FileSystemTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  FileSystemNodeItem* owner = RowAt(parent);
  Rows* rows = ChildrenOf(owner);
  if (!rows || row >= ShownCount(owner)) return {};
  FollowChildren(owner);
  return MakeIndex((*rows)[static_cast<std::size_t>(row)].get(), row);
}

QModelIndex FileSystemTreeModel::parent(const QModelIndex& child) const {
  const FileSystemNodeItem* row = RowAt(child);
  return row ? IndexOf(row->ParentRow) : QModelIndex();
}

int FileSystemTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  FileSystemNodeItem* owner = RowAt(parent);
  const Rows* rows = ChildrenOf(owner);
  if (!rows) return 0;
  FollowChildren(owner);
  return ShownCount(owner);
}

int FileSystemTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FileSystemTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.column() > 0) return false;
  const Rows* rows = ChildrenOf(RowAt(parent));
  return rows && !rows->Empty();
}

QVariant FileSystemTreeModel::data(const QModelIndex& index, int role) const {
  FileSystemNodeItem* row = RowAt(index);
  if (!row) return {};
  FollowProperties(row);
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(row->Name());
    case Qt::AccessibleTextRole:
      return ToQString(row->StatusIcon().View()) + u' ' + ToQString(row->Name()) + u' ' +
             ToQString(row->DisplayInfo());
    case RowObjectRole:
      return QVariant::fromValue(row);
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
  if (!row->IsDirectory() && row->Children().Empty()) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

int FileSystemTreeModel::ShownCount(const FileSystemNodeItem* owner) const noexcept {
  const auto lagging = filling_.find(owner);
  if (lagging != filling_.end()) return lagging->second;
  const Rows* rows = ChildrenOf(owner);
  return rows ? static_cast<int>(rows->Count()) : 0;
}

// A folder's rows arrive one collection change each (100,000 for a folder of 100,000 items), and
// every announced insertion costs the views a round of signals. After its placeholder has gone, a
// folder's appended rows are therefore held back and announced as one insertion: when the folder's
// IsExpanded change is announced (the fill is the side effect of that write), before any other
// change of the collection, or from the event loop at the latest.
void FileSystemTreeModel::AnnounceFill(const FileSystemNodeItem* owner) {
  const auto lagging = filling_.find(owner);
  if (lagging == filling_.end()) return;
  const int shown = lagging->second;
  const int count = static_cast<int>(ChildrenOf(owner)->Count());
  if (count > shown) {
    beginInsertRows(IndexOf(owner), shown, count - 1);
    filling_.erase(lagging);
    endInsertRows();
  } else {
    filling_.erase(lagging);
  }
}

void FileSystemTreeModel::OnChildrenChange(FileSystemNodeItem* owner, PropertyPhase phase,
                                           const CollectionChangeEvent& change) {
  const Rows* rows = ChildrenOf(owner);
  const auto last = [&change] { return static_cast<int>(change.First + change.Count) - 1; };
  if (phase == PropertyPhase::Changing && filling_.contains(owner)) {
    // An append while the folder fills is announced with the others; anything else announces them first.
    holdingAppend_ = change.Kind == CollectionChange::Inserted && change.First == rows->Count();
    if (holdingAppend_) return;
    AnnounceFill(owner);
  } else if (phase == PropertyPhase::Changed && std::exchange(holdingAppend_, false)) {
    return;
  }
  switch (change.Kind) {
    case CollectionChange::Inserted:
      if (phase == PropertyPhase::Changing) {
        beginInsertRows(IndexOf(owner), static_cast<int>(change.First), last());
      } else {
        endInsertRows();
      }
      break;
    case CollectionChange::Removed:
      if (phase == PropertyPhase::Changing) {
        for (std::size_t i = change.First; i < change.First + change.Count; ++i) Forget((*rows)[i].get());
        beginRemoveRows(IndexOf(owner), static_cast<int>(change.First), last());
      } else {
        endRemoveRows();
      }
      break;
    case CollectionChange::Reset:
      if (phase == PropertyPhase::Changing) {
        removingForReset_ = rows && !rows->Empty();
        if (removingForReset_) {
          for (const auto& row : *rows) Forget(row.get());
          beginRemoveRows(IndexOf(owner), 0, static_cast<int>(rows->Count()) - 1);
        }
      } else {
        if (std::exchange(removingForReset_, false)) endRemoveRows();
        if (rows && !rows->Empty()) {  // a reset that left rows behind: they arrive as one insertion
          beginInsertRows(IndexOf(owner), 0, static_cast<int>(rows->Count()) - 1);
          endInsertRows();
        } else if (owner) {
          // An emptied folder is about to be filled (its placeholder replaced by its rows).
          filling_[owner] = 0;
          FollowProperties(owner);
          QMetaObject::invokeMethod(this, [this, owner] { AnnounceFill(owner); }, Qt::QueuedConnection);
        }
      }
      break;
  }
}

void FileSystemTreeModel::OnRowPropertyChanged(FileSystemNodeItem* row, PropertyName name) {
  if (name == FileSystemNodeItem::Names::IsExpanded) AnnounceFill(row);
  const QModelIndex index = IndexOf(row);
  if (!index.isValid()) return;
  QList<int> roles;
  if (name == FileSystemNodeItem::Names::IsExpanded) roles = {IsExpandedRole};
  else if (name == FileSystemNodeItem::Names::IsVisible) roles = {IsVisibleRole};
  emit dataChanged(index, index, roles);
}

// Drops the subscriptions of a row that leaves the model and of every loaded row below it (an
// index may have been made for a row whose parent never got one, so no level can be skipped).
void FileSystemTreeModel::Forget(const FileSystemNodeItem* row) const noexcept {
  filling_.erase(row);
  const auto found = tracked_.find(row);
  if (found != tracked_.end()) {
    auto* mutableRow = const_cast<FileSystemNodeItem*>(row);
    if (found->second.Properties != 0) mutableRow->UnsubscribePropertyChanges(found->second.Properties);
    if (found->second.Children != 0) mutableRow->Children().Unsubscribe(found->second.Children);
    tracked_.erase(found);
  }
  for (const auto& child : row->Children()) Forget(child.get());
}

void FileSystemTreeModel::ForgetAll() noexcept {
  // Every followed row is still alive here: the model holds the roots, and rows that left a
  // collection were forgotten as they left.
  for (auto& [row, tracked] : tracked_) {
    auto* mutableRow = const_cast<FileSystemNodeItem*>(row);
    if (tracked.Properties != 0) mutableRow->UnsubscribePropertyChanges(tracked.Properties);
    if (tracked.Children != 0) mutableRow->Children().Unsubscribe(tracked.Children);
  }
  tracked_.clear();
  filling_.clear();
  if (roots_ && rootsSubscription_ != 0) roots_->Unsubscribe(rootsSubscription_);
  rootsSubscription_ = 0;
}

}  // namespace zentorra::app

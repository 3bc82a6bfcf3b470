#pragma once
// A list model over an ObservableCollection: it follows the collection's inserts, removals and
// resets as they are announced (before and after), and shows another collection, with a model
// reset, when it is given one. The rows themselves are read through the derived model's RowData;
// the pointer to the row object is offered under RowObjectRole.
//
// A model reads only what a view asks for, so a collection of a million rows costs the model
// nothing beyond its pointer.

#include <memory>
#include <utility>

#include <QAbstractListModel>

#include "app/Foundation/ObservableCollection.h"
#include "app/Views/ItemModels/RowRoles.h"

namespace zentorra::app {

template <class T>
class CollectionListModel : public QAbstractListModel {
 public:
  using Rows = ObservableCollection<T>;

  explicit CollectionListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  ~CollectionListModel() override { Unsubscribe(); }

  // Shows `rows` (null: none) in place of the current collection.
  void SetRows(std::shared_ptr<Rows> rows) {
    beginResetModel();
    Unsubscribe();
    rows_ = std::move(rows);
    if (rows_) {
      subscription_ = rows_->Subscribe([this](PropertyPhase phase, const CollectionChangeEvent& e) { OnChange(phase, e); });
    }
    endResetModel();
  }
  const std::shared_ptr<Rows>& CurrentRows() const noexcept { return rows_; }

  // The row an index shows; null for an index outside the list.
  const T* RowAt(const QModelIndex& index) const noexcept {
    if (!index.isValid() || !rows_ || static_cast<std::size_t>(index.row()) >= rows_->Count()) return nullptr;
    return (*rows_)[static_cast<std::size_t>(index.row())].get();
  }
  std::shared_ptr<T> SharedRowAt(const QModelIndex& index) const {
    return RowAt(index) ? (*rows_)[static_cast<std::size_t>(index.row())] : nullptr;
  }
  // The index of a row, by a scan of the list (selections only); invalid when absent.
  QModelIndex IndexOf(const T* row) const {
    if (!row || !rows_) return {};
    for (std::size_t i = 0; i < rows_->Count(); ++i) {
      if ((*rows_)[i].get() == row) return index(static_cast<int>(i));
    }
    return {};
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->Count());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const T* row = RowAt(index);
    if (!row) return {};
    if (role == RowObjectRole) return QVariant::fromValue(row);
    return RowData(*row, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return RowAt(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
  }

 protected:
  virtual QVariant RowData(const T& row, int role) const = 0;

 private:
  void OnChange(PropertyPhase phase, const CollectionChangeEvent& e) {
    const int first = static_cast<int>(e.First);
    const int last = static_cast<int>(e.First + e.Count) - 1;
    const bool before = phase == PropertyPhase::Changing;
    switch (e.Kind) {
      case CollectionChange::Inserted:
        if (before) beginInsertRows({}, first, last);
        else endInsertRows();
        break;
      case CollectionChange::Removed:
        if (before) beginRemoveRows({}, first, last);
        else endRemoveRows();
        break;
      case CollectionChange::Reset:
        if (before) beginResetModel();
        else endResetModel();
        break;
    }
  }
  void Unsubscribe() noexcept {
    if (rows_ && subscription_ != 0) rows_->Unsubscribe(subscription_);
    subscription_ = 0;
  }

  std::shared_ptr<Rows> rows_;
  SubscriptionId subscription_ = 0;
};

}  // namespace zentorra::app

#pragma once
// The selected item of a tree view or a list view, bound both ways to a selection property: a row
// that the user selects is written through the property's setter, and the view selects whatever
// row the property holds (none: no selection). Works with any model that offers SharedRowAt and
// IndexOf, as the tree model and the list models do.

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include "app/Views/Bindings/TwoWayBinding.h"

namespace zentorra::app {

template <class Model, class Source, class Getter, class Setter>
void BindSelection(BindingSet& set, QAbstractItemView& view, const Model& model, Source& source,
                   const PropertyDescriptor<Getter, Setter>& property, FailureBoundary& boundary) {
  using Row = std::decay_t<std::invoke_result_t<Getter, const Source&>>;
  BindTwoWay(
      set, source, property, boundary,
      [&view, &model](const Row& row) {
        QItemSelectionModel* selection = view.selectionModel();
        const QModelIndex index = model.IndexOf(row.get());
        if (!index.isValid()) {
          selection->clearSelection();
          return;
        }
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view.scrollTo(index);
      },
      [&view, &model](std::function<void(Row)> writeBack) {
        return QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, &view,
                                [&model, writeBack = std::move(writeBack), &view] {
                                  const QModelIndexList selected = view.selectionModel()->selectedIndexes();
                                  writeBack(selected.isEmpty() ? Row() : model.SharedRowAt(selected.front()));
                                });
      });
}

}  // namespace zentorra::app

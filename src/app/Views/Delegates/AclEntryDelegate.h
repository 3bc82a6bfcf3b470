#pragma once
// Paints one row of a detail pane: a bordered box in the row's colours holding the account and
// "[rights]" (flowing onto further lines when they do not fit) and, in its own column at the right,
// the note. A pane holds a few rows, so each row is measured for the pane's width.

#include <QStyledItemDelegate>

namespace zentorra::app {

class AclEntryDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zentorra::app

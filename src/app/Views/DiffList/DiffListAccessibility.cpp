#include "app/Views/DiffList/DiffListAccessibility.h"

#include <optional>
#include <unordered_map>

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPersistentModelIndex>
#include <QPointer>

#include "app/Views/DiffList/RowCommands.h"

namespace zentorra::app {
namespace {

// One row. It holds no object of its own (the row is painted), so the list's interface owns it.
class DiffRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  DiffRowAccessible(QAbstractItemView& view, RowCommandRunner& commands, const QModelIndex& index)
      : view_(&view), commands_(&commands), index_(index) {}

  int Row() const { return index_.row(); }
  const QAbstractItemView* View() const { return view_; }

  bool isValid() const override { return view_ && index_.isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return index_.data(Qt::AccessibleTextRole).toString();
    if (kind == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = view_->visualRect(index_);
    return {view_->viewport()->mapToGlobal(local.topLeft()), local.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = view_->selectionModel()->isSelected(index_);
    state.focused = view_->hasFocus() && view_->currentIndex() == index_;
    state.offscreen = !view_->viewport()->rect().intersects(view_->visualRect(index_));
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // The actions' names are already the words of the UI language.
  QStringList actionNames() const override {
    QStringList names;
    if (!view_) return names;
    for (const RowCommand command : kRowCommands) names.push_back(commands_->CommandText(command));
    return names;
  }
  QString localizedActionName(const QString& name) const override { return name; }
  void doAction(const QString& name) override {
    if (const std::optional<RowCommand> command = CommandNamed(name); command && isValid())
      commands_->RunCommand(index_, *command);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    const std::optional<RowCommand> command = CommandNamed(name);
    if (!command) return {};
    const QKeySequence keys = *command == RowCommand::CopyPath ? QKeySequence(QKeySequence::Copy)
                                                               : QKeySequence(Qt::Key_Return);
    return {keys.toString(QKeySequence::NativeText)};
  }

 private:
  std::optional<RowCommand> CommandNamed(const QString& name) const {
    if (!view_) return std::nullopt;
    for (const RowCommand command : kRowCommands) {
      if (commands_->CommandText(command) == name) return command;
    }
    return std::nullopt;
  }

  QPointer<QAbstractItemView> view_;
  RowCommandRunner* commands_;  // the view itself: read only while view_ is there
  QPersistentModelIndex index_;
};

// The list: Qt's widget interface (name, state, focus, geometry) with the rows as its children.
class DiffListAccessible final : public QAccessibleWidget {
 public:
  DiffListAccessible(QAbstractItemView& view, RowCommandRunner& commands)
      : QAccessibleWidget(&view, QAccessible::List), commands_(commands) {
    // Any change of the rows' order or number drops the row interfaces made so far: a client that
    // still holds one finds it gone and asks the list again. The list keeps one model for life.
    const QAbstractItemModel* model = view.model();
    QObject::connect(model, &QAbstractItemModel::modelReset, &rowsWatch_, [this] { DropRows(); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &rowsWatch_, [this] { DropRows(); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &rowsWatch_, [this] { DropRows(); });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &rowsWatch_, [this] { DropRows(); });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &rowsWatch_, [this] { DropRows(); });
  }
  ~DiffListAccessible() override { DropRows(); }

  int childCount() const override { return View().model()->rowCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto known = rows_.find(index); known != rows_.end()) {
      if (QAccessibleInterface* row = QAccessible::accessibleInterface(known->second)) return row;
    }
    auto* row = new DiffRowAccessible(View(), commands_, View().model()->index(index, 0));
    rows_[index] = QAccessible::registerAccessibleInterface(row);
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const DiffRowAccessible*>(child);
    return row && row->View() == &View() && row->isValid() ? row->Row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QWidget& viewport = *View().viewport();
    const QPoint point = viewport.mapFromGlobal(QPoint(x, y));
    if (!viewport.rect().contains(point)) return nullptr;
    const QModelIndex index = View().indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View().currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  QAbstractItemView& View() const { return *static_cast<QAbstractItemView*>(widget()); }
  void DropRows() const {
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
  }

  RowCommandRunner& commands_;
  mutable std::unordered_map<int, QAccessible::Id> rows_;  // row number → its interface, for the rows asked for
  QObject rowsWatch_;  // the context of the connections to the model: they end with this interface
};

// Qt asks once per class of the object's chain, most derived first: answering the first ask only
// keeps the other factories' answers for other lists.
QAccessibleInterface* MakeDiffListAccessible(const QString& className, QObject* object) {
  if (!object || className != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* view = qobject_cast<QAbstractItemView*>(object);
  auto* commands = dynamic_cast<RowCommandRunner*>(object);
  return view && commands && view->model() ? new DiffListAccessible(*view, *commands) : nullptr;
}

}  // namespace

void InstallDiffListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&MakeDiffListAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace zentorra::app

/*
 * Wires the main window's controls to MainWindowViewModel. The bool and string helpers take the
 * property's name together with getter and setter member pointers, so one helper serves several
 * properties. Check boxes and path boxes are bound both ways; visibility, enabling, the window
 * title, the status text and the tree and list rows one way; buttons to the view model's commands.
 * All of these go into the BindingSet passed in. ShowProgress redraws the bar from three
 * properties, and the ACL pane models receive the view model's collections directly.
 */
#include "app/Views/WindowBindings.h"

#include <cmath>
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "Helpers/TextFormat.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/Views/Bindings/CommandBinding.h"
#include "app/Views/Bindings/OneWayBinding.h"
#include "app/Views/Bindings/SelectionBinding.h"
#include "app/Views/Bindings/TwoWayBinding.h"
#include "app/Views/EmojiText.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/MainWindowControls.h"
#include "app/Views/QtText.h"

namespace zentorra::app {
namespace {

using VM = MainWindowViewModel;
using Names = MainWindowViewModel::Names;

// The first lambda writes the property into the box; the second is handed the write-back, connects
// it to the box's toggled signal and returns the connection.
void BindChecked(BindingSet& set, QCheckBox& box, VM& vm, PropertyName name, bool (VM::*getter)() const noexcept,
                 void (VM::*setter)(bool), FailureBoundary& boundary) {
  BindTwoWay(
      set, vm, name, getter, setter, boundary, [&box](bool value) { box.setChecked(value); },
      [&box](std::function<void(bool)> writeBack) {
        return QObject::connect(&box, &QCheckBox::toggled, std::move(writeBack));
      });
}

// Qt emits textEdited only for edits by the user, so the setText in the first lambda never comes
// back as a write to the view model.
void BindPathBox(BindingSet& set, QLineEdit& box, VM& vm, PropertyName name,
                 const std::string& (VM::*getter)() const noexcept, void (VM::*setter)(std::string),
                 FailureBoundary& boundary) {
  BindTwoWay(
      set, vm, name, getter, setter, boundary,
      [&box](const std::string& value) {
        const QString text = ToQString(value);
        if (box.text() != text) box.setText(text);  // an equal text keeps the caret where it is
      },
      [&box](std::function<void(std::string)> writeBack) {
        // Every edit is written at once, not only when the box loses the focus.
        return QObject::connect(&box, &QLineEdit::textEdited,
                                [writeBack = std::move(writeBack)](const QString& text) { writeBack(ToStdString(text)); });
      });
}

// negate inverts the property: TreeArea uses it, so it shows only while ShowOnlyDiff is false, the
// opposite of DiffListFrame.
void BindVisible(BindingSet& set, QWidget& widget, VM& vm, PropertyName name, bool (VM::*getter)() const noexcept,
                 bool negate = false) {
  BindOneWay(set, vm, name, getter, [&widget, negate](bool value) { widget.setVisible(value != negate); });
}

void BindEnabled(BindingSet& set, QWidget& widget, VM& vm, PropertyName name, bool (VM::*getter)() const noexcept) {
  BindOneWay(set, vm, name, getter, [&widget](bool value) { widget.setEnabled(value); });
}

// Hands back the binding now owned by the set, so the compare button's binding can also be given a
// condition.
CommandBinding& BindCommand(BindingSet& set, QAbstractButton& button, Command& command, FailureBoundary& boundary) {
  return set.Add(std::make_unique<CommandBinding>(button, command, boundary));
}

// The bar shows the progress of a comparison; a busy bar while the length of the work is unknown.
void ShowProgress(QProgressBar& bar, const VM& vm) {
  // Indeterminate work sets the range 0 to 0, which QProgressBar draws as a busy indicator.
  if (vm.IsProgressIndeterminate()) {
    bar.setRange(0, 0);
    return;
  }
  // Maps a double onto the int range: zero, negatives and NaN (which fails the > 0 test) become 0,
  // anything from 2147483647 up is capped there, and the rest is rounded half away from zero, so
  // 2.5 becomes 3.
  const auto toInt = [](double value) {
    if (!(value > 0)) return 0;  // NaN too
    return value >= 2147483647.0 ? 2147483647 : static_cast<int>(std::lround(value));
  };
  bar.setRange(0, toInt(vm.ProgressMax()));
  // Capping at the new maximum keeps the value in range; e.g. ProgressMax 40.4 rounds to 40, so
  // ProgressValue 41 shows as 40, a full bar.
  bar.setValue(std::min(toInt(vm.ProgressValue()), bar.maximum()));
}

}  // namespace

void BindWindow(BindingSet& set, QWidget& window, const MainWindowControls& c, const std::shared_ptr<VM>& viewModel,
                FailureBoundary& boundary, const std::string& skipCountFormat) {
  VM& vm = *viewModel;
  BindOneWay(set, vm, Names::WindowTitle, &VM::WindowTitle,
             [&window](const std::string& title) { window.setWindowTitle(ToQString(title)); });

  // Header.
  BindChecked(set, *c.ShowOnlyDiff, vm, Names::ShowOnlyDiff, &VM::ShowOnlyDiff, &VM::SetShowOnlyDiff, boundary);
  // The folders-only box is enabled by ShowOnlyDiff, not by its own property.
  BindEnabled(set, *c.ShowOnlyDiffFolders, vm, Names::ShowOnlyDiff, &VM::ShowOnlyDiff);
  BindChecked(set, *c.ShowOnlyDiffFolders, vm, Names::ShowOnlyDiffFolders, &VM::ShowOnlyDiffFolders,
              &VM::SetShowOnlyDiffFolders, boundary);
  BindPathBox(set, *c.Source.PathBox, vm, Names::SourceFolderPath, &VM::SourceFolderPath, &VM::SetSourceFolderPath,
              boundary);
  BindPathBox(set, *c.Dest.PathBox, vm, Names::DestFolderPath, &VM::DestFolderPath, &VM::SetDestFolderPath, boundary);
  BindEnabled(set, *c.Source.Save, vm, Names::HasData, &VM::HasData);
  BindEnabled(set, *c.Dest.Save, vm, Names::HasDestData, &VM::HasDestData);
  BindCommand(set, *c.Source.Action, vm.ScanSourceCommand(), boundary);
  CommandBinding& compare = BindCommand(set, *c.Dest.Action, vm.CompareCommand(), boundary);
  // HasData becomes an extra condition of the compare command's binding, on top of the command
  // itself.
  BindOneWay(set, vm, Names::HasData, &VM::HasData, [&compare](bool value) { compare.SetCondition(value); });

  // Result area.
  BindVisible(set, *c.TreeArea, vm, Names::ShowOnlyDiff, &VM::ShowOnlyDiff, /*negate=*/true);
  BindVisible(set, *c.DiffListFrame, vm, Names::ShowOnlyDiff, &VM::ShowOnlyDiff);
  // The row lambdas capture the model pointers by value, so they do not refer back to the controls
  // set.
  BindOneWay(set, vm, Names::SourceItems, &VM::SourceItems,
             [model = c.SourceTreeModel](const auto& rows) { model->SetRoots(rows); });
  BindSelection(set, *c.SourceTree, *c.SourceTreeModel, vm, Names::SelectedSourceItem, &VM::SelectedSourceItem,
                &VM::SetSelectedSourceItem, boundary);
  BindOneWay(set, vm, Names::DestItems, &VM::DestItems,
             [model = c.DestTreeModel](const auto& rows) { model->SetRoots(rows); });
  BindSelection(set, *c.DestTree, *c.DestTreeModel, vm, Names::SelectedDestItem, &VM::SelectedDestItem,
                &VM::SetSelectedDestItem, boundary);
  BindOneWay(set, vm, Names::FlatDiffItems, &VM::FlatDiffItems,
             [model = c.DiffListModel](const auto& rows) { model->SetRows(rows); });
  BindSelection(set, *c.DiffList, *c.DiffListModel, vm, Names::SelectedFlatDiffItem, &VM::SelectedFlatDiffItem,
                &VM::SetSelectedFlatDiffItem, boundary);
  // The panes' collections are never replaced, only refilled; each model shares the ownership of
  // the view model that holds its collection, so it can never follow a collection that has gone.
  c.SourcePane.Model->SetRows(std::shared_ptr<AclEntryDisplays>(viewModel, &vm.SourceAclDetails()));
  c.DestPane.Model->SetRows(std::shared_ptr<AclEntryDisplays>(viewModel, &vm.DestAclDetails()));

  // Status bar.
  BindVisible(set, *c.Progress, vm, Names::IsScanning, &VM::IsScanning);
  BindVisible(set, *c.Cancel, vm, Names::IsScanning, &VM::IsScanning);
  // The changed value is ignored: whichever of the three progress properties is notified,
  // ShowProgress reads all of them again, so the bar never mixes an old maximum with a new value.
  const auto showProgress = [bar = c.Progress, &vm](auto&&) { ShowProgress(*bar, vm); };
  BindOneWay(set, vm, Names::IsProgressIndeterminate, &VM::IsProgressIndeterminate, showProgress);
  BindOneWay(set, vm, Names::ProgressMax, &VM::ProgressMax, showProgress);
  BindOneWay(set, vm, Names::ProgressValue, &VM::ProgressValue, showProgress);
  BindOneWay(set, vm, Names::StatusMessage, &VM::StatusMessage,
             [label = c.StatusText](const std::string& text) { label->setText(ToQString(text)); });
  BindCommand(set, *c.ExportDiffLog, vm.ExportDiffLogCommand(), boundary);
  BindVisible(set, *c.ExportDiffLog, vm, Names::HasDestData, &VM::HasDestData);
  BindVisible(set, *c.SkippedCount, vm, Names::HasScanErrors, &VM::HasScanErrors);
  // skipCountFormat is copied into the lambda, so the lambda keeps working after the caller's
  // string is gone; the label gets the EmojiMarkup form for its rich text, and its accessible name
  // the plain text.
  BindOneWay(set, vm, Names::ScanErrorCount, &VM::ScanErrorCount,
             [label = c.SkippedCount, skipCountFormat](std::int32_t count) {
               const QString text = ToQString(FormatMessage(skipCountFormat, {static_cast<std::int64_t>(count)}));
               label->setText(EmojiMarkup(text));
               label->setAccessibleName(text);
             });
  BindCommand(set, *c.ExportErrorLog, vm.ExportErrorLogCommand(), boundary);
  BindVisible(set, *c.ExportErrorLog, vm, Names::HasScanErrors, &VM::HasScanErrors);
  BindCommand(set, *c.Cancel, vm.CancelCommand(), boundary);
}

}  // namespace zentorra::app

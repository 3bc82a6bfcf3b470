/*
 * Connects the main window's controls to MainWindowViewModel through property descriptors, whose
 * getter and setter types each template helper takes as parameters. Check boxes and path boxes are
 * bound both ways; the title, visibility, enabling, status text and the tree and list rows one
 * way; the buttons to the view model's commands. All of these go into the given BindingSet.
 * ShowProgress redraws the progress bar from three properties, and the two ACL pane models get the
 * view model's collections once, outside any binding.
 */
#include "app/Views/Window/WindowBindings.h"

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
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/MainWindowControls.h"

namespace zentorra::app {
namespace {

using VM = MainWindowViewModel;
using P = MainWindowViewModel::Properties;

template <class Getter, class Setter>
void BindChecked(BindingSet& set, QCheckBox& box, VM& vm, const PropertyDescriptor<Getter, Setter>& property,
                 FailureBoundary& boundary) {
  BindTwoWay(
      set, vm, property, boundary, [&box](bool value) { box.setChecked(value); },
      [&box](std::function<void(bool)> writeBack) {
        // Passing the box as context object makes Qt drop this connection when the box is
        // destroyed.
        return QObject::connect(&box, &QCheckBox::toggled, &box, std::move(writeBack));
      });
}

// The write-back is connected to textEdited, which Qt emits only for edits by the user, so the
// setText made from the view model does not come back as a write.
template <class Getter, class Setter>
void BindPathBox(BindingSet& set, QLineEdit& box, VM& vm, const PropertyDescriptor<Getter, Setter>& property,
                 FailureBoundary& boundary) {
  BindTwoWay(
      set, vm, property, boundary,
      [&box](const std::string& value) {
        const QString text = ToQString(value);
        if (box.text() != text) box.setText(text);  // an equal text keeps the caret where it is
      },
      [&box](std::function<void(std::string)> writeBack) {
        // Every edit is written at once, not only when the box loses the focus.
        return QObject::connect(&box, &QLineEdit::textEdited, &box,
                                [writeBack = std::move(writeBack)](const QString& text) { writeBack(ToStdString(text)); });
      });
}

// With negate set, the widget shows while the property is false: ShowOnlyDiff true hides the tree
// area and shows the diff list.
template <class Getter, class Setter>
void BindVisible(BindingSet& set, QWidget& widget, VM& vm, const PropertyDescriptor<Getter, Setter>& property,
                 bool negate = false) {
  BindOneWay(set, vm, property, [&widget, negate](bool value) { widget.setVisible(value != negate); });
}

template <class Getter, class Setter>
void BindEnabled(BindingSet& set, QWidget& widget, VM& vm, const PropertyDescriptor<Getter, Setter>& property) {
  BindOneWay(set, vm, property, [&widget](bool value) { widget.setEnabled(value); });
}

// Returns the binding the set now owns, so the caller can give it a condition, as the compare
// button does.
CommandBinding& BindCommand(BindingSet& set, QAbstractButton& button, Command& command, FailureBoundary& boundary) {
  return set.Add(std::make_unique<CommandBinding>(button, command, boundary));
}

// The bar shows the progress of a comparison; a busy bar while the length of the work is unknown.
void ShowProgress(QProgressBar& bar, const VM& vm) {
  // A range of 0 to 0 makes QProgressBar draw its busy indicator instead of a filled share.
  if (vm.IsProgressIndeterminate()) {
    bar.setRange(0, 0);
    return;
  }
  // Rounds a view-model double into the bar's int range: -1 and NaN give 0, since NaN fails every
  // comparison, 3e9 gives 2147483647 and 7.5 gives 8.
  const auto toInt = [](double value) {
    if (!(value > 0)) return 0;  // NaN too
    return value >= 2147483647.0 ? 2147483647 : static_cast<int>(std::lround(value));
  };
  bar.setRange(0, toInt(vm.ProgressMax()));
  // The value is capped at the maximum just set, so it always lies in the range: with a maximum of
  // 10, a value of 12.3 shows as 10.
  bar.setValue(std::min(toInt(vm.ProgressValue()), bar.maximum()));
}

}  // namespace

void BindWindow(BindingSet& set, QWidget& window, const MainWindowControls& c, const std::shared_ptr<VM>& viewModel,
                FailureBoundary& boundary, const std::string& skipCountFormat) {
  VM& vm = *viewModel;
  BindOneWay(set, vm, P::WindowTitle,
             [&window](const std::string& title) { window.setWindowTitle(ToQString(title)); });

  // Header.
  BindChecked(set, *c.ShowOnlyDiff, vm, P::ShowOnlyDiff, boundary);
  // The folders-only box is usable only while ShowOnlyDiff is on; its own checked state is bound
  // just below.
  BindEnabled(set, *c.ShowOnlyDiffFolders, vm, P::ShowOnlyDiff);
  BindChecked(set, *c.ShowOnlyDiffFolders, vm, P::ShowOnlyDiffFolders, boundary);
  BindPathBox(set, *c.Source.PathBox, vm, P::SourceFolderPath, boundary);
  BindPathBox(set, *c.Dest.PathBox, vm, P::DestFolderPath, boundary);
  BindEnabled(set, *c.Source.Save, vm, P::HasData);
  BindEnabled(set, *c.Dest.Save, vm, P::HasDestData);
  BindCommand(set, *c.Source.Action, vm.ScanSourceCommand(), boundary);
  CommandBinding& compare = BindCommand(set, *c.Dest.Action, vm.CompareCommand(), boundary);
  // The compare button also depends on HasData, which reaches its command binding as an extra
  // condition.
  BindOneWay(set, vm, P::HasData, [&compare](bool value) { compare.SetCondition(value); });

  // Result area.
  BindVisible(set, *c.TreeArea, vm, P::ShowOnlyDiff, /*negate=*/true);
  BindVisible(set, *c.DiffListFrame, vm, P::ShowOnlyDiff);
  BindOneWay(set, vm, P::SourceItems,
             [model = c.SourceTreeModel](const auto& rows) { model->SetRoots(rows); });
  BindSelection(set, *c.SourceTree, *c.SourceTreeModel, vm, P::SelectedSourceItem, boundary);
  BindOneWay(set, vm, P::DestItems,
             [model = c.DestTreeModel](const auto& rows) { model->SetRoots(rows); });
  BindSelection(set, *c.DestTree, *c.DestTreeModel, vm, P::SelectedDestItem, boundary);
  BindOneWay(set, vm, P::FlatDiffItems,
             [model = c.DiffListModel](const auto& rows) { model->SetRows(rows); });
  BindSelection(set, *c.DiffList, *c.DiffListModel, vm, P::SelectedFlatDiffItem, boundary);
  // The panes' collections are never replaced, only refilled; each model shares the ownership of
  // the view model that holds its collection, so it can never follow a collection that has gone.
  c.SourcePane.Model->SetRows(std::shared_ptr<AclEntryDisplays>(viewModel, &vm.SourceAclDetails()));
  c.DestPane.Model->SetRows(std::shared_ptr<AclEntryDisplays>(viewModel, &vm.DestAclDetails()));

  // Status bar.
  BindVisible(set, *c.Progress, vm, P::IsScanning);
  BindVisible(set, *c.Cancel, vm, P::IsScanning);
  // One redraw serves all three progress properties: it ignores the value that changed and reads
  // all three again, so the bar is right whichever of them is notified last.
  const auto showProgress = [bar = c.Progress, &vm](auto&&) { ShowProgress(*bar, vm); };
  BindOneWay(set, vm, P::IsProgressIndeterminate, showProgress);
  BindOneWay(set, vm, P::ProgressMax, showProgress);
  BindOneWay(set, vm, P::ProgressValue, showProgress);
  BindOneWay(set, vm, P::StatusMessage,
             [label = c.StatusText](const std::string& text) { label->setText(ToQString(text)); });
  BindCommand(set, *c.ExportDiffLog, vm.ExportDiffLogCommand(), boundary);
  BindVisible(set, *c.ExportDiffLog, vm, P::HasDestData);
  BindVisible(set, *c.SkippedCount, vm, P::HasScanErrors);
  // The format is copied into the lambda; the rich-text label shows the EmojiMarkup form, while
  // its accessible name keeps the plain formatted text.
  BindOneWay(set, vm, P::ScanErrorCount,
             [label = c.SkippedCount, skipCountFormat](std::int32_t count) {
               const QString text = ToQString(FormatMessage(skipCountFormat, {static_cast<std::int64_t>(count)}));
               label->setText(EmojiMarkup(text));
               label->setAccessibleName(text);
             });
  BindCommand(set, *c.ExportErrorLog, vm.ExportErrorLogCommand(), boundary);
  BindVisible(set, *c.ExportErrorLog, vm, P::HasScanErrors);
  BindCommand(set, *c.Cancel, vm.CancelCommand(), boundary);
}

}  // namespace zentorra::app

// zentorra-bigtextbench [MIB] [FOLDER]: the real window, offscreen, over a compared pair whose one
// file has a name (so a relative path) of MIB MiB (1024 by default) and one rule on each side: the
// same account name of MIB MiB, and rights texts of MIB MiB that differ. Prints, each with the growth
// of the process's peak resident memory over what it held before:
//   - selecting the file's row in the source tree, then its row in the difference list: the time
//     until the window has handled the selection and painted (goal: under a second);
//   - exporting the diff log into FOLDER (/tmp by default; the file is removed afterwards): the
//     time and the file's size (goal: a peak a small multiple of one text, not of the file).
// Keep to one run at a time: at 1024 MiB the trees alone hold about 7 GiB.
// Run with QT_QPA_PLATFORM=offscreen.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QListView>
#include <QTreeView>
#include <qcoro/qcorotask.h>

#include "Engine/Comparison.h"
#include "Models/AclNode.h"
#include "app/App.h"
#include "app/ViewModels/TopLevelServices.h"
#include "app/Views/Window/MainWindow.h"

namespace {

using zentorra::app::FolderPickerOptions;
using zentorra::app::OpenFilePickerOptions;
using zentorra::app::SaveFilePickerOptions;
using zentorra::app::StorageItem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A figure of /proc/self/status in MiB ("VmHWM", "VmRSS").
double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key + ":") {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
  }
  return 0;
}

// Starts the peak resident figure again from the present one (Linux 4.0 on).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Repeated(std::string_view unit, std::size_t length) {
  std::string text;
  text.reserve(length + unit.size());
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

zentorra::AclNodePtr MakeSide(const std::string& rootName, const std::string& fileName, const std::string& account,
                              const std::string& rights) {
  auto root = std::make_shared<zentorra::AclNode>();
  root->Name = rootName;
  root->RelativePath = ".";
  root->IsDirectory = true;
  auto file = std::make_unique<zentorra::AclNode>();
  file->Name = fileName;
  file->RelativePath = fileName;
  zentorra::AclRule rule;
  rule.Identity = zentorra::InternedString::Intern(account);
  rule.Rights = zentorra::InternedString::Intern(rights);
  rule.Sid = zentorra::InternedString::Intern("S-1-5-21-1-2-3-1001");
  file->Rules = std::make_shared<const std::vector<zentorra::AclRule>>(std::vector{rule});
  root->Children.push_back(std::move(file));
  return root;
}

// The save picker of the export: always the same file.
class FixedSaveTarget final : public zentorra::app::TopLevelServices {
 public:
  explicit FixedSaveTarget(std::string path) : path_(std::move(path)) {}
  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions) override {
    co_return {};
  }
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions) override {
    co_return {};
  }
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions) override {
    StorageItem item;
    item.LocalPath = path_;
    item.Name = std::filesystem::path(path_).filename().string();
    co_return item;
  }
  bool HasClipboard() const override { return false; }
  QCoro::Task<> SetClipboardTextAsync(std::string) override { co_return; }

 private:
  std::string path_;
};

void WaitWhileBusy(zentorra::app::MainWindowViewModel& vm) {
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Selects the row at `index` of `view` as a click would and lets the window handle it and paint.
void SelectRow(const char* what, QAbstractItemView& view, const QModelIndex& index, QWidget& window) {
  QCoreApplication::processEvents();
  const double before = StatusMiB("VmRSS");
  ResetPeak();
  const auto start = Clock::now();
  view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  QCoreApplication::processEvents();
  window.repaint();
  QCoreApplication::processEvents();
  std::printf("select %s: %.0f ms on the UI thread, peak %+.0f MiB\n", what, MillisecondsSince(start),
              StatusMiB("VmHWM") - before);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::size_t length = mib << 20;
  zentorra::app::App app(1, argv);
  app.OnFrameworkInitializationCompleted();
  zentorra::app::MainWindow& window = *app.Window();
  window.resize(1200, 800);
  window.show();
  QCoreApplication::processEvents();
  auto& vm = *window.DataContext();

  const std::string name = Repeated("Quarterly report, ", length);
  const std::string account = "CORP\\" + Repeated("alice ", length);
  auto source = MakeSide("source", name, account, Repeated("Read, ", length));
  auto dest = MakeSide("dest", name, account, Repeated("Write, ", length));
  std::int32_t pairs = 0;
  zentorra::CompareDataModels(*source, *dest, {}, {}, &pairs);
  vm.SetSourceFolderPath("/srv/source");
  vm.SetDestFolderPath("/srv/dest");
  vm.SetRootData(source);
  vm.SetDestRootData(dest);
  QCoro::waitFor(vm.RebuildUiTreesAsync());
  std::printf("%zu MiB texts, resident %.0f MiB\n", mib, StatusMiB("VmRSS"));

  QTreeView& tree = *window.Controls().SourceTree;
  tree.expandAll();
  QCoreApplication::processEvents();
  // The root's first child: the file.
  SelectRow("the file in the source tree", tree, tree.model()->index(0, 0, tree.model()->index(0, 0)), window);

  vm.SetShowOnlyDiff(true);
  WaitWhileBusy(vm);
  QListView& list = *window.Controls().DiffList;
  SelectRow("the difference row", list, list.model()->index(0, 0), window);
  vm.SetShowOnlyDiff(false);
  WaitWhileBusy(vm);

  const std::string target = folder + "/zentorra-bigtext-" + std::to_string(::getpid()) + ".csv";
  FixedSaveTarget pickers(target);
  window.SetPickers(&pickers);
  QCoreApplication::processEvents();
  const double before = StatusMiB("VmRSS");
  ResetPeak();
  const auto start = Clock::now();
  QCoro::waitFor(vm.ExportDiffLogAsync());
  std::error_code error;
  const auto size = std::filesystem::file_size(target, error);
  std::printf("diff log export: %.0f ms, %.0f MiB file, peak %+.0f MiB (%s)\n", MillisecondsSince(start),
              error ? 0.0 : static_cast<double>(size) / (1 << 20), StatusMiB("VmHWM") - before,
              vm.StatusMessage().c_str());
  std::filesystem::remove(target, error);
  window.SetPickers(nullptr);
  return 0;
}

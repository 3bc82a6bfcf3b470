// Figures for the view model's rows on large snapshots: building the difference list of a million
// differences through the view model (pool thread, one hand-over), its heap per row, expanding a
// folder of 100,000 children, and the resident size over ten switches of the difference view on and
// off (each drops the former list). Prints figures; asserts nothing.

#include <malloc.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include "Engine/TreeScan.h"
#include "Models/NodeStatus.h"
#include "app/Foundation/WorkPool.h"
#include "app/ViewModels/MainWindowViewModel.h"

namespace zentorra::app {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// `folders` x `files` nodes below the root, every one marked with `status`.
AclNodePtr MarkedTree(const std::string& rootName, int folders, int files, const NodeStatus& status) {
  auto root = std::make_shared<AclNode>();
  root->Name = rootName;
  root->RelativePath = ".";
  root->IsDirectory = true;
  status.ApplyTo(*root);
  for (int f = 0; f < folders; ++f) {
    auto folder = std::make_unique<AclNode>();
    folder->Name = "Department_" + std::to_string(f);
    folder->RelativePath = folder->Name;
    folder->IsDirectory = true;
    status.ApplyTo(*folder);
    for (int i = 0; i < files; ++i) {
      auto file = std::make_unique<AclNode>();
      file->Name = "quarterly_report_" + std::to_string(i) + ".xlsx";
      file->RelativePath = folder->Name + "\\" + file->Name;
      file->Size = 1000 + i;
      status.ApplyTo(*file);
      folder->Children.push_back(std::move(file));
    }
    root->Children.push_back(std::move(folder));
  }
  CalculateTotals(*root, {});
  return root;
}

std::size_t PathTextHeap(const FlatDiffItemViewModel& row) {
  std::size_t bytes = 0;
  for (const std::string* text : {&row.AbsolutePath(), &row.RelativePath()})
    if (text->capacity() > 15) bytes += malloc_usable_size(const_cast<char*>(text->data())) + 16;
  return bytes;
}

// The process's resident size in MiB (the second field of /proc/self/statm, in pages).
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A view model holding a source snapshot of 1,000,001 differences.
void LoadMillionDifferences(MainWindowViewModel& vm) {
  vm.SetSourceFolderPath("/srv/finance/shared");
  vm.SetDestFolderPath("/mnt/newserver/finance/shared");
  vm.SetRootData(MarkedTree("shared", 1000, 999, NodeStatus::Missing()));
  vm.SetDestRootData(MarkedTree("shared", 0, 0, NodeStatus::Match()));
}

void SwitchDifferenceView(MainWindowViewModel& vm, bool on) {
  vm.SetShowOnlyDiff(on);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void DifferenceList() {
  MainWindowViewModel vm;
  LoadMillionDifferences(vm);

  const std::size_t heapBefore = HeapInUse();
  const auto start = Clock::now();
  vm.SetShowOnlyDiff(true);  // starts the rebuild, as the check box does
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double seconds = Seconds(start);
  const auto& rows = *vm.FlatDiffItems();
  std::size_t pathBytes = 0;
  for (const auto& row : rows) pathBytes += PathTextHeap(*row);
  const double perRow = (double(HeapInUse()) - double(heapBefore) - double(pathBytes)) / double(rows.Count());
  std::printf("difference list: %zu rows in %.3f s (goal <= 1 s); %.1f heap bytes per row beyond its two path "
              "texts (goal <= 200)\n",
              rows.Count(), seconds, perRow);
}

void Expansion() {
  auto root = MarkedTree("wide", 1, 100000, NodeStatus::Match());
  auto row = MainWindowViewModel::CreateUiNode(root);
  auto folderRow = (row->SetIsExpanded(true), row->Children()[0]);
  const auto start = Clock::now();
  folderRow->SetIsExpanded(true);
  std::printf("expanding a folder of %zu children: %.3f s (goal <= 0.2 s)\n", folderRow->Children().Count(),
              Seconds(start));
}

// Each switch on builds a new list of a million rows and drops the former one; the resident size
// after the tenth switch on and off, against the first, shows whether freed rows go back to the system.
void DifferenceViewSwitches() {
  MainWindowViewModel vm;
  LoadMillionDifferences(vm);
  double first = 0;
  for (int i = 1; i <= 10; ++i) {
    SwitchDifferenceView(vm, true);
    SwitchDifferenceView(vm, false);
    WorkPool().waitForDone();  // a dropped list is freed on the pool
    if (i == 1) first = ResidentMiB();
  }
  const double last = ResidentMiB();
  std::printf("difference view switched on and off 10 times over %zu rows: resident %.0f MiB after the first, "
              "%.0f MiB after the tenth, ratio %.2f (goal <= 1.3)\n",
              vm.FlatDiffItems()->Count(), first, last, last / first);
}

}  // namespace
}  // namespace zentorra::app

// zentorra-viewmodelbench [list] [expand] [switches]: the steps named, or all of them. The switches
// run alone start from a heap that no earlier step has left memory in.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const auto wanted = [&](std::string_view step) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (step == argv[i]) return true;
    return false;
  };
  if (wanted("list")) zentorra::app::DifferenceList();
  if (wanted("expand")) zentorra::app::Expansion();
  if (wanted("switches")) zentorra::app::DifferenceViewSwitches();
  return 0;
}

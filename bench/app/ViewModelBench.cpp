// Figures for the view model's rows on large snapshots: building the difference list of a million
// differences through the view model (pool thread, one hand-over), its heap per row, and expanding
// a folder of 100,000 children. Prints figures; asserts nothing.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include "Engine/TreeScan.h"
#include "Models/NodeStatus.h"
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

void DifferenceList() {
  MainWindowViewModel vm;
  vm.SetSourceFolderPath("/srv/finance/shared");
  vm.SetDestFolderPath("/mnt/newserver/finance/shared");
  vm.SetRootData(MarkedTree("shared", 1000, 999, NodeStatus::Missing()));  // 1,000,001 nodes
  vm.SetDestRootData(MarkedTree("shared", 0, 0, NodeStatus::Match()));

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

}  // namespace
}  // namespace zentorra::app

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  zentorra::app::DifferenceList();
  zentorra::app::Expansion();
  return 0;
}

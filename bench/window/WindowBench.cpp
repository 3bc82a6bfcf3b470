// zentorra-windowbench [ROWS] [CHILDREN] [PAGES]: the real window, offscreen, with ROWS difference rows
// (1,000,000 by default) shown and scrolled from top to bottom a page at a time, and a folder of
// CHILDREN children (100,000) expanded in the source tree; PAGES stops the scrolling early. Prints the slowest single step of each.
// Then one paint of a tree row, a difference row and a detail row, each holding a text of 16,777,216
// characters (a snapshot may hold a name of any length): goal under 50 ms each.
// Run with QT_QPA_PLATFORM=offscreen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <qcoro/qcorotask.h>

#include "app/App.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/Window/MainWindow.h"

namespace {

using zentorra::InternedString;
using zentorra::app::FlatDiffItemViewModel;
using zentorra::app::FlatDiffItemViewModelPtr;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the window do all it has queued (layouts, paints) and returns how long that took.
double Settle(QWidget& widget) {
  const auto start = Clock::now();
  QCoreApplication::processEvents();
  // repaint() paints at once rather than queuing, so the paint falls inside the measured time; the
  // second processEvents then handles whatever that paint queued.
  widget.repaint();
  QCoreApplication::processEvents();
  return MillisecondsSince(start);
}

// Builds `count` rows of varied data: folder names repeat with i % 97 and i % 1013, icon and color
// cycle with i % 3, and every seventh row is a directory. For i = 1000 the path is "Department
// 30\Project 1000\document-1000.docx", icon 1 (the warning sign), not a directory (1000 % 7 = 6).
std::vector<FlatDiffItemViewModelPtr> MakeDiffRows(int count) {
  // The shared strings are interned once, before the loop, rather than once per row.
  const InternedString icons[] = {InternedString::Intern("\u274C"), InternedString::Intern("\u26A0\uFE0F"),
                                  InternedString::Intern("\u2795")};
  const InternedString colors[] = {InternedString::Intern("Red"), InternedString::Intern("DarkOrange"),
                                   InternedString::Intern("Blue")};
  const InternedString detail = InternedString::Intern("Rights Mismatch");
  const InternedString badge = InternedString::Intern("Dest");
  const InternedString badgeColor = InternedString::Intern("#1976D2");
  std::vector<FlatDiffItemViewModelPtr> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto row = std::make_shared<FlatDiffItemViewModel>();
    const std::string relative = "Department " + std::to_string(i % 97) + "\\Project " + std::to_string(i % 1013) +
                                 "\\document-" + std::to_string(i) + ".docx";
    row->SetRelativePath(relative);
    row->SetAbsolutePath("/srv/share/migrated/" + relative);
    row->SetIsDirectory(i % 7 == 0);
    row->SetStatusIcon(icons[i % 3]);
    row->SetStatusColor(colors[i % 3]);
    row->SetDiffDetail(detail);
    row->SetPathTargetBadge(badge);
    row->SetPathTargetBadgeColor(badgeColor);
    rows.push_back(std::move(row));
  }
  return rows;
}

void BenchDifferenceList(zentorra::app::MainWindow& window, int count, int pageLimit) {
  auto& vm = *window.DataContext();
  // The diff-only view must be showing for the list to be the visible one; the loop waits until
  // the view model stops reporting IsScanning, so the switch's own work is not counted below.
  vm.SetShowOnlyDiff(true);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Rows are made before the clock starts, so their construction does not count against the
  // hand-over.
  auto rows = MakeDiffRows(count);
  QListView& list = *window.Controls().DiffList;
  Settle(window);

  // handOver times only the view model taking the rows; the list's first layout and paint are
  // timed separately by Settle.
  auto start = Clock::now();
  vm.SetFlatDiffItems(std::make_shared<zentorra::app::FlatDiffItems>(std::move(rows)));
  const double handOver = MillisecondsSince(start);
  const double firstShow = Settle(list);
  std::printf("difference list: %d rows; hand-over %.1f ms, first layout and paint %.1f ms\n", count, handOver,
              firstShow);
  // The list lays itself out a batch at a time between events; the scroll range grows until it is done.
  QScrollBar& bar = *list.verticalScrollBar();
  double slowestLayoutStep = 0;
  int steps = 0;
  start = Clock::now();
  // Ends only after 50 event steps in a row leave the scroll range unchanged, so `steps` and the
  // total time include those 50 quiet steps.
  for (int unchanged = 0; unchanged < 50; ++steps) {
    const int before = bar.maximum();
    const auto step = Clock::now();
    QCoreApplication::processEvents();
    slowestLayoutStep = std::max(slowestLayoutStep, MillisecondsSince(step));
    unchanged = bar.maximum() == before ? unchanged + 1 : 0;
  }
  // The list scrolls by rows, so its range counts rows.
  std::printf("laid out in %d event steps, %.1f ms: slowest step %.1f ms; scroll range covers %d of %d rows\n",
              steps, MillisecondsSince(start), slowestLayoutStep, bar.maximum() + bar.pageStep(), count);

  double slowest = 0;
  double total = 0;
  int pages = 0;
  int over50 = 0;
  start = Clock::now();
  // Stops at the bottom or after pageLimit pages; std::min keeps the last step from passing the
  // maximum, and the synchronous repaint puts each page's paint inside `took`.
  while (bar.value() < bar.maximum() && pages < pageLimit) {
    const auto step = Clock::now();
    bar.setValue(std::min(bar.maximum(), bar.value() + bar.pageStep()));
    list.viewport()->repaint();
    const double took = MillisecondsSince(step);
    slowest = std::max(slowest, took);
    total += took;
    if (took > 50) ++over50;
    ++pages;
  }
  std::printf("scrolled %d pages top to bottom in %.0f ms: mean %.2f ms, slowest step %.2f ms, %d steps over 50 ms\n",
              pages, MillisecondsSince(start), pages ? total / pages : 0.0, slowest, over50);
}

void BenchFolderExpansion(zentorra::app::MainWindow& window, int children) {
  auto& vm = *window.DataContext();
  // Back to the full tree, so the source tree shows the new data.
  vm.SetShowOnlyDiff(false);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // A root holding one folder, "big", with `children` files; each child's Size is its index.
  auto root = std::make_shared<zentorra::AclNode>();
  root->Name = "root";
  root->RelativePath = ".";
  root->IsDirectory = true;
  auto folder = std::make_unique<zentorra::AclNode>();
  folder->Name = "big";
  folder->RelativePath = "big";
  folder->IsDirectory = true;
  for (int i = 0; i < children; ++i) {
    auto child = std::make_unique<zentorra::AclNode>();
    child->Name = "file-" + std::to_string(i) + ".dat";
    child->RelativePath = "big\\" + child->Name;
    child->Size = i;
    folder->Children.push_back(std::move(child));
  }
  root->Children.push_back(std::move(folder));
  vm.SetRootData(root);
  QCoro::waitFor(vm.RebuildUiTreesAsync());
  QTreeView& tree = *window.Controls().SourceTree;
  const QModelIndex top = tree.model()->index(0, 0);
  // The root is expanded and settled first, so the timed expand below covers only the big folder.
  tree.expand(top);
  Settle(tree);
  const QModelIndex big = tree.model()->index(0, 0, top);

  const auto start = Clock::now();
  // The expansion call and the layout and paint that follow are timed apart and printed with their
  // sum.
  tree.expand(big);
  const double expand = MillisecondsSince(start);
  const double paint = Settle(tree);
  std::printf("expanded a folder of %d children: expansion %.1f ms, then layout and paint %.1f ms, total %.1f ms\n",
              tree.model()->rowCount(big), expand, paint, expand + paint);

  {
    // The view model's own share: the same folder's rows made without any view.
    auto rows = zentorra::app::MainWindowViewModel::CreateUiNode(
        std::shared_ptr<const zentorra::AclNode>(root, root->Children.front().get()));
    const auto start = Clock::now();
    // Times only the view model building the folder's rows, with no view or item model listening.
    rows->SetIsExpanded(true);
    std::printf("rows of a folder of %d children made again without a view: %.1f ms\n", children, MillisecondsSince(start));
  }
  {
    // The same again with the tree model following the rows but no view: the model's own share.
    auto rows = std::make_shared<zentorra::app::FileSystemNodeItems>();
    rows->Add(zentorra::app::MainWindowViewModel::CreateUiNode(
        std::shared_ptr<const zentorra::AclNode>(root, root->Children.front().get())));
    zentorra::app::FileSystemTreeModel model;
    model.SetRoots(rows);
    // Asks the model about the folder once before the clock starts, so the timed part is only the
    // expansion as the model follows it.
    model.rowCount(model.index(0, 0));
    const auto start = Clock::now();
    (*rows)[0]->SetIsExpanded(true);
    std::printf("rows of a folder of %d children made again into a model without a view: %.1f ms\n",
                model.rowCount(model.index(0, 0)), MillisecondsSince(start));
  }
  double slowest = 0;
  QScrollBar& bar = *tree.verticalScrollBar();
  // Each step jumps 50 pages; at most 200 steps, fewer if the bottom is reached first.
  for (int i = 0; i < 200 && bar.value() < bar.maximum(); ++i) {
    const auto step = Clock::now();
    bar.setValue(bar.value() + bar.pageStep() * 50);
    tree.viewport()->repaint();
    slowest = std::max(slowest, MillisecondsSince(step));
  }
  std::printf("tree: slowest step while jumping through it %.2f ms\n", slowest);
}

// Paints the row at `index` of `view` with its delegate into an image of the view's width; returns the
// milliseconds of the first paint and the fastest of a few more (the first only, when it is slow).
void PaintRow(const char* what, QAbstractItemView& view, const QModelIndex& index) {
  // The row is painted straight through the view's delegate, outside the view, into an image as
  // wide as the viewport and as tall as the delegate's size hint for that index.
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.widget = &view;
  option.rect = QRect(QPoint(0, 0), QSize(view.viewport()->width(), view.itemDelegate()->sizeHint(option, index).height()));
  QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  // The image is cleared on every paint, and the painter is made before the clock starts, so only
  // the delegate's paint call is timed.
  const auto paintOnce = [&] {
    image.fill(Qt::white);
    QPainter painter(&image);
    const auto start = Clock::now();
    view.itemDelegate()->paint(&painter, option, index);
    return MillisecondsSince(start);
  };
  const double first = paintOnce();
  double fastest = first;
  // The five further paints run only when the first took under 1000 ms; `fastest` starts at the
  // first paint, so it never exceeds it.
  for (int i = 0; i < 5 && first < 1000; ++i) fastest = std::min(fastest, paintOnce());
  std::printf("%s with a 16M-character text, %d px wide: first paint %.1f ms, fastest of the next five %.1f ms "
              "(goal < 50 ms)\n",
              what, option.rect.width(), first, fastest);
}

void BenchLongTexts(zentorra::app::MainWindow& window) {
  // 1 << 24 = 16,777,216 characters: "a long name, " (13 characters) is repeated past that length
  // and then cut back to it; the reserve keeps the appending from reallocating.
  std::string text;
  text.reserve(std::size_t{1} << 24);
  while (text.size() < (std::size_t{1} << 24)) text += "a long name, ";
  text.resize(std::size_t{1} << 24);
  auto& vm = *window.DataContext();

  vm.SetShowOnlyDiff(false);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  auto root = std::make_shared<zentorra::AclNode>();
  // The long text becomes the root's name, so the tree row shows it.
  root->Name = text;
  root->RelativePath = ".";
  vm.SetRootData(root);
  QCoro::waitFor(vm.RebuildUiTreesAsync());
  QTreeView& tree = *window.Controls().SourceTree;
  PaintRow("tree row", tree, tree.model()->index(0, 0));

  auto row = std::make_shared<FlatDiffItemViewModel>();
  row->SetRelativePath(text);
  row->SetAbsolutePath(text);
  row->SetStatusIcon(InternedString::Intern("\u274C"));
  row->SetStatusColor(InternedString::Intern("Red"));
  row->SetDiffDetail(InternedString::Intern("Rights Mismatch"));
  row->SetPathTargetBadge(InternedString::Intern("Dest"));
  row->SetPathTargetBadgeColor(InternedString::Intern("#1976D2"));
  // The difference list is shown, and busy work is waited out, before the single row is handed
  // over, so the list has its row when it is painted.
  vm.SetShowOnlyDiff(true);
  while (vm.IsScanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  vm.SetFlatDiffItems(std::make_shared<zentorra::app::FlatDiffItems>(std::vector<FlatDiffItemViewModelPtr>{row}));
  QListView& list = *window.Controls().DiffList;
  PaintRow("difference row", list, list.model()->index(0, 0));

  // A detail entry whose first three fields all hold the long text, marked as differing in rights.
  vm.SourceAclDetails().Add(std::make_shared<zentorra::app::AclEntryDisplay>(
      zentorra::app::AclEntryDisplay{InternedString::Intern(text), InternedString::Intern(text), text,
                                      zentorra::app::AclEntryRightsDiffer}));
  QListView& pane = *window.Controls().SourcePane.List;
  PaintRow("detail row", pane, pane.model()->index(0, 0));
}

}  // namespace

int main(int argc, char* argv[]) {
  // Arguments are read with atoi, so a non-numeric argument becomes 0.
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int children = argc > 2 ? std::atoi(argv[2]) : 100000;
  // 1 << 30 pages is far above any real page count, so by default the list scrolls to the bottom.
  const int pageLimit = argc > 3 ? std::atoi(argv[3]) : 1 << 30;  // all pages unless told
  // The App gets an argument count of 1, so the numeric arguments never reach it as options.
  zentorra::app::App app(1, argv);
  app.OnFrameworkInitializationCompleted();
  zentorra::app::MainWindow& window = *app.Window();
  window.resize(1200, 800);
  window.show();
  // The window's first layout and paint are done before the first bench starts timing.
  Settle(window);
  // All three benches share one window and view model; each replaces the data the previous one
  // left behind.
  BenchDifferenceList(window, rows, pageLimit);
  BenchFolderExpansion(window, children);
  BenchLongTexts(window);
  return 0;
}

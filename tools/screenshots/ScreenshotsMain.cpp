// zentorra-screenshots DIR [PREFIX]: starts the program's window (offscreen when
// QT_QPA_PLATFORM=offscreen), walks it through a scan and a comparison of a small generated pair
// of trees, and writes a PNG of the window at each step into DIR. The UI language comes from the
// environment as for the program (LANGUAGE=ja gives the Japanese window).

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QTreeView>
#include <qcoro/qcorotask.h>

#include "app/App.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/MainWindow.h"

namespace {

using zentorra::app::MainWindow;
using zentorra::app::MainWindowViewModel;

void WriteFile(const QString& path, const std::string& text, mode_t mode) {
  std::ofstream(path.toStdString()) << text;
  ::chmod(path.toLocal8Bit().constData(), mode);
}

void MakeFolder(const QString& path, mode_t mode) {
  QDir().mkpath(path);
  ::chmod(path.toLocal8Bit().constData(), mode);
}

// Two trees that differ in every way a comparison can tell: rights that differ (a folder and a
// file), items missing in the destination (a folder and a file), and items only in it.
void MakeTrees(const QString& source, const QString& dest) {
  for (const QString& root : {source, dest}) {
    const bool isDest = root == dest;
    MakeFolder(root, 0755);
    MakeFolder(root + "/Documents", 0755);
    WriteFile(root + "/Documents/report.txt", std::string(1500, 'r'), 0644);
    WriteFile(root + "/Documents/notes.md", "notes\n", 0644);
    MakeFolder(root + "/Projects", 0755);
    MakeFolder(root + "/Projects/alpha", 0755);
    WriteFile(root + "/Projects/alpha/main.cpp", std::string(4096, 'c'), 0644);
    WriteFile(root + "/Projects/beta.txt", "beta\n", isDest ? 0600 : 0644);
    MakeFolder(root + "/Shared", isDest ? 0700 : 0755);
    WriteFile(root + "/Shared/budget.xlsx", std::string(20000, 'b'), 0644);
    WriteFile(root + "/readme.txt", "readme\n", 0644);
    if (!isDest) {
      MakeFolder(root + "/Archive", 0755);
      WriteFile(root + "/Archive/2023.zip", std::string(3000, 'z'), 0644);
      WriteFile(root + "/only-in-source.txt", "gone\n", 0644);
    } else {
      MakeFolder(root + "/NewFolder", 0755);
      WriteFile(root + "/extra-in-dest.txt", "new\n", 0644);
    }
  }
}

void Settle(int milliseconds = 150) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(MainWindow& window, const QString& dir, const QString& name) {
  Settle();
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  return saved;
}

void Run(zentorra::app::AsyncRelayCommand& command) { QCoro::waitFor(command.ExecuteAsync()); }

// Expands the root row of a tree and the child row named `child`; returns that child's index.
QModelIndex ExpandRootAnd(QTreeView& tree, const QString& child) {
  const QModelIndex root = tree.model()->index(0, 0);
  tree.expand(root);
  for (int i = 0; i < tree.model()->rowCount(root); ++i) {
    const QModelIndex index = tree.model()->index(i, 0, root);
    if (index.data().toString() == child) {
      tree.expand(index);
      return index;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [PREFIX]\n", argv[0]);
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  zentorra::app::App app(1, argv);
  QDir().mkpath(outDir);
  QTemporaryDir work;
  const QString source = work.path() + "/Source Data";
  const QString dest = work.path() + "/Migrated Data";
  MakeTrees(source, dest);

  app.OnFrameworkInitializationCompleted();
  MainWindow& window = *app.Window();
  window.resize(1200, 800);
  window.show();
  MainWindowViewModel& vm = *window.DataContext();
  const auto& c = window.Controls();
  bool ok = Save(window, outDir, prefix + "01-empty");

  vm.SetSourceFolderPath(source.toStdString());
  Run(vm.ScanSourceCommand());
  const QModelIndex projects = ExpandRootAnd(*c.SourceTree, QStringLiteral("Projects"));
  c.SourceTree->setCurrentIndex(c.SourceTree->model()->index(0, 0, projects));
  ok &= Save(window, outDir, prefix + "02-scanned");

  vm.SetDestFolderPath(dest.toStdString());
  Run(vm.CompareCommand());
  ExpandRootAnd(*c.SourceTree, QStringLiteral("Projects"));
  const QModelIndex shared = ExpandRootAnd(*c.DestTree, QStringLiteral("Shared"));
  c.DestTree->setCurrentIndex(shared);
  ok &= Save(window, outDir, prefix + "03-compared-trees");

  vm.SetShowOnlyDiff(true);
  for (int i = 0; i < 100 && vm.IsScanning(); ++i) Settle(20);
  c.DiffList->setCurrentIndex(c.DiffList->model()->index(1, 0));
  ok &= Save(window, outDir, prefix + "04-differences");
  return ok ? 0 : 1;
}

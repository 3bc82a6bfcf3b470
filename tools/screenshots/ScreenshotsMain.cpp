// zentorra-screenshots DIR [PREFIX [SET]]: starts the program's window (offscreen when
// QT_QPA_PLATFORM=offscreen) and writes PNGs of it into DIR. SET "steps" (the default) walks it
// through a scan and a comparison of a small generated pair of trees, with a picture at each step,
// of the difference list's row menu opened from the keyboard, of the open picker, and of the window
// at its minimum width with every status-bar item shown (on a 1920x1080 screen when plain
// QT_QPA_PLATFORM=offscreen would give 800x600).
// SET "placement" pictures the whole screen with the window where the program places it at start
// (run it with a screen size and a scale factor of interest). The UI language comes from the
// environment as for the program (LANGUAGE=ja gives the Japanese window and Qt's Japanese dialogs).

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeView>
#include <qcoro/qcorotask.h>

#include "app/App.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/Window/MainWindow.h"
#include "app/Views/Window/WindowPlacement.h"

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
// file that lose a user in the destination, a file that gains one), items missing in the
// destination (a folder and a file), and items only in it.
void MakeTrees(const QString& source, const QString& dest) {
  for (const QString& root : {source, dest}) {
    const bool isDest = root == dest;
    MakeFolder(root, 0755);
    MakeFolder(root + "/Documents", 0755);
    WriteFile(root + "/Documents/report.txt", std::string(1500, 'r'), 0644);
    WriteFile(root + "/Documents/notes.md", "notes\n", isDest ? 0644 : 0600);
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

// The offscreen platform's screen is 800 x 600 unless it is told otherwise, smaller than the
// window: a menu would be pushed back onto it, away from where the window opens it. `config` is
// where the screen's description is written.
void UseADesktopSizedOffscreenScreen(QTemporaryFile& config) {
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !config.open()) return;
  config.write(R"({"screens": [{"name": "1920x1080", "width": 1920, "height": 1080}]})");
  config.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}

void Settle(int milliseconds = 150) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool SaveImage(const QImage& image, const QString& dir, const QString& name) {
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  return saved;
}

bool Save(QWidget& widget, const QString& dir, const QString& name) {
  Settle();
  return SaveImage(widget.grab().toImage(), dir, name);
}

// The window with its open popup (a menu) drawn over it where it stands: a popup is a window of
// its own, which a picture of the main window leaves out.
bool SaveWithPopup(MainWindow& window, const QString& dir, const QString& name) {
  Settle();
  QImage picture = window.grab().toImage();
  if (QWidget* popup = QApplication::activePopupWidget()) {
    QPainter painter(&picture);
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), popup->grab());
  }
  return SaveImage(picture, dir, name);
}

// The pointer over `point` of an item view, as a mouse moved there would put it.
void HoverOver(QAbstractItemView& view, QPoint point) {
  QWidget& viewport = *view.viewport();
  QHoverEvent hover(QEvent::HoverMove, point, viewport.mapToGlobal(point), QPointF(-1, -1));
  QCoreApplication::sendEvent(&viewport, &hover);
}

// The open picker of the source Load button, showing the folder that holds `snapshot`.
bool SaveOpenPicker(MainWindow& window, const QString& snapshot, const QString& dir, const QString& name) {
  QCoro::Task<> click = window.OnLoadClick();
  Settle();
  auto* dialog = window.findChild<QFileDialog*>();
  if (!dialog) return SaveImage({}, dir, name);
  dialog->setDirectory(QFileInfo(snapshot).absolutePath());
  dialog->selectFile(QFileInfo(snapshot).fileName());
  dialog->resize(960, 540);  // wide enough for every column of the detail view
  const bool ok = Save(*dialog, dir, name);
  dialog->reject();
  QCoro::waitFor(std::move(click));
  return ok;
}

// The window at its minimum width while a run goes on after a comparison that skipped items:
// every item of the status bar shown, with a status text longer than the room left for it.
bool SaveAtMinimumWidth(MainWindow& window, const std::string& statusText, const QString& dir, const QString& name) {
  MainWindowViewModel& vm = *window.DataContext();
  const QSize before = window.size();
  window.resize(window.minimumSizeHint().width(), before.height());
  vm.SetScanErrorCount(1234);
  vm.SetHasScanErrors(true);
  vm.SetIsScanning(true);
  vm.SetIsProgressIndeterminate(true);
  vm.SetStatusMessage(statusText);
  const bool ok = Save(window, dir, name);
  vm.SetIsScanning(false);
  vm.SetHasScanErrors(false);
  window.resize(before);
  return ok;
}

// The whole screen, in device pixels, with the window's frame where the program places it at
// start: its title row and status bar must both be inside.
bool SavePlacement(MainWindow& window, const QString& dir, const QString& name) {
  PlaceOnScreen(window);
  window.show();
  Settle();
  const QScreen& screen = *window.screen();
  const QRect area = screen.geometry();
  const qreal ratio = screen.devicePixelRatio();
  QImage picture(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(QColor(0x5A, 0x63, 0x70));
  QPainter painter(&picture);
  const QRect frame = window.frameGeometry().translated(-area.topLeft());
  painter.fillRect(frame, QColor(0x30, 0x30, 0x30));
  painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
  painter.setPen(QPen(QColor(0xFF, 0xC1, 0x07), 2));
  painter.drawRect(QRectF(frame).adjusted(1, 1, -1, -1));
  painter.end();
  std::printf("screen %dx%d at scale %.2f, frame %d,%d %dx%d\n", area.width(), area.height(), ratio, frame.x(),
              frame.y(), frame.width(), frame.height());
  return SaveImage(picture, dir, name);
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
  const std::string set = argc > 3 ? argv[3] : "steps";
  QTemporaryFile screenConfig(QDir::tempPath() + QStringLiteral("/zentorra-screen-XXXXXX.json"));
  UseADesktopSizedOffscreenScreen(screenConfig);
  zentorra::app::App app(1, argv);
  QDir().mkpath(outDir);
  if (set == "placement") {
    app.OnFrameworkInitializationCompleted();
    return SavePlacement(*app.Window(), outDir, prefix + "placement") ? 0 : 1;
  }
  if (set != "steps") {
    std::fprintf(stderr, "unknown set %s: steps or placement\n", set.c_str());
    return 2;
  }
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
  // Under the pointer, the selected row turns a stronger blue, its indent and arrow too.
  HoverOver(*c.DestTree, c.DestTree->visualRect(shared).center());
  ok &= Save(window, outDir, prefix + "03-compared-trees");
  HoverOver(*c.DestTree, QPoint(-1, -1));

  vm.SetShowOnlyDiff(true);
  for (int i = 0; i < 100 && vm.IsScanning(); ++i) Settle(20);
  // The file that gains a user: its destination pane notes the added one.
  const QModelIndexList notes = c.DiffList->model()->match(c.DiffList->model()->index(0, 0), Qt::DisplayRole,
                                                           QStringLiteral("Documents\\notes.md"), 1, Qt::MatchExactly);
  c.DiffList->setCurrentIndex(notes.isEmpty() ? c.DiffList->model()->index(1, 0) : notes.front());
  ok &= Save(window, outDir, prefix + "04-differences");

  // The same from the keyboard: the list focused on its current row, and the row's menu opened by
  // the context-menu key. The focus goes back afterwards, for the pictures that follow.
  QWidget* focus = QApplication::focusWidget();
  c.DiffList->setFocus(Qt::TabFocusReason);
  QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
  QCoreApplication::sendEvent(c.DiffList, &menuKey);
  ok &= SaveWithPopup(window, outDir, prefix + "08-difference-row-menu");
  if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  else c.DiffList->clearFocus();

  const QString snapshot = work.path() + QStringLiteral("/Source(Source Data)_snapshot.json.gz");
  QCoro::waitFor(vm.SaveDataAsync(snapshot.toStdString()));
  ok &= SaveOpenPicker(window, snapshot, outDir, prefix + "05-open-picker");

  ok &= SaveAtMinimumWidth(window, vm.StatusMessage() + " - " + source.toStdString(), outDir,
                           prefix + "06-minimum-width");
  return ok ? 0 : 1;
}

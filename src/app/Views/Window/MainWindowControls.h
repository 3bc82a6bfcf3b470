#pragma once
// The controls of the main window that bindings, handlers and tests reach. The window owns them
// (through Qt's parent chain); this is a set of plain pointers.

#include "app/Views/Text/ElidedLabel.h"  // complete, so the status text reads like any label's

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeView;
class QWidget;

namespace zentorra::app {

class AclEntryListModel;
class FileSystemTreeModel;
class FlatDiffListModel;

struct CommandPanelControls {
  QFrame* Panel = nullptr;
  QLabel* Heading = nullptr;
  QLabel* PathLabel = nullptr;
  QLineEdit* PathBox = nullptr;
  QPushButton* Browse = nullptr;
  QPushButton* Load = nullptr;
  QPushButton* Save = nullptr;
  QPushButton* Action = nullptr;  // Scan on the source side, Run Comparison on the destination side
};

struct DetailPaneControls {
  QFrame* Pane = nullptr;
  QLabel* Heading = nullptr;
  QListView* List = nullptr;
  AclEntryListModel* Model = nullptr;
};

struct MainWindowControls {
  // Header
  QFrame* Header = nullptr;
  QLabel* Title = nullptr;
  QCheckBox* ShowOnlyDiff = nullptr;
  QCheckBox* ShowOnlyDiffFolders = nullptr;
  QFrame* Legend = nullptr;
  QLabel* LegendLabels[5] = {};
  CommandPanelControls Source;
  CommandPanelControls Dest;

  // Result area
  QSplitter* ResultSplitter = nullptr;  // results above, detail panes below
  QWidget* TreeArea = nullptr;
  QSplitter* TreeSplitter = nullptr;
  QTreeView* SourceTree = nullptr;
  QTreeView* DestTree = nullptr;
  FileSystemTreeModel* SourceTreeModel = nullptr;
  FileSystemTreeModel* DestTreeModel = nullptr;
  QFrame* DiffListFrame = nullptr;
  QListView* DiffList = nullptr;
  FlatDiffListModel* DiffListModel = nullptr;
  QSplitter* PaneSplitter = nullptr;
  DetailPaneControls SourcePane;
  DetailPaneControls DestPane;

  // Status bar
  QFrame* StatusBar = nullptr;
  QProgressBar* Progress = nullptr;
  ElidedLabel* StatusText = nullptr;
  QPushButton* ExportDiffLog = nullptr;
  QLabel* SkippedCount = nullptr;
  QPushButton* ExportErrorLog = nullptr;
  QPushButton* Cancel = nullptr;
};

}  // namespace zentorra::app

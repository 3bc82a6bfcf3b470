// The result area: the two trees or the difference list above, the two detail panes below, and
// the splitters between them.

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "Resources/AppStrings.h"
#include "app/Views/Delegates/AclEntryDelegate.h"
#include "app/Views/Delegates/TreeRowDelegate.h"
#include "app/Views/DiffList/DiffListView.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/Looks/ControlLook.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app {
namespace {

constexpr int kSplitterWidth = 6;
constexpr int kPaneHeight = 200;
const BoxLook kResultFrame{0xFFFFFFFF, 0xFFCCCCCC, 1, 4};

// A white rounded frame that holds one view edge to edge (inside its border).
QFrame* Framed(QWidget* view, const QString& name) {
  auto* frame = new QFrame;
  SetBoxLook(*frame, name, kResultFrame);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(view);
  return frame;
}

// The selected-row colours for the parts of a row that the view paints itself (a tree's
// indentation); the delegates paint the rest.
void SetSelectionPalette(QAbstractItemView& view) {
  QPalette palette = view.palette();
  palette.setColor(QPalette::Highlight, SelectedItemBackground(false));
  palette.setColor(QPalette::HighlightedText, QColor::fromRgba(WindowColors::Text));
  palette.setColor(QPalette::Base, Qt::white);
  view.setPalette(palette);
}

QTreeView* BuildTree(FileSystemTreeModel*& model, const QString& accessibleName) {
  auto* tree = new QTreeView;
  model = new FileSystemTreeModel(tree);
  tree->setModel(model);
  tree->setItemDelegate(new TreeRowDelegate(tree));
  tree->setHeaderHidden(true);
  // A folder can hold hundreds of thousands of rows: one height for all spares measuring each.
  tree->setUniformRowHeights(true);
  tree->setFrameShape(QFrame::NoFrame);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setMouseTracking(true);
  tree->setAllColumnsShowFocus(true);
  tree->setAccessibleName(accessibleName);
  SetSelectionPalette(*tree);
  return tree;
}

QFrame* BuildDetailPane(DetailPaneControls& pane, const QString& name, QRgb background, QRgb headingColor,
                        const QString& heading) {
  pane.Pane = new QFrame;
  SetBoxLook(*pane.Pane, name, {background, 0xFFD0D0D0, 1, 4});
  auto* layout = new QVBoxLayout(pane.Pane);
  layout->setContentsMargins(11, 11, 11, 11);  // padding 10 inside the 1-pixel border
  layout->setSpacing(0);
  pane.Heading = new QLabel(heading);
  SetTextLook(*pane.Heading, headingColor, QFont::Bold);
  pane.Heading->setContentsMargins(0, 0, 0, 5);
  layout->addWidget(pane.Heading);

  pane.List = new QListView;
  pane.Model = new AclEntryListModel(pane.List);
  pane.List->setModel(pane.Model);
  pane.List->setItemDelegate(new AclEntryDelegate(pane.List));
  pane.List->setSelectionMode(QAbstractItemView::NoSelection);
  pane.List->setFocusPolicy(Qt::NoFocus);
  pane.List->setFrameShape(QFrame::NoFrame);
  // The rows wrap to the pane's width, so they are measured again when it changes.
  pane.List->setResizeMode(QListView::Adjust);
  pane.List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  pane.List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane.List->setAccessibleName(heading);
  pane.List->viewport()->setAutoFillBackground(false);
  pane.List->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  layout->addWidget(pane.List, 1);
  return pane.Pane;
}

QSplitter* SideBySide(QWidget* left, QWidget* right) {
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setHandleWidth(kSplitterWidth);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  return splitter;
}

}  // namespace

QWidget* BuildResultArea(MainWindowControls& c, FailureBoundary& boundary) {
  // Trees, side by side.
  c.SourceTree = BuildTree(c.SourceTreeModel, ToQString(AppStrings::UiSourceHeader()));
  c.DestTree = BuildTree(c.DestTreeModel, ToQString(AppStrings::UiDestHeader()));
  c.TreeSplitter = SideBySide(Framed(c.SourceTree, QStringLiteral("SourceTreeFrame")),
                              Framed(c.DestTree, QStringLiteral("DestTreeFrame")));
  c.TreeArea = c.TreeSplitter;

  // The difference list, in the same cell.
  auto* diffList = new DiffListView(boundary);
  c.DiffList = diffList;
  c.DiffListModel = &diffList->Rows();
  // A list of a million rows: with one size for all, the view measures one row, not each.
  c.DiffList->setUniformItemSizes(true);
  // Laid out a slice at a time between events, so a million rows never hold the window up.
  c.DiffList->setLayoutMode(QListView::Batched);
  c.DiffList->setBatchSize(20000);
  c.DiffList->setSelectionMode(QAbstractItemView::SingleSelection);
  c.DiffList->setFrameShape(QFrame::NoFrame);
  c.DiffList->setSpacing(0);
  c.DiffList->setAccessibleName(ToQString(AppStrings::UiShowOnlyDiff()));
  SetSelectionPalette(*c.DiffList);
  c.DiffListFrame = Framed(c.DiffList, QStringLiteral("DiffListFrame"));

  auto* results = new QWidget;
  auto* overlay = new QGridLayout(results);
  overlay->setContentsMargins(0, 0, 0, 0);
  overlay->addWidget(c.TreeArea, 0, 0);
  overlay->addWidget(c.DiffListFrame, 0, 0);

  // Detail panes, side by side.
  c.PaneSplitter = SideBySide(
      BuildDetailPane(c.SourcePane, QStringLiteral("SourcePane"), WindowColors::SourcePanel,
                      WindowColors::SourceHeading, ToQString(AppStrings::UiSourceAclDetails())),
      BuildDetailPane(c.DestPane, QStringLiteral("DestPane"), WindowColors::DestPanel, WindowColors::DestHeading,
                      ToQString(AppStrings::UiDestAclDetails())));

  c.ResultSplitter = new QSplitter(Qt::Vertical);
  c.ResultSplitter->setHandleWidth(kSplitterWidth);
  c.ResultSplitter->setChildrenCollapsible(false);
  c.ResultSplitter->addWidget(results);
  c.ResultSplitter->addWidget(c.PaneSplitter);
  c.ResultSplitter->setStretchFactor(0, 1);
  c.ResultSplitter->setStretchFactor(1, 0);
  c.ResultSplitter->setSizes({10000, kPaneHeight});
  c.ResultSplitter->setStyleSheet(QStringLiteral(
      "QSplitter::handle:vertical { background: #E2E8F0; border-radius: 3px; margin: 1px 0px 1px 0px; }"));

  auto* area = new QWidget;
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(c.ResultSplitter);
  return area;
}

}  // namespace zentorra::app

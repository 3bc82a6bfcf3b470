// Texts of any length in the window: a loaded snapshot may hold a name, a path or a rule text of 16M
// characters, and each must be drawn, shown as a tooltip or read out at the cost of what can be
// seen of it. Before the texts were cut, one paint of such a row took 10 to 25 seconds, and a detail
// row grew millions of pixels tall.

#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTreeView>

#include "AppTestSupport.h"
#include "Engine/Comparison.h"
#include "PeakMemory.h"
#include "SnapshotBuilder.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/ItemModels/FileSystemTreeModel.h"
#include "app/Views/ItemModels/FlatDiffListModel.h"
#include "app/Views/Text/BoundedText.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using testing::EnsureApplication;
using testing::MakeRoot;
using testing::WaitFor;

constexpr std::size_t kLong = std::size_t{1} << 24;
const QChar kEllipsis(0x2026);

// Whole repetitions of `unit` up to at least `length` bytes: two texts made of one unit share their
// head and their tail.
std::string Repeated(std::string_view unit, std::size_t length) {
  std::string text;
  text.reserve(length + unit.size());
  while (text.size() < length) text += unit;
  return text;
}

bool SplitsNoSurrogatePair(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return false;
    if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return false;
  }
  return true;
}

TEST(BoundedText, ShortTextsPassWhole) {
  const int width = 100;
  const std::string atLimit(static_cast<std::size_t>(VisibleLength(width)), 'x');
  for (const std::string& text : {std::string(), std::string("a.txt"), std::string("名前\U0001F600.txt"), atLimit}) {
    for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideNone}) {
      EXPECT_EQ(VisibleText(text, width, mode), QString::fromStdString(text)) << text.size() << " " << mode;
      EXPECT_EQ(VisibleText(QString::fromStdString(text), width, mode), QString::fromStdString(text));
    }
    EXPECT_EQ(BoundedLabel(text), QString::fromStdString(text));
  }
}

// Units of one to four UTF-8 bytes, the last a surrogate pair in UTF-16.
TEST(BoundedText, LongTextsKeepTheSideThatShowsAndMarkTheCut) {
  const std::string text = Repeated("a\u00E9\u540D\U0001F600", kLong);
  const QString whole = QString::fromStdString(text);
  for (const int width : {1, 2, 3, 50, 333, 1000}) {
    const qsizetype keep = VisibleLength(width);
    struct Case {
      Qt::TextElideMode Mode;
      bool Head, Tail;
    };
    for (const Case c : {Case{Qt::ElideRight, true, false}, Case{Qt::ElideNone, true, false},
                         Case{Qt::ElideLeft, false, true}, Case{Qt::ElideMiddle, true, true}}) {
      const QString cut = VisibleText(text, width, c.Mode);
      SCOPED_TRACE(::testing::Message() << "width " << width << ", mode " << c.Mode);
      EXPECT_EQ(cut, VisibleText(whole, width, c.Mode)) << "UTF-8 and UTF-16 texts are cut alike";
      EXPECT_LE(cut.size(), (c.Head + c.Tail) * keep + 1);
      EXPECT_GE(cut.size(), (c.Head + c.Tail) * (keep - 1) + 1) << "a pair is dropped only whole";
      EXPECT_TRUE(SplitsNoSurrogatePair(cut));
      const qsizetype ellipsis = cut.indexOf(kEllipsis);
      ASSERT_GE(ellipsis, 0);
      EXPECT_EQ(cut.first(ellipsis), c.Head ? whole.first(ellipsis) : QString());
      const qsizetype tail = cut.size() - ellipsis - 1;
      EXPECT_EQ(cut.last(tail), c.Tail ? whole.last(tail) : QString());
    }
  }
  // Width 3 keeps 14 code units, and the 14th is the first half of a pair: the head stops before it.
  EXPECT_EQ(VisibleText(text, 3), whole.first(VisibleLength(3) - 1) + kEllipsis);
}

TEST(BoundedText, InvalidUtf8IsCutAndReplacedLikeTheWholeText) {
  const std::string text = Repeated("ok\xFF\xC3", kLong);
  const QString cut = VisibleText(text, 20, Qt::ElideMiddle);
  EXPECT_EQ(cut, VisibleText(QString::fromStdString(text), 20, Qt::ElideMiddle));
  EXPECT_TRUE(cut.contains(QChar::ReplacementCharacter));
}

TEST(BoundedText, ANulShowsAsItsSymbolAndTheRestFollows) {
  const QString shown = QStringLiteral("a\u2400b.txt");
  const std::string name("a\0b.txt", 7);
  for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
    EXPECT_EQ(VisibleText(name, 100, mode), shown) << mode;
  }
  EXPECT_EQ(BoundedLabel(name), shown);
  // Cut: the kept sides lose no character to the NUL either.
  const std::string longName = Repeated(std::string("x\0", 2), kLong);
  const QString cut = VisibleText(longName, 20, Qt::ElideMiddle);
  EXPECT_FALSE(cut.contains(QChar(0)));
  EXPECT_EQ(cut.count(QChar(0x2400)), cut.count(u'x'));
}

TEST(BoundedText, LabelsKeepHeadAndTail) {
  const std::string path = "/srv/" + Repeated("deep/", kLong) + "report.docx";
  const QString label = BoundedLabel(path);
  EXPECT_LE(label.size(), kMaxLabelLength + 1);
  EXPECT_TRUE(label.startsWith(QStringLiteral("/srv/deep/")));
  EXPECT_TRUE(label.endsWith(QStringLiteral("/deep/report.docx")));
  EXPECT_TRUE(label.contains(kEllipsis));
}

// The window with a tree row, a difference row and a detail row whose texts are long or short.
struct LongRowFixture : ::testing::Test {
  void SetUp() override {
    EnsureApplication();
    window = std::make_unique<MainWindow>();
    window->resize(1200, 800);
    window->show();
  }
  MainWindowViewModel& vm() { return *window->DataContext(); }
  const MainWindowControls& c() { return window->Controls(); }

  void ShowTreeRowNamed(const std::string& name) {
    auto root = MakeRoot(name);
    testing::AddChild(*root, "child.txt", false);
    vm().SetRootData(root);
    WaitFor(vm().RebuildUiTreesAsync());
  }
  void ShowDiffRowAt(const std::string& path) {
    auto row = testing::MismatchRow(path);
    row->SetPathTargetBadgeColor(InternedString::Intern("#1976D2"));
    vm().SetFlatDiffItems(std::make_shared<FlatDiffItems>(std::vector<FlatDiffItemViewModelPtr>{row}));
  }

  // One row painted by its view's delegate, as wide as the view; its height is the delegate's.
  static QImage Paint(QAbstractItemView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, view.viewport()->width(), 1);
    const int height = view.itemDelegate()->sizeHint(option, index).height();
    EXPECT_LT(height, 100000) << "a row as tall as its whole text";
    option.rect.setHeight(std::min(height, 100000));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.itemDelegate()->paint(&painter, option, index);
    return image;
  }

  std::unique_ptr<MainWindow> window;
};

// A 16M-character text elided in a row looks as a text of 600 characters does, which is long enough
// to be elided too but short enough never to be cut.
TEST_F(LongRowFixture, RowsWithAHugeTextLookAsWithALongOne) {
  const std::string unit = "Quarterly report, ";
  ShowTreeRowNamed(Repeated(unit, kLong));
  QTreeView& tree = *c().SourceTree;
  const QImage longTree = Paint(tree, tree.model()->index(0, 0));
  ShowTreeRowNamed(Repeated(unit, 600));
  EXPECT_EQ(longTree, Paint(tree, tree.model()->index(0, 0)));

  QListView& list = *c().DiffList;
  ShowDiffRowAt(Repeated(unit, kLong) + "end.docx");
  const QImage longDiff = Paint(list, list.model()->index(0, 0));
  ShowDiffRowAt(Repeated(unit, 600) + "end.docx");
  EXPECT_EQ(longDiff, Paint(list, list.model()->index(0, 0)));
}

TEST_F(LongRowFixture, ADetailRowWithHugeTextsStaysBounded) {
  const std::string text = Repeated("S-1-5-21-", kLong);
  const InternedString stored = InternedString::Intern(text);
  vm().SourceAclDetails().Add(
      std::make_shared<AclEntryDisplay>(AclEntryDisplay{stored, stored, text, AclEntryRightsDiffer}));
  QListView& pane = *c().SourcePane.List;
  const QImage image = Paint(pane, pane.model()->index(0, 0));
  // Qt's layout of the whole texts overflowed, and the row collapsed to one line.
  EXPECT_GT(image.height(), 300) << "the account and the rights wrap onto many lines";
}

TEST_F(LongRowFixture, TooltipsAndAccessibleTextsAreBounded) {
  const std::string text = Repeated("x", kLong);
  ShowTreeRowNamed(text);
  ShowDiffRowAt(text);
  const InternedString stored = InternedString::Intern(text);
  vm().SourceAclDetails().Add(
      std::make_shared<AclEntryDisplay>(AclEntryDisplay{stored, stored, text, AclEntryRightsDiffer}));
  const QModelIndex rows[] = {c().SourceTreeModel->index(0, 0), c().DiffListModel->index(0, 0),
                              c().SourcePane.Model->index(0, 0)};
  for (const QModelIndex& row : rows) {
    for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)}) {
      EXPECT_LE(row.data(role).toString().size(), 8 * kMaxLabelLength) << row.model()->metaObject()->className()
                                                                        << " role " << role;
    }
  }
}

// Selecting an item whose path and rights are huge (a loaded snapshot's may be a gigabyte each) copies
// none of them: the detail panes hold the rules' own texts and quote the other side's rights in
// part. The panes once held copies of both rights texts and quoted each whole, and the selection
// copied the path too, which held the window for seconds.
TEST_F(LongRowFixture, SelectingAnItemWithHugeTextsCopiesNoneOfThem) {
  constexpr std::size_t kHuge = std::size_t{32} << 20;
  const std::string name = Repeated("Quarterly report, ", kHuge);
  const std::string sourceRights = Repeated("Read, ", kHuge);
  const std::string destRights = Repeated("Write, ", kHuge);
  const auto makeSide = [&](const std::string& rights) {
    AclNodePtr root = MakeRoot();
    testing::AddChild(*root, name, false).Rules =
        testing::Rules({testing::Rule("CORP\\alice", rights.c_str(), "S-1-5-21-1-2-3-1001")});
    return root;
  };
  AclNodePtr source = makeSide(sourceRights), dest = makeSide(destRights);
  CompareDataModels(*source, *dest, {}, {}, nullptr);
  vm().SetRootData(source);
  vm().SetDestRootData(dest);
  WaitFor(vm().RebuildUiTreesAsync());
  QTreeView& tree = *c().SourceTree;
  tree.expand(tree.model()->index(0, 0));
  const QModelIndex file = tree.model()->index(0, 0, tree.model()->index(0, 0));
  ASSERT_TRUE(file.isValid());
  QCoreApplication::processEvents();

  const std::optional<std::size_t> growth = testing::PeakGrowthDuring([&] {
    tree.selectionModel()->setCurrentIndex(file, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    window->repaint();
  });
  if (growth) {
    EXPECT_LT(*growth, kHuge / 2) << "the peak grew by " << *growth << " bytes";
  }

  struct Pane {
    const AclEntryDisplays& Rows;
    const std::string& Own;
    const std::string& Other;
  };
  for (const Pane& pane : {Pane{vm().SourceAclDetails(), sourceRights, destRights},
                           Pane{vm().DestAclDetails(), destRights, sourceRights}}) {
    ASSERT_EQ(pane.Rows.Count(), 1u);
    const AclEntryDisplay& row = *pane.Rows[0];
    EXPECT_EQ(row.EntryKind, AclEntryRightsDiffer);
    EXPECT_EQ(row.Rights.View(), pane.Own);
    const std::string_view note = row.Note;
    EXPECT_LT(note.size(), std::size_t{64} << 10);
    // The quote keeps a head and a tail of the other side's rights, each longer than a row shows.
    const std::string_view other = pane.Other;
    EXPECT_NE(note.find(other.substr(0, 4 * kMaxLabelLength)), std::string_view::npos);
    EXPECT_NE(note.find(other.substr(other.size() - 4 * kMaxLabelLength)), std::string_view::npos);
  }
  if (!growth) GTEST_SKIP() << "the kernel does not let the peak memory be measured";
}

}  // namespace
}  // namespace zentorra::app

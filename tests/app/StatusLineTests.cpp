// The status line gives way: a long status text is elided at its end and read whole by tooltips
// and screen readers, and the items at its right never widen the window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "AppTestSupport.h"
#include "Helpers/Culture.h"
#include "SnapshotBuilder.h"
#include "app/App.h"
#include "app/Foundation/WorkPool.h"
#include "app/Views/Text/BoundedText.h"
#include "app/Views/Text/ElidedLabel.h"
#include "app/Views/Window/MainWindow.h"

namespace zentorra::app {
namespace {

using testing::EnsureApplication;

// The single character U+2026 that ElidedLabel appends when it cuts text, not three dots, so tests
// compare against it.
const QString kEllipsis(QChar(0x2026));

void LayOut() {
  // Several rounds let layout and resize events posted while an earlier round was handled run
  // before the test measures widths.
  for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

TEST(StatusLine, ALabelNarrowerThanItsTextShowsItsStartWithAnEllipsis) {
  EnsureApplication();
  ElidedLabel label;
  label.resize(120, 30);
  const QString fits = QStringLiteral("Ready");
  label.setText(fits);
  EXPECT_EQ(label.ShownText(), fits);
  EXPECT_EQ(label.accessibleName(), fits);

  const QString longText = QStringLiteral("Comparing the source and the destination trees");
  label.setText(longText);
  EXPECT_TRUE(label.ShownText().endsWith(kEllipsis)) << label.ShownText().toStdString();
  // chopped(1) removes the ellipsis, and what remains must begin the full text: the label cuts at
  // the end only.
  EXPECT_TRUE(longText.startsWith(label.ShownText().chopped(1)));
  EXPECT_EQ(label.toolTip(), longText);
  EXPECT_EQ(label.accessibleName(), longText);
  EXPECT_EQ(label.text(), longText);
  // Because the hint stays small, the label can be squeezed to it, and then only the ellipsis is
  // left.
  EXPECT_LT(label.minimumSizeHint().width(), 30) << "a long text never asks for more room";
  label.resize(label.minimumSizeHint());
  EXPECT_EQ(label.ShownText(), kEllipsis);
}

TEST(StatusLine, AMessageWithAPathOfMillionsOfCharactersIsShownAndReadInPart) {
  EnsureApplication();
  ElidedLabel label;
  label.resize(400, 30);
  // 16 << 20 is 16,777,216 'd' characters between the message's start and its reason, so the whole
  // text is far longer than any width shows.
  const QString message = QStringLiteral("Load error: Cannot open '/") + QString(16 << 20, u'd') + QStringLiteral("': gone");
  label.setText(message);
  EXPECT_EQ(label.text().size(), message.size());
  EXPECT_LE(label.ShownText().size(), VisibleLength(400) + 1);
  EXPECT_TRUE(label.ShownText().endsWith(kEllipsis));
  for (const QString& read : {label.toolTip(), label.accessibleName()}) {
    // Tooltip and accessible name are capped at kWholeTextLimit characters plus one ellipsis
    // placed inside, so both the start and the closing reason survive.
    EXPECT_EQ(read.size(), ElidedLabel::kWholeTextLimit + 1);
    EXPECT_TRUE(read.startsWith(QStringLiteral("Load error: Cannot open '/ddd")));
    EXPECT_TRUE(read.contains(kEllipsis));
    EXPECT_TRUE(read.endsWith(QStringLiteral("ddd': gone"))) << "the end of the message, its reason, is read too";
  }
  // A prefix cut for the width that happens to fit in it still says that the text goes on.
  ElidedLabel wide;
  wide.resize(3000, 30);
  wide.setText(QString(100000, u'.'));
  EXPECT_TRUE(wide.ShownText().endsWith(kEllipsis));
}

TEST(StatusLine, EveryItemShownAtTheMinimumWidthLeavesTheWindowAsWideAsItWas) {
  App::ApplyLook(EnsureApplication());  // the program's font: the widths depend on it
  for (const char* culture : {"en-US", "ja-JP"}) {
    Culture::SetUiCulture(culture);
    {
      MainWindow window;
      MainWindowViewModel& vm = *window.DataContext();
      window.show();
      LayOut();
      // The window is set to its own minimum width, and the assert confirms the resize took before
      // any status item is shown.
      const int minimum = window.minimumSizeHint().width();
      window.resize(minimum, 800);
      LayOut();
      ASSERT_EQ(window.width(), minimum) << culture;

      const std::string message = "Comparing 1,234,567 of 2,345,678 items under /srv/archive/projects/2024";
      // These calls bring up every right-side item at once, a long message, a running scan, a
      // destination and a six-digit error count, the widest case the test can make.
      vm.SetStatusMessage(message);
      vm.SetIsScanning(true);
      vm.SetDestRootData(testing::MakeRoot());
      vm.SetScanErrorCount(123456);
      vm.SetHasScanErrors(true);
      LayOut();

      const MainWindowControls& c = window.Controls();
      EXPECT_EQ(window.width(), minimum) << culture;
      EXPECT_EQ(window.minimumSizeHint().width(), minimum) << culture;
      EXPECT_EQ(c.StatusText->accessibleName(), QString::fromStdString(message)) << culture;
      EXPECT_TRUE(c.StatusText->ShownText().endsWith(kEllipsis)) << culture;
      for (QWidget* item : {static_cast<QWidget*>(c.ExportDiffLog), static_cast<QWidget*>(c.SkippedCount),
                            static_cast<QWidget*>(c.ExportErrorLog), static_cast<QWidget*>(c.Cancel)}) {
        EXPECT_TRUE(item->isVisible()) << culture;
        // Each item keeps at least its size-hint width: the room comes from eliding the status
        // text, not from squeezing the buttons.
        EXPECT_GE(item->width(), item->sizeHint().width()) << culture << " " << item->accessibleName().toStdString();
      }
      // The scan flag is cleared and the pool drained before the next culture, so no work outlives
      // the destroyed window.
      vm.SetIsScanning(false);
    }
    WorkPool().waitForDone();
    QCoreApplication::processEvents();
  }
  // Restores the default culture so later tests do not inherit ja-JP.
  Culture::SetUiCulture("en-US");
}

}  // namespace
}  // namespace zentorra::app

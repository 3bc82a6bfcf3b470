// Where the window starts: inside its screen's available area, centred, shrunk where larger.

#include <gtest/gtest.h>

#include <QScreen>

#include "AppTestSupport.h"
#include "app/Views/Window/MainWindow.h"
#include "app/Views/Window/WindowPlacement.h"

namespace zentorra::app {
namespace {

TEST(WindowPlacement, TheFrameFitsTheAvailableAreaAndIsCentredInIt) {
  const QSize minimum(900, 500);
  const struct {
    const char* Case;
    QRect Frame;
    QRect Available;
    QRect Expected;
  } cases[] = {
      {"smaller than the area", {0, 0, 1200, 800}, {0, 0, 1920, 1040}, {360, 120, 1200, 800}},
      // A 1920x1080 screen at a scale of 1.5 has 1280x720 of room, less a panel at the top.
      {"taller than the area", {0, 0, 1200, 800}, {0, 27, 1280, 693}, {40, 27, 1200, 693}},
      {"larger both ways", {0, 0, 1200, 800}, {0, 0, 1000, 600}, {0, 0, 1000, 600}},
      {"area on a second screen", {-500, -500, 1200, 800}, {1920, 0, 1280, 720}, {1960, 0, 1200, 720}},
      {"area smaller than the minimum", {0, 0, 1200, 800}, {100, 50, 800, 400}, {100, 50, 900, 500}},
  };
  for (const auto& c : cases) {
    const QRect placed = FitToArea(c.Frame, c.Available, minimum);
    EXPECT_EQ(placed, c.Expected) << c.Case;
    EXPECT_TRUE(c.Available.contains(placed.topLeft())) << c.Case;
  }
}

TEST(WindowPlacement, AWindowLargerThanItsScreenStartsInsideIt) {
  testing::EnsureApplication();
  MainWindow window;  // 1200x800, on the offscreen platform's 800x600 screen
  ASSERT_NE(window.screen(), nullptr);
  const QRect available = window.screen()->availableGeometry();
  ASSERT_LT(available.width(), window.width());
  PlaceOnScreen(window);
  window.show();
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(available.contains(frame.topLeft())) << frame.x() << "," << frame.y();
  EXPECT_LE(frame.height(), available.height());
  EXPECT_LE(frame.width(), std::max(available.width(), window.minimumSizeHint().width() + frame.width() - window.width()));
}

}  // namespace
}  // namespace zentorra::app

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Views/MainWindow.h"

namespace {

using zentorra::app::testing::EnsureApplication;

TEST(MainWindow, IsTitledFromTheStringTable) {
  EnsureApplication();
  zentorra::app::MainWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentorra"));
}

}  // namespace

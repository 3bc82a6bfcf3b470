#include <gtest/gtest.h>

#include <QApplication>

#include "Views/MainWindow.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TEST(MainWindow, IsTitledFromTheStringTable) {
  App();
  zentorra::app::MainWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentorra"));
}

}  // namespace

#include <QApplication>

#include "Views/MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  zentorra::app::MainWindow window;
  window.show();
  return application.exec();
}

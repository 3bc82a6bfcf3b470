/*
 * Declares the application's main window, a plain QMainWindow subclass.
 */
#pragma once

#include <QMainWindow>

namespace zentorra::app {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace zentorra::app

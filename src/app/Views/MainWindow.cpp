/*
 * Builds the main window with its title taken from the application strings and a starting size of
 * 1400 by 900 pixels.
 */
#include "Views/MainWindow.h"

#include "Resources/AppStrings.h"

namespace zentorra::app {
namespace {
// The UTF-8 text is converted using its explicit length.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(ToQString(AppStrings::UiTitle()));
  resize(1400, 900);
}

}  // namespace zentorra::app

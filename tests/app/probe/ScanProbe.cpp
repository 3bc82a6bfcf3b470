// zentorra-scan-probe FOLDER [close]: the program as its main() runs it, with FOLDER typed into the
// source path box and Scan pressed before the event loop starts. Prints "scanning" once the scan
// has begun; with "close" the window then closes itself, as the user would close it.
//
// The tests of how the program ends start it in a child process: its end, unlike a test's, runs
// the program's own exit path (App::Run) to the last step.

#include <cstdio>
#include <string>
#include <string_view>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/App.h"
#include "app/Views/MainWindow.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zentorra-scan-probe FOLDER [close]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool closeItself = argc > 2 && std::string_view(argv[2]) == "close";

  zentorra::app::App app(argc, argv);
  app.OnFrameworkInitializationCompleted();
  zentorra::app::MainWindow& window = *app.Window();
  const auto& source = window.Controls().Source;
  source.PathBox->insert(QString::fromStdString(folder));  // an edit, as typing is
  if (window.DataContext()->SourceFolderPath() != folder) return 3;
  source.Action->click();
  std::printf("scanning\n");
  std::fflush(stdout);
  if (closeItself) QTimer::singleShot(0, &window, [&window] { window.close(); });
  return app.Run();
}

// zentorra-scan-probe FOLDER [close]: the program as its main() runs it, with FOLDER typed into the
// source path box and Scan pressed before the event loop starts. Prints "scanning" once Scan has
// been pressed, "status: TEXT" at every change of the status line, and "ended" once Run has
// returned with every worker done; with "close" the window closes itself as soon as the event
// loop runs, as the user would close it.
//
// The tests of how the program ends start it in a child process: its end, unlike a test's, runs
// the program's own exit road (App::Run) to the last step.

#include <cstdio>
#include <string>
#include <string_view>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/App.h"
#include "app/Views/Window/MainWindow.h"

using zentorra::app::MainWindowViewModel;
using zentorra::app::PropertyName;
using zentorra::app::PropertyPhase;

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
  MainWindowViewModel& model = *window.DataContext();
  model.SubscribePropertyChanges([&model](PropertyPhase phase, PropertyName name) {
    if (phase != PropertyPhase::Changed || name != MainWindowViewModel::Names::StatusMessage) return;
    std::printf("status: %s\n", model.StatusMessage().c_str());
    std::fflush(stdout);
  });
  const auto& source = window.Controls().Source;
  source.PathBox->insert(QString::fromStdString(folder));  // an edit, as typing is
  if (model.SourceFolderPath() != folder) return 3;
  source.Action->click();
  std::printf("scanning\n");
  std::fflush(stdout);
  if (closeItself) QTimer::singleShot(0, &window, [&window] { window.close(); });
  const int exitCode = app.Run();
  // Only when the work has ended: a process that gives up on a stuck worker ends inside Run.
  std::printf("ended\n");
  std::fflush(stdout);
  return exitCode;
}

#pragma once
// The application object: Qt's application with the light look, the Inter font, Qt's own texts in
// the UI language and Qt's warnings on standard error, and the main window with its view model.

#include <chrono>
#include <memory>

#include <QApplication>
#include <QTranslator>

namespace zentorra::app {

class MainWindow;
class WorkAtExit;

class App final {
 public:
  // Command-line arguments are ignored: Qt is given the program name alone, so no argument can
  // change what the program does.
  App(int argc, char** argv);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Creates the main window, whose constructor gives it a view model of its own, then gives it a
  // second view model in its place (the one the user works with), and makes it the main top level.
  void OnFrameworkInitializationCompleted();
  // Shows the window centred inside its screen's available area (shrunk to it where larger) and
  // runs the event loop until the window has closed and the work still running has ended (or was
  // given up: WorkAtExit.h); returns 0 then.
  int Run();

  MainWindow* Window() const noexcept { return window_.get(); }

  // The light Fusion look whatever the desktop's colour scheme, and Inter at 14 pixels where it is
  // installed (the default family stays where it is not).
  static void ApplyLook(QApplication& application);
  // Qt's own messages from Warning up go to standard error; debug and info messages are dropped.
  static void InstallMessageHandler();

 private:
  // A save or export whose bytes have stood still this long is stuck for good (a hung mount); a
  // real one's final flush of a large file to a slow disk takes far less.
  static constexpr std::chrono::seconds kStallLimit{30};
  // How long pool work that no operation waits for any more may take to end at the exit.
  static constexpr int kLeftoverWaitMs = 3000;

  // Once the window has closed: cancels the scans and comparisons and waits, in the event loop,
  // for the work still under way (WorkAtExit.h); the loop ends when it has.
  void BeginEndingWork();
  // After the event loop: ends the process at once (with `exitCode`) when work was given up or a
  // pool thread is stuck for good, instead of joining it in the destructors.
  void EndWork(int exitCode);

  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<QTranslator> qtTranslation_;  // null for English, or when it could not be loaded
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WorkAtExit> workAtExit_;
  bool workFinished_ = false;  // every operation ended (as opposed to given up)
};

}  // namespace zentorra::app

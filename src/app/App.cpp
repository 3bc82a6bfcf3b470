#include "app/App.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

#include "Platform/WorkProgress.h"
#include "app/Foundation/WorkPool.h"
#include "app/Platform/TerminationSignals.h"
#include "app/QtTranslation.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Window/MainWindow.h"
#include "app/Views/Window/WindowPlacement.h"
#include "app/WorkAtExit.h"

namespace zentorra::app {
namespace {

void WarningsToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
  std::fprintf(stderr, "%s\n", text.constData());
  std::fflush(stderr);
}

}  // namespace

App::App(int argc, char** argv) {
  static char fallbackName[] = "zentorra";
  argv_[0] = argc > 0 && argv && argv[0] ? argv[0] : fallbackName;
  InstallMessageHandler();
  InstallTerminationSignalHandlers();
  application_ = std::make_unique<QApplication>(argc_, argv_);
  EnableTerminationSignals();
  ApplyLook(*application_);
  // Before any window is built: widgets read their texts when they are made.
  qtTranslation_ = InstallQtTranslation(*application_);
}

App::~App() {
  window_.reset();  // before the application it belongs to
}

void App::InstallMessageHandler() { qInstallMessageHandler(WarningsToStandardError); }

void App::ApplyLook(QApplication& application) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    application.setStyle(fusion);
    // Fusion's own palette is light; the desktop's (a dark theme, say) is not used.
    application.setPalette(fusion->standardPalette());
  }
  QFont font = application.font();
  if (QFontDatabase::families().contains(QStringLiteral("Inter"))) font.setFamilies({QStringLiteral("Inter")});
  font.setPixelSize(kDefaultFontPixelSize);
  application.setFont(font);
}

void App::OnFrameworkInitializationCompleted() {
  window_ = std::make_unique<MainWindow>();
  window_->SetDataContext(std::make_shared<MainWindowViewModel>());
  SetMainTopLevel(window_.get());
}

int App::Run() {
  if (!window_) OnFrameworkInitializationCompleted();
  PlaceOnScreen(*window_);
  window_->show();
  const int exitCode = application_->exec();
  EndWork(exitCode);
  return exitCode;
}

void App::EndWork(int exitCode) {
  // A save or export whose writing and computing have stood still this long is stuck in a call
  // that may never return (a hung mount); so is a scan or load that has not ended by then.
  constexpr std::chrono::seconds kStuckAfter{3};
  MainWindowViewModel* model = window_ ? window_->DataContext().get() : nullptr;
  if (FinishWorkBeforeExit(model, WorkPool(), kStuckAfter, platform::WorkProgressCount)) return;
  // Destructors would join the stuck worker, so the process ends without them. A save cut off so
  // leaves its temporary file beside the target, or, where it rewrites the file in place, a file
  // that may be incomplete: that road is taken only where the folder refuses new files.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace zentorra::app

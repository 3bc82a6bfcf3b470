#include "app/App.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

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
  workAtExit_.reset();  // it watches the window's view model
  window_.reset();      // before the application it belongs to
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
  // The loop goes on after the window closes, until the work still under way has ended: the
  // operations resume through it.
  application_->setQuitOnLastWindowClosed(false);
  QObject::connect(application_.get(), &QGuiApplication::lastWindowClosed, application_.get(),
                   [this] { BeginEndingWork(); });
  window_->show();
  const int exitCode = application_->exec();
  EndWork(exitCode);
  return exitCode;
}

void App::BeginEndingWork() {
  if (workAtExit_) return;
  MainWindowViewModel* model = window_ ? window_->DataContext().get() : nullptr;
  if (!model) {
    workFinished_ = true;
    QCoreApplication::exit(0);
    return;
  }
  workAtExit_ = std::make_unique<WorkAtExit>(model->Operations(), kStallLimit, [this](bool finished) {
    workFinished_ = finished;
    QCoreApplication::exit(0);
  });
  auto* looks = new QTimer(application_.get());
  QObject::connect(looks, &QTimer::timeout, application_.get(),
                   [this] { workAtExit_->Look(WorkAtExit::Clock::now()); });
  looks->start(std::chrono::seconds(1));
  workAtExit_->Begin(WorkAtExit::Clock::now());
}

void App::EndWork(int exitCode) {
  // The loop may have ended some other way than through the window's closing.
  if (!workAtExit_) BeginEndingWork();
  if (!workAtExit_ || !workAtExit_->Ended()) application_->exec();
  // Pool work that an operation stopped waiting for (a canceled scan reaching its next read, or
  // stuck in a call to a file system that never answers) is given a moment; the destructors that
  // follow would join a stuck worker, so without it the process ends at once, with nothing of the
  // person's left unwritten: every save and export has ended or was given up above.
  if (workFinished_ && WorkPool().waitForDone(kLeftoverWaitMs)) return;
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace zentorra::app

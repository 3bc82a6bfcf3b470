#include "app/Platform/TerminationSignals.h"

#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

namespace zentorra::app {
namespace {

// A signal handler may only do async-signal-safe work: it writes one byte into a pipe whose other
// end the event loop watches.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

bool IsIgnored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallTerminationSignalHandlers() {
  if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Whoever started the program with hang-ups ignored meant it to outlive its terminal.
  if (!IsIgnored(SIGHUP)) ::sigaction(SIGHUP, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // Last, so that a caught SIGTERM shows from outside that every handler is in place.
  ::sigaction(SIGTERM, &action, nullptr);
}

void EnableTerminationSignals() {
  if (signalPipe[0] < 0 || !QCoreApplication::instance()) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    QApplication::closeAllWindows();
  });
}

}  // namespace zentorra::app

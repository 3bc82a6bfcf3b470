#pragma once
// SIGTERM, SIGINT and SIGHUP (a closed terminal, a dropped ssh session) close the application's
// windows the way the user would, so the program ends through its normal path (exit code 0) and
// finishes its saves instead of being cut off mid-write. A hang-up that the program was started
// to ignore (nohup) stays ignored.

namespace zentorra::app {

// Installs the handlers; call once, before the QApplication exists, so a signal that arrives
// early is kept until the event loop can act on it. EnableTerminationSignals then connects them
// to the event loop (after the QApplication exists).
void InstallTerminationSignalHandlers();
void EnableTerminationSignals();

}  // namespace zentorra::app

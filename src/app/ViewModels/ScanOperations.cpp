// Scan, comparison and cancellation.

#include "ViewModels/MainWindowViewModel.h"

namespace zentorra::app {

QCoro::Task<> MainWindowViewModel::ScanSourceAsync() { co_return; }
QCoro::Task<> MainWindowViewModel::CompareAsync() { co_return; }
void MainWindowViewModel::Cancel() {}

}  // namespace zentorra::app

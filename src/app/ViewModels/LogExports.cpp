// The diff log and the error log as CSV files.

#include "ViewModels/MainWindowViewModel.h"

namespace zentorra::app {

QCoro::Task<> MainWindowViewModel::ExportDiffLogAsync() { co_return; }
QCoro::Task<> MainWindowViewModel::ExportErrorLogAsync() { co_return; }

}  // namespace zentorra::app

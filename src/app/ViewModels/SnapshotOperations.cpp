// Saving and loading the two snapshots.

#include "ViewModels/MainWindowViewModel.h"

namespace zentorra::app {

QCoro::Task<> MainWindowViewModel::SaveDataAsync(std::string) { co_return; }
QCoro::Task<> MainWindowViewModel::SaveDestDataAsync(std::string) { co_return; }
QCoro::Task<> MainWindowViewModel::LoadDataAsync(std::string) { co_return; }
QCoro::Task<> MainWindowViewModel::LoadDestDataAsync(std::string) { co_return; }

}  // namespace zentorra::app

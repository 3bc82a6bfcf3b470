#pragma once
// Every binding between the window's controls and its data context.

#include <memory>
#include <string>

class QWidget;

namespace zentorra::app {

class BindingSet;
class FailureBoundary;
class MainWindowViewModel;
struct MainWindowControls;

// Binds `controls` (inside `window`) to `viewModel`, adding the bindings to `bindings`.
// `skipCountFormat` is the skipped-count text with its {0}, read when the window was built.
void BindWindow(BindingSet& bindings, QWidget& window, const MainWindowControls& controls,
                const std::shared_ptr<MainWindowViewModel>& viewModel, FailureBoundary& boundary, const std::string& skipCountFormat);

}  // namespace zentorra::app

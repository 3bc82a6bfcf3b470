#include "app/Foundation/FailureBoundary.h"

#include <QtGlobal>

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Foundation/FailureText.h"

namespace zentorra::app {

void FailureBoundary::Report(const std::exception_ptr& failure) noexcept {
  try {
    const std::string what = Describe(failure);
    try {
      if (sink_) sink_(FormatMessage(AppStrings::ErrorPrefix(), {what}));
    } catch (...) {
      // The status line itself failed (a listener of it threw): the message still goes somewhere.
      qWarning("%s", what.c_str());
    }
  } catch (...) {
  }
}

}  // namespace zentorra::app

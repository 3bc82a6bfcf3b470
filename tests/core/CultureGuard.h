#pragma once
// Sets the UI and number cultures for one test and restores the previous ones when it ends, so a
// test never leaks its culture into the next.

#include <string>
#include <string_view>

#include "Helpers/Culture.h"

namespace zentorra::test {

class CultureGuard {
 public:
  // Both cultures the same ("ja-JP", "de-DE").
  explicit CultureGuard(std::string_view culture) : CultureGuard(culture, culture) {}
  CultureGuard(std::string_view uiCulture, std::string_view formatCulture)
      : previousUi_(Culture::UiCultureName()), previousFormat_(Culture::FormatCultureName()) {
    Culture::SetUiCulture(uiCulture);
    Culture::SetFormatCulture(formatCulture);
  }
  ~CultureGuard() {
    Culture::SetUiCulture(previousUi_);
    Culture::SetFormatCulture(previousFormat_);
  }
  CultureGuard(const CultureGuard&) = delete;
  CultureGuard& operator=(const CultureGuard&) = delete;

 private:
  std::string previousUi_;
  std::string previousFormat_;
};

}  // namespace zentorra::test

/*
 * Builds the window title from version data compiled into the program. BuildVersionInfo takes the
 * product name from ZENTORRA_PRODUCT_NAME and parses ZENTORRA_VERSION, and ComposeWindowTitle
 * turns the result into "name - vA.B.C.D".
 */
#include "app/ViewModels/WindowTitle.h"

#include <charconv>

#include "app/ViewModels/MainWindowViewModel.h"

#ifndef ZENTORRA_PRODUCT_NAME
#error "the build sets ZENTORRA_PRODUCT_NAME and ZENTORRA_VERSION"
#endif

namespace zentorra::app {
namespace {

// Reads up to four dot-separated integers with from_chars; a part that is not a number gives
// nullopt, and anything after the fourth part is ignored. For example, "2.5" gives {2, 5, -1, -1}.
std::optional<std::array<int, 4>> ParseVersion(std::string_view text) {
  std::array<int, 4> parts{0, 0, -1, -1};
  std::size_t index = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && index < parts.size()) {
    const auto [next, error] = std::from_chars(p, end, parts[index]);
    if (error != std::errc()) return std::nullopt;
    ++index;
    p = next;
    if (p < end && *p == '.') ++p;
  }
  // A single number such as "7" has no minor part and is rejected.
  if (index < 2) return std::nullopt;
  return parts;
}

}  // namespace

ProgramVersionInfo BuildVersionInfo() {
  ProgramVersionInfo info;
  info.ProductName = ZENTORRA_PRODUCT_NAME;
  info.FileDescription = ZENTORRA_PRODUCT_NAME;
  info.ProgramBaseName = "zentorra";
  info.Version = ParseVersion(ZENTORRA_VERSION);
  return info;
}

std::string ComposeWindowTitle(const ProgramVersionInfo& info) {
  std::string name = info.ProductName       ? *info.ProductName
                     : info.FileDescription ? *info.FileDescription
                     : info.ProgramBaseName ? *info.ProgramBaseName
                                            : std::string("Zentorra");
  std::string version = "v1.0.0.0";
  if (info.Version) {
    const auto& v = *info.Version;
    version = "v" + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2] < 0 ? 0 : v[2]) +
              "." + std::to_string(v[3] < 0 ? 0 : v[3]);
  }
  return name + " - " + version;
}

std::string MainWindowViewModel::GetDeterministicWindowTitle() { return ComposeWindowTitle(BuildVersionInfo()); }

}  // namespace zentorra::app

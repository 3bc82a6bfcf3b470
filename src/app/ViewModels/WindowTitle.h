#pragma once
// The window title from the program's own version information.

#include <array>
#include <optional>
#include <string>

namespace zentorra::app {

struct ProgramVersionInfo {
  std::optional<std::string> ProductName;
  std::optional<std::string> FileDescription;
  std::optional<std::string> ProgramBaseName;  // the executable's name without extension
  // major, minor, build, revision; a negative build or revision counts as not defined.
  std::optional<std::array<int, 4>> Version;
};

// What the build recorded: the product name and version set once in CMake.
ProgramVersionInfo BuildVersionInfo();

// "<name> - v<major>.<minor>.<build>.<revision>"; only a missing value falls through to the next
// source of the name (an empty one counts as present); no version gives "v1.0.0.0".
std::string ComposeWindowTitle(const ProgramVersionInfo& info);

}  // namespace zentorra::app

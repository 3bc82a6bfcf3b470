#pragma once
// How a whole-file operation of the platform layer ended: nothing on success, or the system's
// error number and a message for the user that names the action and the path.

#include <string>
#include <string_view>

#include "Platform/OwnWords.h"

namespace zentorra::platform {

struct FileOperationResult {
  int SystemError = 0;  // the system's error number; 0 on success
  std::string Error;    // "Cannot write to '/home/a/log.csv': No space left on device."; empty on success
  OwnWords Words;       // the reason, when it is the program's words and not the system's
  bool Ok() const noexcept { return Error.empty(); }

  // The path is shown as the caller gave it, not as it was resolved.
  static FileOperationResult Failure(std::string_view action, std::string_view path, int systemError,
                                     std::string_view systemMessage) {
    FileOperationResult result;
    result.SystemError = systemError;
    result.Error.append("Cannot ").append(action).append(" '").append(path).append("': ");
    result.Error.append(systemMessage).append(".");
    return result;
  }

  // A refusal that no system message names: `reason` is the English text of the string table's
  // `reasonKey`, which the window shows in its language.
  static FileOperationResult OwnFailure(std::string_view action, std::string_view path, int systemError,
                                        std::string_view reasonKey, std::string_view reason) {
    FileOperationResult result = Failure(action, path, systemError, reason);
    result.Words = {reasonKey, {}, result.Error.size() - reason.size() - 1, reason.size()};
    return result;
  }
};

}  // namespace zentorra::platform

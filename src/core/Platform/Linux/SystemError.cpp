#include "Platform/Linux/SystemError.h"

#include <cstring>

namespace zentorra::platform::linux_detail {

std::string SystemMessage(int error) {
  char buffer[256];
  // The GNU variant returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text != nullptr && *text != '\0' ? std::string(text) : "Unknown error " + std::to_string(error);
}

SystemError ErrorFromErrno(int error) { return SystemError{error, SystemMessage(error)}; }

}  // namespace zentorra::platform::linux_detail

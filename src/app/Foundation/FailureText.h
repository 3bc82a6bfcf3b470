#pragma once
// The text of the failure being handled, for the status line.

#include <exception>
#include <string>

namespace zentorra::app {

// Call only inside a catch block: the caught exception's own message, or a fixed text for an
// exception that carries none.
inline std::string CurrentFailureText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace zentorra::app

#pragma once
// The text of a failure, for the status line.

#include <exception>
#include <string>

namespace zentorra::app {

// The failure's own message, or a fixed text for an exception that carries none.
inline std::string Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace zentorra::app

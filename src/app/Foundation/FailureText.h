#pragma once
// The text of a failure, for the status line, and the one place where a failure that nobody is
// shown is written down.

#include <exception>
#include <string>
#include <string_view>

#include <QtGlobal>

#include "Models/OwnWordsError.h"

namespace zentorra::app {

// The message of `failure` with the program's own words in it given in the UI language; the rest
// (the system's text, paths) as it is.
std::string InUiLanguage(const OwnWordsError& failure);

// The failure's own message, or a fixed text for an exception that carries none.
inline std::string Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const OwnWordsError& e) {
    return InUiLanguage(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Writes a failure that is dropped on purpose (no status line is left to show it) to the log, so
// that it still leaves a trace.
inline void LogDroppedFailure(std::string_view where, const std::exception_ptr& failure) noexcept {
  try {
    const std::string what = Describe(failure);
    qWarning("%.*s: %s", static_cast<int>(where.size()), where.data(), what.c_str());
  } catch (...) {
  }
}

}  // namespace zentorra::app

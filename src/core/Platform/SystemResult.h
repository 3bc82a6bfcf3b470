#pragma once
// How the platform layer reports a failure: one small value type for every call, never an exception.

#include <string>

namespace zentorra::platform {

// A failed call: the errno it gave, and the text the user sees in the failure record.
struct SystemError {
  // The errno of the failed system call; 0 for a failure that no call reported (bytes that cannot
  // be decoded, an item of a kind that has no rules).
  int Code = 0;
  std::string Message;  // the system's own text (strerror_r) or the decoder's reason; empty: no failure

  bool Failed() const noexcept { return !Message.empty(); }
};

// A value, or the failure that stopped it. Some calls keep a partial value beside the failure
// (a listing keeps the entries read before it failed); each says so.
template <typename T>
struct SystemResult {
  T Value{};
  SystemError Error;

  bool Ok() const noexcept { return !Error.Failed(); }
};

}  // namespace zentorra::platform

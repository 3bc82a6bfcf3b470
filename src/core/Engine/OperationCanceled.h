#pragma once
// The one exception the engine throws at its cancellation test points.

#include <stdexcept>
#include <stop_token>

namespace zentorra {

class OperationCanceled : public std::runtime_error {
 public:
  OperationCanceled() : std::runtime_error("The operation was canceled.") {}
};

inline void ThrowIfCancellationRequested(const std::stop_token& token) {
  if (token.stop_requested()) throw OperationCanceled();
}

}  // namespace zentorra

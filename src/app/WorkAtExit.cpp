/*
 * Waits for the operation list to empty after cancelling it: Begin subscribes to operation ends
 * and cancels, each Look gives up once BytesWritten has stood still for stallLimit, and End
 * reports only once.
 */
#include "app/WorkAtExit.h"

#include <utility>

namespace zentorra::app {

WorkAtExit::WorkAtExit(OperationList& operations, Clock::duration stallLimit, std::function<void(bool)> done)
    : operations_(operations), stallLimit_(stallLimit), done_(std::move(done)) {}

WorkAtExit::~WorkAtExit() {
  if (subscription_ != 0) operations_.UnsubscribeEnded(subscription_);
}

void WorkAtExit::Begin(Clock::time_point now) {
  lastBytes_ = operations_.BytesWritten();
  lastMove_ = now;
  subscription_ = operations_.SubscribeEnded([this] {
    if (operations_.Empty()) End(true);
  });
  operations_.Cancel();
  if (operations_.Empty()) End(true);
}

void WorkAtExit::Look(Clock::time_point now) {
  if (ended_) return;
  if (operations_.Empty()) return End(true);
  const std::uint64_t bytes = operations_.BytesWritten();
  if (bytes != lastBytes_) {
    lastBytes_ = bytes;
    lastMove_ = now;
  } else if (now - lastMove_ >= stallLimit_) {
    End(false);
  }
}

void WorkAtExit::End(bool finished) {
  if (ended_) return;
  ended_ = true;
  if (done_) done_(finished);
}

}  // namespace zentorra::app

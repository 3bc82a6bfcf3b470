/*
 * Each member holds the bag's one mutex for its whole body, so a count, emptiness check or copy
 * never sees a record half moved in.
 */
#include "Models/ScanErrorItem.h"

#include <utility>

namespace zentorra {

void ScanErrorBag::Add(ScanErrorItem record) {
  const std::lock_guard lock(mutex_);
  // After Close the record is dropped without any report to the caller.
  if (!closed_) records_.push_back(std::move(record));
}

void ScanErrorBag::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
}

std::size_t ScanErrorBag::size() const {
  const std::lock_guard lock(mutex_);
  return records_.size();
}

bool ScanErrorBag::empty() const {
  const std::lock_guard lock(mutex_);
  return records_.empty();
}

std::vector<ScanErrorItem> ScanErrorBag::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace zentorra

#pragma once
// One item that a scan was unable to read, and the bag that gathers them.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zentorra {

struct ScanErrorItem {
  std::string ItemType;      // the ItemTypeFolder or ItemTypeFile text, in the UI language of the scan
  std::string TargetPath;    // the item's full path
  std::string ErrorMessage;  // an Error... message with the failure's own text filled in
};

// The scan's error bag: every worker adds to it while the UI thread or an export may read it.
// A reader sees only whole records: a lock-free vector that publishes its size before it builds the
// element would let a reader copy a half-built one. Failures are rare, so one mutex is enough. Owned
// through a shared_ptr so that a pool task that outlives its operation still writes into valid
// memory. Records have no order.
class ScanErrorBag {
 public:
  // Takes a finished record: build (and format) it before the call, so the lock covers only a move.
  // A closed bag drops it.
  void Add(ScanErrorItem record);
  // Keeps the records as they are now: the operation that shows them has ended, and a scan it
  // gave up waiting for may still be running.
  void Close();

  std::size_t size() const;
  bool empty() const;

  // A copy of every record added so far. Adders wait while it copies, which is paid once per export.
  std::vector<ScanErrorItem> Snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ScanErrorItem> records_;  // guarded by mutex_
  bool closed_ = false;                 // guarded by mutex_
};

using ScanErrorBagPtr = std::shared_ptr<ScanErrorBag>;

}  // namespace zentorra

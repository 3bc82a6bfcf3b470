#pragma once
// One scan, comparison, load, save, export or change of view mode while it runs, and the one list
// that holds them all. Cancel stops those of the list that can stop, the busy flag (IsScanning)
// is set while any of them shows itself busy, and the exit road waits until the list is empty,
// watching the bytes that those writing a file hand to it.
//
// UI thread only. An Operation is made when its run begins and lives in the run's coroutine frame
// (RAII): its end, whichever way the run goes, takes it out of the list, ends its progress reports
// and clears the busy flag when it was the last busy one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/ScanErrorItem.h"
#include "Platform/FileSaving.h"
#include "app/Foundation/LifetimeToken.h"
#include "app/Foundation/ObservableObject.h"

namespace zentorra::app {

enum class OperationKind { Scan, Compare, Load, Save, Export, ViewChange };

// The bytes a save or export has handed to its file so far; its pool task counts them.
using WrittenBytes = platform::WriteCounter;

class OperationList;

class Operation {
 public:
  Operation(OperationList& list, OperationKind kind);
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  OperationKind Kind() const noexcept { return kind_; }

  // Counts the operation in the busy flag from now to its end: the progress bar and Cancel show.
  void ShowBusy();
  bool ShowsBusy() const noexcept { return busy_; }

  // Whether Cancel stops it: scans, comparisons and loads (a load on a file system that no longer
  // answers would otherwise show a Cancel that does nothing).
  bool Cancelable() const noexcept {
    return kind_ == OperationKind::Scan || kind_ == OperationKind::Compare || kind_ == OperationKind::Load;
  }
  // Stopped by Cancel (or at the program's end) when the operation is cancelable.
  std::stop_token Token() const noexcept { return stop_.get_token(); }
  void RequestStop() noexcept { stop_.request_stop(); }

  // Reports that arrive through the event loop check it: those that come after the end are dropped.
  LifetimeToken::Watcher Reports() const noexcept { return reports_.Watch(); }

  // From now on it writes a file (a save, or an export once its file is picked); the pool task
  // counts what it hands to the file in the counter returned.
  std::shared_ptr<WrittenBytes> StartWriting();
  bool WritesFile() const noexcept { return written_ != nullptr; }
  std::uint64_t BytesWritten() const noexcept { return written_ ? written_->load(std::memory_order_relaxed) : 0; }

  // The items its scans could not read (scans and comparisons), with the tree ("Source" or "Dest")
  // and the folder name that the error log's suggested name gives them.
  struct Records {
    ScanErrorBagPtr Bag = std::make_shared<ScanErrorBag>();
    std::string TargetLabel;
    std::string TargetFolderName;
  };
  const std::shared_ptr<const Records>& StartRecords(std::string targetLabel, std::string targetFolderName);
  const std::shared_ptr<const Records>& RecordsOf() const noexcept { return records_; }

 private:
  struct ListState;
  std::shared_ptr<ListState> list_;  // shared: an operation may end after the list's owner
  OperationKind kind_;
  bool busy_ = false;
  std::stop_source stop_;
  LifetimeToken reports_;
  std::shared_ptr<WrittenBytes> written_;
  std::shared_ptr<const Records> records_;

  friend class OperationList;
};

class OperationList {
 public:
  // `busyChanged` hears when the first operation shows itself busy (true) and when the last busy
  // one ends (false).
  explicit OperationList(std::function<void(bool)> busyChanged);
  ~OperationList();
  OperationList(const OperationList&) = delete;
  OperationList& operator=(const OperationList&) = delete;

  bool Empty() const noexcept;
  bool Busy() const noexcept;
  bool HasCancelable() const noexcept;
  // Requests a stop of every cancelable operation, busy or not yet.
  void Cancel() noexcept;
  // The bytes that the operations writing files now have handed to them so far, all together.
  std::uint64_t BytesWritten() const noexcept;
  bool AnyWritesFile() const noexcept;

  // `handler` hears every operation's end, after it has left the list.
  SubscriptionId SubscribeEnded(std::function<void()> handler);
  void UnsubscribeEnded(SubscriptionId id) noexcept;

 private:
  friend class Operation;
  std::shared_ptr<Operation::ListState> state_;
};

}  // namespace zentorra::app

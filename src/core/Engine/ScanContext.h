#pragma once
// The state that the tasks of one tree scan share, and what each thread of it keeps between items.

#include <tbb/enumerable_thread_specific.h>

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/ProgressReporter.h"
#include "Engine/RecentRuleLists.h"
#include "Engine/RuleCaches.h"
#include "Engine/ScanReaders.h"
#include "Helpers/TextFormat.h"
#include "Models/AclRule.h"
#include "Models/ScanErrorItem.h"
#include "Platform/FileSecurity.h"

namespace zentorra::scan_detail {

inline constexpr std::int32_t kReportEvery = 5000;

// What one thread of the scan keeps from item to item, so reading an item allocates nothing that
// does not end up in the tree.
struct WorkerState {
  platform::DaclReadResult Dacl;
  std::vector<AclRule> Rules;
  // The DACL that Rules was normalised from. Files of one folder mostly carry one DACL, and the
  // scan's caches give the same texts for the same DACL every time, so a repeat is not redone.
  platform::Dacl NormalizedDacl;
  bool NormalizedIsDirectory = false;
  bool HasNormalized = false;
  RecentRuleLists Lists;  // lives for the whole scan: files of later folders share these lists too
};

// The working state that every task of one scan shares.
class ScanContext {
 public:
  // `readers` as for ScanReaders: a fixed count, or 0 for as many as the file system rewards.
  ScanContext(std::stop_token token, const ProgressReporter& progress, ScanErrorBag* errors, RuleCaches& caches,
              int readers)
      : token_(std::move(token)), progress_(progress), errors_(errors), caches_(caches),
        readers_(readers, [this] { return static_cast<std::int64_t>(counter_.load(std::memory_order_relaxed)); }) {}

  bool CancellationRequested() const noexcept { return token_.stop_requested(); }
  const std::stop_token& Token() const noexcept { return token_; }
  ScanErrorBag* Errors() const noexcept { return errors_; }
  RuleCaches& Caches() const noexcept { return caches_; }
  ScanReaders& Readers() noexcept { return readers_; }
  WorkerState& Worker() { return workers_.local(); }

  // Every item is counted once; each multiple of 5,000 is reached by exactly one thread, which reports it.
  void CountItem() const {
    const std::int32_t value = counter_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (value % kReportEvery == 0 && progress_) progress_(value);
  }

  void Record(std::string_view itemType, const std::string& path, std::string_view pattern,
              std::string_view systemMessage) const {
    if (!errors_) return;
    errors_->Add(ScanErrorItem{std::string(itemType), path, FormatMessage(pattern, {systemMessage})});
  }

 private:
  std::stop_token token_;
  const ProgressReporter& progress_;
  ScanErrorBag* errors_;
  RuleCaches& caches_;
  mutable std::atomic<std::int32_t> counter_{0};
  tbb::enumerable_thread_specific<WorkerState> workers_;
  ScanReaders readers_;  // last: its threads end before anything they use
};

}  // namespace zentorra::scan_detail

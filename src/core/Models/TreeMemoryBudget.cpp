/*
 * Tallies hand their counts to Add, and the first sum to reach a mebibyte fixes the limit once
 * from the memory still available. Every later sum is compared with that limit. A sum past it
 * raises the flag that ThrowIfExceeded checks, so the other threads stop too, and the failure
 * names the nodes counted so far.
 */
#include "Models/TreeMemoryBudget.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "Models/SnapshotFileError.h"
#include "Platform/AvailableMemory.h"

namespace zentorra {

void TreeMemoryBudget::Add(std::int64_t bytes, std::uint64_t nodes) {
  nodes_.fetch_add(nodes, std::memory_order_relaxed);
  const std::int64_t bytesNow = bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (bytesNow < TreeMemoryTally::kReportBytes) return;
  // std::call_once orders the write of limit_ before every return from it, so reading limit_ on
  // the next line needs no atomic.
  std::call_once(limitRead_, [this, bytesNow] { SetLimit(bytesNow); });
  if (bytesNow > limit_) {
    exceeded_.store(true, std::memory_order_relaxed);
    ThrowExceeded();
  }
}

void TreeMemoryBudget::SetLimit(std::int64_t countedBefore) {
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
  const std::optional<std::uint64_t> room = platform::AvailableMemoryBytes();
  const std::uint64_t before = static_cast<std::uint64_t>(countedBefore);
  // With no figure, or a sum past the int64 range, there is no limit. Otherwise, for example, 8
  // GiB free after 1 MiB counted gives (8 GiB + 1 MiB) / 4 * 3.
  const std::uint64_t atStart = !room || *room > kNoLimit - before ? kNoLimit : *room + before;
  limit_ = static_cast<std::int64_t>(atStart / 4 * 3);
}

void TreeMemoryBudget::ThrowIfExceeded() const {
  if (exceeded_.load(std::memory_order_relaxed)) ThrowExceeded();
}

void TreeMemoryBudget::ThrowExceeded() const {
  std::string nodes = std::to_string(nodes_.load(std::memory_order_relaxed));
  const std::string message = std::string(kTreeOutgrowsMemory) + ": " + nodes + " nodes read so far";
  throw SnapshotFileError(message, OwnWords{"ErrorReasonTreeOutgrowsMemory", std::move(nodes), 0, message.size()});
}

}  // namespace zentorra

#pragma once
// What the tree being read from a snapshot text may take, and what it has taken so far.
//
// A few megabytes of gzip inflate to a billion bytes of "{}," and each of those is a whole node,
// so the text alone cannot say whether its tree fits. The reader counts what it allocates for the
// tree and stops once that passes three quarters of what the process could still take when the
// load began: the quarter left over is the room to free the partial tree and go on.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zentorra {

// The failure's message begins with this text, followed by ": N nodes read so far"; the window
// shows the string table's ErrorReasonTreeOutgrowsMemory in its place.
inline constexpr std::string_view kTreeOutgrowsMemory = "the snapshot needs more memory than is available";

// What a heap block of `bytes` takes from glibc's allocator: an 8-byte header, 16-byte steps, 32
// bytes at least.
constexpr std::int64_t HeapBlockBytes(std::size_t bytes) {
  const std::size_t block = (bytes + 8 + 15) & ~std::size_t{15};
  return static_cast<std::int64_t>(block < 32 ? 32 : block);
}

// The heap bytes behind a string; 0 while it fits its own small buffer.
inline std::int64_t HeapBytes(const std::string& text) {
  const auto data = reinterpret_cast<std::uintptr_t>(text.data());
  const auto self = reinterpret_cast<std::uintptr_t>(&text);
  const bool small = data >= self && data < self + sizeof(std::string);
  return small ? 0 : HeapBlockBytes(text.capacity() + 1);
}

// One per read, shared by every handler that builds its tree (the calling thread's and the runs').
class TreeMemoryBudget {
 public:
  TreeMemoryBudget() = default;
  TreeMemoryBudget(const TreeMemoryBudget&) = delete;
  TreeMemoryBudget& operator=(const TreeMemoryBudget&) = delete;

  // Adds what a handler has counted. Throws SnapshotFileError once the tree has passed its limit.
  void Add(std::int64_t bytes, std::uint64_t nodes);

  // Throws the same failure when the tree has already passed its limit, so that the other threads
  // of the read stop too.
  void ThrowIfExceeded() const;

 private:
  [[noreturn]] void ThrowExceeded() const;
  void SetLimit(std::int64_t countedBefore);

  // The system's figures are read when the tree first reaches a mebibyte, not before: a file
  // read costs 100-200 us in a VM, and most texts read (small snapshots, fuzz inputs) never get
  // that far. What was counted before then is added back, so the limit is that of the start.
  std::once_flag limitRead_;
  std::int64_t limit_ = 0;  // written once, under limitRead_
  std::atomic<std::int64_t> bytes_{0};
  std::atomic<std::uint64_t> nodes_{0};
  std::atomic<bool> exceeded_{false};
};

// What one handler has allocated for the tree since it last reported. The hot path adds to plain
// members; the shared budget hears of them once per mebibyte, so threads seldom share a cache line.
class TreeMemoryTally {
 public:
  static constexpr std::int64_t kReportBytes = 1 << 20;

  explicit TreeMemoryTally(TreeMemoryBudget& budget) noexcept : budget_(budget) {}

  // `bytes` may be negative (a replaced name that was longer).
  void Add(std::int64_t bytes, std::uint64_t nodes = 0) {
    bytes_ += bytes;
    nodes_ += nodes;
    if (bytes_ >= kReportBytes) Report();
  }

  // Hands what was counted to the budget; throws as TreeMemoryBudget::Add does.
  void Report() {
    const std::int64_t bytes = bytes_;
    const std::uint64_t nodes = nodes_;
    bytes_ = 0;
    nodes_ = 0;
    budget_.Add(bytes, nodes);
  }

 private:
  TreeMemoryBudget& budget_;
  std::int64_t bytes_ = 0;
  std::uint64_t nodes_ = 0;
};

}  // namespace zentorra

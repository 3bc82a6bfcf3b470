// Giving freed memory back to the system: freed blocks that live blocks still surround stay with the
// C library (nothing can shrink the heap past the live ones) until they are handed back page by page.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "Platform/Memory.h"

namespace zentorra::platform {
namespace {

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(ReturnFreedMemory, GivesBackFreedBlocksBetweenLiveOnes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed memory by design";
#endif
  constexpr std::size_t kBlocks = 2048;
  constexpr std::size_t kBlockSize = 32 * 1024;  // below the size the C library maps on its own
  std::vector<std::unique_ptr<char[]>> freed(kBlocks);
  std::vector<std::unique_ptr<char[]>> kept(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    freed[i] = std::make_unique<char[]>(kBlockSize);
    std::memset(freed[i].get(), 1, kBlockSize);
    kept[i] = std::make_unique<char[]>(64);
  }
  freed.clear();
  const std::size_t before = ResidentBytes();
  ReturnFreedMemory();
  const std::size_t after = ResidentBytes();
  EXPECT_GT(before, after + kBlocks * kBlockSize / 2) << "resident " << before << " before, " << after << " after";
}

}  // namespace
}  // namespace zentorra::platform

#include "Platform/Linux/ItemLocation.h"

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "Platform/FolderListing.h"
#include "Platform/Linux/FileSecurityTesting.h"

// getxattrat arrived in Linux 6.13; the C library headers of this system predate it. The number
// is the same in the x86-64 table and in the generic one that the newer architectures share.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

namespace zentorra::platform::linux_detail {
namespace {

// The kernel's struct xattr_args (include/uapi/linux/xattr.h), which the headers here lack too.
struct XattrArgs {
  std::uint64_t Value;
  std::uint32_t Size;
  std::uint32_t Flags;
};
static_assert(sizeof(XattrArgs) == 16);

enum class Support : int { Unknown, Present, Absent };
std::atomic<Support> g_getxattrat{Support::Unknown};

}  // namespace

const std::string& ItemLocation::FullPath() const {
  if (fullPath_ != nullptr) return *fullPath_;
  thread_local std::string path;
  AssignJoinedPath(path, *folderPath_, *nameRef_);
  return path;
}

ssize_t GetAttribute(const ItemLocation& item, const char* attribute, void* value, std::size_t size) {
  const Support support = g_getxattrat.load(std::memory_order_relaxed);
  if (support != Support::Absent) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    const long result = syscall(SYS_getxattrat, item.Folder(), item.Name(), 0, attribute, &args, sizeof args);
    if (result >= 0 || errno != ENOSYS) {
      // Written once, not per call: every scan thread reads this flag.
      if (support == Support::Unknown) g_getxattrat.store(Support::Present, std::memory_order_relaxed);
      return static_cast<ssize_t>(result);
    }
    // An older kernel: every later call takes the path at once.
    g_getxattrat.store(Support::Absent, std::memory_order_relaxed);
  }
  return getxattr(item.FullPath().c_str(), attribute, value, size);
}

}  // namespace zentorra::platform::linux_detail

namespace zentorra::platform::testing {

void ReadAttributesByPathForTesting(bool byPath) {
  using linux_detail::Support;
  linux_detail::g_getxattrat.store(byPath ? Support::Absent : Support::Unknown, std::memory_order_relaxed);
}

}  // namespace zentorra::platform::testing

// Linux folder listing: raw getdents64 over one open folder, so that the entry type comes from the
// listing itself (d_type) and a stat is paid only where the file system does not say it, and for
// symbolic links (whose target type decides whether they count as folders). Items are then read
// relative to the open folder (fstatat), never by their full path.

#include "Platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "Platform/Linux/FileHandle.h"
#include "Platform/Linux/StatConversion.h"
#include "Platform/Linux/SystemError.h"

namespace zentorra::platform {
namespace {

using linux_detail::ErrorFromErrno;
using linux_detail::SystemMessage;

constexpr std::size_t kListingBufferSize = 65536;

// struct linux_dirent64: u64 d_ino, s64 d_off, u16 d_reclen, u8 d_type, char d_name[].
constexpr std::size_t kRecordLengthOffset = 16;
constexpr std::size_t kTypeOffset = 18;
constexpr std::size_t kNameOffset = 19;

// The link's target text; `error` is set when it cannot be read (the link vanished or was replaced).
std::string ReadLinkTarget(int folder, const char* name, std::string& error) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlinkat(folder, name, target.data(), target.size());
    if (length < 0) {
      error = SystemMessage(errno);
      return {};
    }
    // A result that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

void AddEntry(std::vector<FolderEntry>& entries, int folder, const char* name, std::size_t nameLength,
              unsigned char type) {
  FolderEntry& entry = entries.emplace_back();
  entry.Name.assign(name, nameLength);

  if (type == DT_UNKNOWN) {
    struct stat info{};
    // An entry that vanished since the listing stays a plain file; reading it later reports that.
    if (fstatat(folder, entry.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type == DT_DIR) {
    entry.IsDirectory = true;
  } else if (type == DT_LNK) {
    entry.IsLink = true;
    entry.LinkTarget = ReadLinkTarget(folder, entry.Name.c_str(), entry.LinkTargetError);
    struct stat target{};
    // Following the link: a dangling or unreachable target leaves it a file.
    entry.IsDirectory = fstatat(folder, entry.Name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
}

// One listing buffer per thread, kept for the thread's life: a scan lists thousands of folders.
unsigned char* ListingBuffer() {
  // 8-byte alignment for the records' 64-bit fields.
  thread_local const auto buffer =
      std::make_unique_for_overwrite<std::uint64_t[]>(kListingBufferSize / sizeof(std::uint64_t));
  return reinterpret_cast<unsigned char*>(buffer.get());
}

}  // namespace

void AssignJoinedPath(std::string& path, std::string_view folderPath, std::string_view name) {
  const bool needsSeparator = folderPath.empty() || folderPath.back() != '/';
  path.reserve(folderPath.size() + 1 + name.size());
  path.assign(folderPath);
  if (needsSeparator) path.push_back('/');
  path.append(name);
}

std::string JoinPath(std::string_view folderPath, std::string_view name) {
  std::string path;
  AssignJoinedPath(path, folderPath, name);
  return path;
}

struct OpenFolder::Handle {
  linux_detail::FileHandle File;
};

OpenFolder::OpenFolder() noexcept = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;
OpenFolder::~OpenFolder() = default;

int OpenFolder::NativeHandle() const noexcept { return handle_ ? handle_->File.Get() : -1; }

SystemResult<OpenFolder> OpenFolder::Open(std::string fullPath) {
  SystemResult<OpenFolder> result;
  int fd;
  do {
    fd = open(fullPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  const int error = errno;
  linux_detail::FileHandle file(fd);  // closes the folder again should anything below throw
  result.Value.path_ = std::move(fullPath);
  if (file.IsOpen()) {
    result.Value.handle_ = std::make_unique<Handle>(Handle{std::move(file)});
  } else if (error != EACCES) {
    result.Error = ErrorFromErrno(error);  // a folder the account may not list is simply empty
  }
  return result;
}

SystemResult<std::vector<FolderEntry>> OpenFolder::List() const {
  SystemResult<std::vector<FolderEntry>> listing;
  const int fd = NativeHandle();
  if (fd < 0) return listing;
  unsigned char* const bytes = ListingBuffer();
  bool firstCall = true;
  for (;;) {
    const long read = syscall(SYS_getdents64, fd, bytes, kListingBufferSize);
    if (read < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      // Some network file systems refuse only when the listing starts; that is still a folder
      // the account may not list.
      if (!(error == EACCES && firstCall)) listing.Error = ErrorFromErrno(error);
      return listing;
    }
    firstCall = false;
    if (read == 0) return listing;

    const auto end = static_cast<std::size_t>(read);
    // Room for this buffer's records at once: most folders fit one buffer, and growing the list
    // entry by entry would move every entry several times.
    std::size_t records = 0;
    for (std::size_t at = 0; at + kNameOffset <= end; ++records) {
      std::uint16_t length;
      std::memcpy(&length, bytes + at + kRecordLengthOffset, sizeof length);
      if (length == 0) break;
      at += length;
    }
    listing.Value.reserve(listing.Value.size() + records);
    std::size_t offset = 0;
    while (offset + kNameOffset <= end) {
      std::uint16_t recordLength;
      std::memcpy(&recordLength, bytes + offset + kRecordLengthOffset, sizeof recordLength);
      if (recordLength <= kNameOffset || recordLength > end - offset) {
        listing.Error = ErrorFromErrno(EIO);  // the kernel never does this; stop rather than misread
        return listing;
      }
      const unsigned char type = bytes[offset + kTypeOffset];
      const char* name = reinterpret_cast<const char*>(bytes + offset + kNameOffset);
      const std::size_t nameLength = strnlen(name, recordLength - kNameOffset);
      const bool isDotEntry = (nameLength == 1 && name[0] == '.') ||
                              (nameLength == 2 && name[0] == '.' && name[1] == '.');
      if (!isDotEntry && nameLength > 0) AddEntry(listing.Value, fd, name, nameLength, type);
      offset += recordLength;
    }
  }
}

SystemResult<std::vector<FolderEntry>> ListFolder(const std::string& fullPath) {
  SystemResult<OpenFolder> folder = OpenFolder::Open(fullPath);
  if (!folder.Ok()) return {{}, std::move(folder.Error)};
  return folder.Value.List();
}

SystemResult<ItemStatus> ReadItemStatus(const OpenFolder& folder, const std::string& name) {
  SystemResult<ItemStatus> result;
  struct stat info{};
  if (fstatat(folder.NativeHandle(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    result.Error = ErrorFromErrno(errno);
  } else {
    result.Value = linux_detail::ToItemStatus(info);
  }
  return result;
}

}  // namespace zentorra::platform

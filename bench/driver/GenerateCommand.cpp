// gen DIR --items N [--depth D] [--acl-variety K] [--seed S]: makes a realistic tree to scan.
//
// The shape mixes many small folders with a few very wide ones; file lengths are set with
// ftruncate, so a tree of millions of items takes little disk. Some files and folders get POSIX
// ACLs of their own, and some a Samba-style NT security descriptor (`security.NTACL`, versions 1
// and 4), drawn from K variants so that rule lists repeat as they do on real shares.

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchCommand.h"

namespace zentorra::bench {
namespace {

// Shared by the registration and by every usage error, so both always show the same text.
constexpr const char* kUsage = "DIR --items N [--depth D] [--acl-variety K] [--seed S]";

// A little more than FileCount() averages (about 56).
constexpr std::int64_t kItemsPerFolder = 60;

// ---- NT security descriptors, byte by byte (little-endian; the SID authority is big-endian) ----

struct SidValue {
  // The last byte of the six-byte authority; Sid writes five zero bytes before it, which makes the
  // field big-endian.
  std::uint8_t Authority;
  // Each one is written as a little-endian 32-bit value, and their count goes into the SID's
  // second byte.
  std::vector<std::uint32_t> SubAuthorities;
};

constexpr std::uint32_t kDomain[] = {21, 1004336348, 1177238915, 682003330};

// A SID with five sub-authorities: the four fixed kDomain values, then `rid`, so only the last one
// varies between calls.
SidValue DomainSid(std::uint32_t rid) {
  return SidValue{5, {kDomain[0], kDomain[1], kDomain[2], kDomain[3], rid}};
}

// A growing byte buffer written in little-endian order. The Patch methods overwrite bytes already
// written, so offsets and sizes can be filled in once they are known; `at` must leave room for the
// bytes written, since vector indexing is unchecked.
class Bytes {
 public:
  void U8(std::uint8_t v) { data_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Zeros(std::size_t count) { data_.insert(data_.end(), count, 0); }
  // Writes revision 1, the sub-authority count, the six-byte authority and then the
  // sub-authorities, which is exactly SidSize bytes.
  void Sid(const SidValue& sid) {
    U8(1);
    U8(static_cast<std::uint8_t>(sid.SubAuthorities.size()));
    Zeros(5);
    U8(sid.Authority);
    for (std::uint32_t sub : sid.SubAuthorities) U32(sub);
  }
  void PatchU16(std::size_t at, std::uint16_t v) {
    data_[at] = static_cast<std::uint8_t>(v);
    data_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void PatchU32(std::size_t at, std::uint32_t v) {
    PatchU16(at, static_cast<std::uint16_t>(v));
    PatchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::size_t Size() const { return data_.size(); }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

struct AceValue {
  std::uint8_t Type;  // 0 allow, 1 deny
  // Written as the ACE's flag byte; NtAclBlob passes the inherit bits for folders and zero for
  // files.
  std::uint8_t Flags;
  std::uint32_t Mask;
  SidValue Trustee;
};

// For example SidValue{5, {32, 544}} takes 16 bytes and a DomainSid takes 28.
std::size_t SidSize(const SidValue& sid) { return 8 + 4 * sid.SubAuthorities.size(); }

// A self-relative descriptor with owner, group and DACL, whose offsets count from byte 0 of `out`.
void AppendDescriptor(Bytes& out, const SidValue& owner, const SidValue& group, const std::vector<AceValue>& aces) {
  out.U8(1);
  out.U8(0);
  out.U16(0x8004);  // self-relative, DACL present
  // Four 32-bit slots follow: owner, group, SACL and DACL. Each slot that is used is set to the
  // current size just before its part is written; the SACL slot stays zero.
  const std::size_t offsets = out.Size();
  out.Zeros(16);
  out.PatchU32(offsets, static_cast<std::uint32_t>(out.Size()));
  out.Sid(owner);
  out.PatchU32(offsets + 4, static_cast<std::uint32_t>(out.Size()));
  out.Sid(group);
  out.PatchU32(offsets + 12, static_cast<std::uint32_t>(out.Size()));
  const std::size_t acl = out.Size();
  out.U16(2);
  out.U16(0);  // size, patched below
  // The 32-bit write fills the 16-bit ACE count and the two reserved bytes after it, as long as
  // there are fewer than 65,536 ACEs.
  out.U32(static_cast<std::uint32_t>(aces.size()));
  for (const AceValue& ace : aces) {
    out.U8(ace.Type);
    out.U8(ace.Flags);
    // The ACE size is 4 header bytes, 4 mask bytes and the SID; for a domain trustee that is 8 +
    // 28 = 36.
    out.U16(static_cast<std::uint16_t>(8 + SidSize(ace.Trustee)));
    out.U32(ace.Mask);
    out.Sid(ace.Trustee);
  }
  // The ACL size counts its own 8-byte header and every ACE. With the four base ACEs it is 8 + 24
  // + 20 + 36 + 20 = 108.
  out.PatchU16(acl + 2, static_cast<std::uint16_t>(out.Size() - acl));
}

// The variant sets the domain ACE's rid and the owner, and adds optional ACEs. When variant % 3 ==
// 1 a deny ACE goes first, and when variant % 4 == 2 an ACE goes last. Variant 10 gets both, for
// six ACEs; variant 0 gets neither.
std::vector<std::uint8_t> NtAclBlob(int variant, bool isFolder, bool version4) {
  const std::uint8_t inherit = isFolder ? 0x03 : 0x00;  // object and container inherit
  std::vector<AceValue> aces = {
      {0, inherit, 0x001F01FF, SidValue{5, {32, 544}}},  // BUILTIN\Administrators
      {0, inherit, 0x001F01FF, SidValue{5, {18}}},       // SYSTEM
      {0, inherit, 0x001301BF, DomainSid(1100 + static_cast<std::uint32_t>(variant))},
      {0, inherit, 0x001200A9, SidValue{5, {11}}},  // Authenticated Users
  };
  if (variant % 3 == 1) aces.insert(aces.begin(), AceValue{1, 0, 0x00000116, DomainSid(1200)});
  if (variant % 4 == 2) aces.push_back(AceValue{0, 0x10, 0x001200A9, SidValue{1, {0}}});  // Everyone, inherited

  Bytes out;
  if (version4) {
    out.U16(4);
    out.U16(4);
    out.U32(0x00020000);
    out.U32(0x00020004);
    out.U16(0);  // no hash
    out.Zeros(64);
    for (char c : std::string_view("posix_acl")) out.U8(static_cast<std::uint8_t>(c));
    // The NUL-terminated name is then padded with zero bytes until the blob length is a multiple
    // of four.
    out.U8(0);
    while (out.Size() % 4 != 0) out.U8(0);
    out.Zeros(8);   // time
    out.Zeros(64);  // sys_acl_hash
  } else {
    out.U16(1);
    out.U16(1);
    out.U32(0x00020000);
  }
  // The owner changes with the variant and the group stays fixed, so owners repeat only among
  // items that share a variant.
  AppendDescriptor(out, DomainSid(1000 + static_cast<std::uint32_t>(variant)), DomainSid(513), aces);
  return out.Data();
}

// ---- POSIX ACLs ----

class PosixAcl {
 public:
  // Owns the acl_t parsed from text; acl_from_text returns null when the text does not parse, and
  // that becomes a BenchError.
  explicit PosixAcl(const std::string& text) : acl_(acl_from_text(text.c_str())) {
    if (acl_ == nullptr) throw BenchError("bad ACL text " + text);
  }
  ~PosixAcl() { acl_free(acl_); }
  // Copying is deleted so that acl_free runs exactly once for each parsed ACL.
  PosixAcl(const PosixAcl&) = delete;
  PosixAcl& operator=(const PosixAcl&) = delete;
  acl_t Get() const { return acl_; }

 private:
  acl_t acl_;
};

// `count` variants of each of the four kinds, with index k shared across them, so one random index
// picks a matching ACL and blob.
struct AclVariants {
  std::vector<std::unique_ptr<PosixAcl>> FileAcls;
  std::vector<std::unique_ptr<PosixAcl>> FolderAcls;
  std::vector<std::vector<std::uint8_t>> FileBlobs;
  std::vector<std::vector<std::uint8_t>> FolderBlobs;

  explicit AclVariants(int count) {
    for (int k = 0; k < count; ++k) {
      const std::string user = std::to_string(2000 + k);
      const std::string group = std::to_string(3000 + k);
      // Even k gives a named-group file ACL and odd k a named-user one. Each text has a mask
      // entry, which POSIX ACLs require once named entries are present.
      FileAcls.push_back(std::make_unique<PosixAcl>(
          k % 2 ? "u::rw-,u:" + user + ":r--,g::r--,m::rw-,o::---"
                : "u::rw-,g::r--,g:" + group + ":rw-,m::rw-,o::r--"));
      FolderAcls.push_back(
          std::make_unique<PosixAcl>("u::rwx,g::r-x,g:" + group + ":rwx,u:" + user + ":r-x,m::rwx,o::r-x"));
      // Files get version 4 for even k and folders for odd k, so with two or more variants both
      // versions appear on files and on folders.
      FileBlobs.push_back(NtAclBlob(k, false, k % 2 == 0));
      FolderBlobs.push_back(NtAclBlob(k, true, k % 2 == 1));
    }
  }
};

// ---- The tree ----

struct Counts {
  // PosixAcls and NtAcls count items, not calls; a folder given both an access and a default ACL
  // counts once.
  std::int64_t Files = 0, Folders = 0, PosixAcls = 0, NtAcls = 0;
  std::int64_t Items() const { return Files + Folders; }
};

class Generator {
 public:
  Generator(std::int64_t items, int depth, int variety, std::uint64_t seed)
      : target_(items), depth_(depth), variants_(variety), random_(seed) {}

  // Each pass takes one folder, may create subfolders in it, fills it with files, and then
  // decorates it. The loop ends as soon as files plus folders reach the target, which can stop it
  // in the middle of a folder.
  Counts Run(const std::string& root) {
    struct Pending {
      std::string Path;
      int Depth;
    };
    // `queue` holds the folders not yet filled, and `folders` holds every folder including the
    // root, which the widening passes draw from.
    std::deque<Pending> queue{{root, 0}};
    std::vector<Pending> folders{{root, 0}};
    while (counts_.Items() < target_) {
      // When the depth limit has closed every branch, widen folders already made.
      const bool widenOnly = queue.empty();
      // Taking queued folders in random order mixes shallow and deep branches.
      Pending current;
      if (widenOnly) {
        current = folders[Pick(folders.size())];
      } else {
        // Swapping a random element to the front and popping it removes that element in constant
        // time, at the cost of reordering the rest of the queue.
        std::swap(queue[Pick(queue.size())], queue.front());
        current = std::move(queue.front());
        queue.pop_front();
      }

      // The directory descriptor lets mkdirat and openat resolve the bare names against this
      // folder.
      const int dir = ::open(current.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) Fail("open", current.Path);
      // Once the folders already queued can take the rest of the items, no more are made: otherwise
      // the last level would be a crowd of empty folders.
      const std::int64_t remaining = target_ - counts_.Items();
      // For example, 10 queued folders times 60 is 600, which covers 500 remaining items, so no
      // new subfolders are made.
      const bool enoughFolders = static_cast<std::int64_t>(queue.size()) * kItemsPerFolder >= remaining;
      // The root is taken while the queue is empty, so enoughFolders is false there, and it always
      // gets at least four subfolders unless the target is reached first.
      const int subfolders =
          widenOnly || enoughFolders || current.Depth >= depth_ ? 0 : SubfolderCount(current.Depth == 0);
      for (int i = 0; i < subfolders && counts_.Items() < target_; ++i) {
        const std::string name = FolderName();
        const std::string path = current.Path + "/" + name;
        if (::mkdirat(dir, name.c_str(), Chance(0.1) ? 0750 : 0755) != 0) Fail("mkdir", path);
        ++counts_.Folders;
        queue.push_back({path, current.Depth + 1});
        folders.push_back({path, current.Depth + 1});
      }
      const int files = FileCount();
      for (int i = 0; i < files && counts_.Items() < target_; ++i) MakeFile(dir, current.Path);
      ::close(dir);
      // Set only now, after the folder's own entries exist, so nothing inherits it.
      if (current.Depth > 0 && !widenOnly) DecorateFolder(current.Path);
    }
    return counts_;
  }

 private:
  // Reads errno when it throws, so nothing may change errno between the failing call and Fail;
  // MakeFile restores errno after close for this reason.
  [[noreturn]] static void Fail(const char* what, const std::string& path) {
    throw BenchError(std::string(what) + " " + path + ": " + std::strerror(errno));
  }

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Needs count >= 1. Run only calls it on a non-empty queue or on `folders`, which always holds
  // the root.
  int Pick(std::size_t count) { return Uniform(0, static_cast<int>(count) - 1); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // 25% of folders get none, 20% get one, 35% get two to four and 20% get five to twelve.
  int SubfolderCount(bool isRoot) {
    const double r = std::uniform_real_distribution<double>(0, 1)(random_);
    int count = r < 0.25 ? 0 : r < 0.45 ? 1 : r < 0.8 ? Uniform(2, 4) : Uniform(5, 12);
    return isRoot ? std::max(count, 4) : count;
  }

  // The 2% tail of 301 to 3000 files makes the few very wide folders.
  int FileCount() {
    const double r = std::uniform_real_distribution<double>(0, 1)(random_);
    return r < 0.6 ? Uniform(0, 8) : r < 0.9 ? Uniform(9, 40) : r < 0.98 ? Uniform(41, 300) : Uniform(301, 3000);
  }

  std::string FolderName() {
    static const char* const stems[] = {"Projects", "archive", "2023", "Shared", "src", "Images", "tmp",
                                        "Clients",  "Q4",      "old",  "Backup", "Données", "資料"};
    // serial_ is shared with file names, so every name in the tree is distinct, which the O_EXCL
    // creates rely on.
    return Prefix() + stems[Pick(std::size(stems))] + "_" + std::to_string(++serial_);
  }

  std::string FileName() {
    static const char* const stems[] = {"report", "invoice", "photo",  "notes", "data",   "backup", "Budget",
                                        "README", "draft",   "résumé", "報告書", "Ωmega",  "log"};
    static const char* const extensions[] = {".txt", ".docx", ".pdf", ".jpg", ".xlsx", ".csv", ".log", ".json", ""};
    std::string name = Prefix() + stems[Pick(std::size(stems))] + "_" + std::to_string(++serial_) +
                       extensions[Pick(std::size(extensions))];
    if (Chance(0.0005)) name += "\xff";  // a name that is not valid UTF-8, as Linux allows
    return name;
  }

  std::string Prefix() { return Chance(0.02) ? "." : ""; }

  void MakeFile(int dir, const std::string& folder) {
    const std::string name = FileName();
    // About 10% of files get 0600, 9% get 0664 and the rest 0644, before the umask is applied.
    const mode_t mode = Chance(0.1) ? 0600 : Chance(0.1) ? 0664 : 0644;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) Fail("create", folder + "/" + name);
    // Lengths from a few bytes to gigabytes; the file stays sparse.
    const double length = std::exp(std::normal_distribution<double>(8.0, 2.5)(random_));
    const auto size = static_cast<off_t>(std::min(length, 4.0e9));
    bool ok = ::ftruncate(fd, size) == 0;
    // The same variant index serves both the POSIX ACL and the NT blob of this file.
    const int variant = Uniform(0, static_cast<int>(variants_.FileAcls.size()) - 1);
    if (ok && Chance(0.04)) {
      ok = acl_set_fd(fd, variants_.FileAcls[variant]->Get()) == 0;
      ++counts_.PosixAcls;
    }
    if (ok && Chance(0.01)) {
      const auto& blob = variants_.FileBlobs[variant];
      ok = ::fsetxattr(fd, "security.NTACL", blob.data(), blob.size(), 0) == 0;
      ++counts_.NtAcls;
    }
    // close can overwrite errno, so it is saved and restored to let Fail report the call that
    // actually failed.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!ok) Fail("set up", folder + "/" + name);
    ++counts_.Files;
  }

  // 10% of folders get the same ACL as both their access and default ACL, and 3% get an NT blob;
  // both are set through the path.
  void DecorateFolder(const std::string& path) {
    const int variant = Uniform(0, static_cast<int>(variants_.FolderAcls.size()) - 1);
    if (Chance(0.1)) {
      const acl_t acl = variants_.FolderAcls[variant]->Get();
      if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) != 0 ||
          acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, acl) != 0)
        Fail("setfacl", path);
      ++counts_.PosixAcls;
    }
    if (Chance(0.03)) {
      const auto& blob = variants_.FolderBlobs[variant];
      if (::setxattr(path.c_str(), "security.NTACL", blob.data(), blob.size(), 0) != 0) Fail("setxattr", path);
      ++counts_.NtAcls;
    }
  }

  std::int64_t target_;
  int depth_;
  AclVariants variants_;
  std::mt19937_64 random_;
  std::uint64_t serial_ = 0;
  Counts counts_;
};

int RunGenerate(const std::vector<std::string>& raw) {
  const Arguments args(raw, {"items", "depth", "acl-variety", "seed"});
  args.ExpectPositional(1, std::string("gen ") + kUsage);
  if (!args.Has("items")) throw BenchError("usage: gen " + std::string(kUsage));
  // The Has check above is needed because the fallback 0 is below the minimum and is never
  // range-checked.
  const std::int64_t items = args.Number("items", 0, 1, 2'000'000'000);
  const auto depth = static_cast<int>(args.Number("depth", 12, 1, 4000));
  const auto variety = static_cast<int>(args.Number("acl-variety", 8, 1, 10000));
  const auto seed = static_cast<std::uint64_t>(args.Number("seed", 1, 0, INT64_MAX));

  const std::filesystem::path root = args.Positional()[0];
  std::error_code error;
  // The error_code overloads do not throw. Refusing a non-empty root means the generated names
  // never collide with files that were already there.
  if (std::filesystem::exists(root, error) && !std::filesystem::is_empty(root, error))
    throw BenchError(root.string() + " exists and is not empty");
  std::filesystem::create_directories(root, error);
  if (error) throw BenchError(root.string() + ": " + error.message());

  const double start = NowSeconds();
  Generator generator(items, depth, variety, seed);
  const Counts counts = generator.Run(root.string());
  const double seconds = NowSeconds() - start;
  std::printf("generated %s items (%s files, %s folders) in %s: %.1f s\n", Grouped(counts.Items()).c_str(),
              Grouped(counts.Files).c_str(), Grouped(counts.Folders).c_str(), root.c_str(), seconds);
  std::printf("own POSIX ACLs on %s items, NT descriptors on %s items\n", Grouped(counts.PosixAcls).c_str(),
              Grouped(counts.NtAcls).c_str());
  return 0;
}

const CommandRegistration registration(Command{
    "gen", kUsage, "make a realistic tree of about N files and folders, with POSIX ACLs and NT descriptors",
    RunGenerate});

}  // namespace
}  // namespace zentorra::bench

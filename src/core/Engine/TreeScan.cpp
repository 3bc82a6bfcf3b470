#include "Engine/TreeScan.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/AclRules.h"
#include "Engine/OperationCanceled.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/TextFormat.h"
#include "Platform/FolderListing.h"
#include "Resources/AppStrings.h"

namespace zentorra {
namespace {

constexpr std::int32_t kReportEvery = 5000;

using NodeList = std::vector<std::unique_ptr<AclNode>>;

// Trailing separators name the same folder; "/" itself stays "/".
std::string TrimTrailingSeparators(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

std::string LastComponent(const std::string& trimmedPath) {
  if (trimmedPath == "/") return trimmedPath;
  const std::size_t slash = trimmedPath.rfind('/');
  return slash == std::string::npos ? trimmedPath : trimmedPath.substr(slash + 1);
}

std::string ChildRelativePath(const std::string& parentRelativePath, std::string_view name) {
  if (parentRelativePath == ".") return std::string(name);
  std::string path;
  path.reserve(parentRelativePath.size() + 1 + name.size());
  path.append(parentRelativePath).push_back('\\');
  path.append(name);
  return path;
}

// The working state that the scan thread and the file workers share.
class ScanContext {
 public:
  ScanContext(std::stop_token token, const ProgressReporter& progress, ScanErrorBag* errors)
      : token_(std::move(token)), progress_(progress), errors_(errors) {}

  const std::stop_token& Token() const noexcept { return token_; }
  ScanErrorBag* Errors() const noexcept { return errors_; }

  // Every item is counted once; each multiple of 5,000 is reached by exactly one thread, which reports it.
  void CountItem() const {
    const std::int32_t value = counter_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (value % kReportEvery == 0 && progress_) progress_(value);
  }

  void Record(std::string_view itemType, const std::string& path, std::string_view pattern,
              std::string_view systemMessage) const {
    if (!errors_) return;
    errors_->push_back(ScanErrorItem{std::string(itemType), path, FormatMessage(pattern, {systemMessage})});
  }

 private:
  std::stop_token token_;
  const ProgressReporter& progress_;
  ScanErrorBag* errors_;
  mutable std::atomic<std::int32_t> counter_{0};
};

struct PendingFolder {
  std::string FullPath;
  AclNode* Node;
};

// Makes the subfolder nodes of one folder, in listing order, and queues those that are entered.
void AddSubfolders(const ScanContext& scan, AclNode& folder, std::vector<platform::FolderEntry>& entries,
                   std::deque<PendingFolder>& queue) {
  // Subfolders and files together, once: growing by doubling would leave slack in every folder.
  folder.Children.reserve(entries.size());
  for (platform::FolderEntry& entry : entries) {
    if (!entry.IsDirectory) continue;
    ThrowIfCancellationRequested(scan.Token());
    scan.CountItem();
    try {
      auto child = std::make_unique<AclNode>();
      child->RelativePath = ChildRelativePath(folder.RelativePath, entry.Name);
      child->Name = entry.Name;
      child->IsDirectory = true;
      child->Rules = GetNormalizedAclRules(entry.FullPath, true, scan.Errors());
      AclNode* node = child.get();
      folder.Children.push_back(std::move(child));
      if (!entry.IsLink) {
        queue.push_back(PendingFolder{entry.FullPath, node});
      } else if (!entry.LinkTargetError.empty()) {
        // A link to a folder stays a leaf either way (entering it could leave the tree or loop
        // forever); one whose target cannot be read is also a failure of that subfolder.
        scan.Record(AppStrings::ItemTypeFolder(), entry.FullPath, AppStrings::ErrorFolderProcess(),
                    entry.LinkTargetError);
      }
    } catch (const OperationCanceled&) {
      throw;
    } catch (const std::exception& e) {
      scan.Record(AppStrings::ItemTypeFolder(), entry.FullPath, AppStrings::ErrorFolderProcess(), e.what());
    }
  }
}

// True when two lists hold the very same texts (interned handles compare by text, exactly).
bool SameTexts(const std::vector<AclRule>& a, const std::vector<AclRule>& b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AclRule& x, const AclRule& y) {
    return x.Identity == y.Identity && x.Rights == y.Rights && x.Sid == y.Sid && x.RawRights == y.RawRights;
  });
}

// The rule lists a worker made last. Files of one folder often carry one of a few lists (the same
// owner with a few modes); sharing an identical list saves a vector per file and loses nothing.
class RecentLists {
 public:
  // `rules` itself, or an earlier list with the very same texts.
  RuleList Share(RuleList rules) {
    for (std::size_t i = 0; i < kSize; ++i) {
      if (lists_[i] != nullptr && SameTexts(*lists_[i], *rules)) {
        std::rotate(lists_.begin(), lists_.begin() + static_cast<std::ptrdiff_t>(i),
                    lists_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return lists_[0];
      }
    }
    std::rotate(lists_.begin(), lists_.end() - 1, lists_.end());
    lists_[0] = rules;
    return rules;
  }

 private:
  static constexpr std::size_t kSize = 8;
  std::array<RuleList, kSize> lists_;
};

// Reads one file into a node; nothing when the file has to be dropped.
std::unique_ptr<AclNode> ReadFile(const ScanContext& scan, const AclNode& folder, platform::FolderEntry& entry,
                                  RecentLists& recentLists) {
  try {
    scan.CountItem();
    auto file = std::make_unique<AclNode>();
    file->RelativePath = ChildRelativePath(folder.RelativePath, entry.Name);
    file->Name = std::move(entry.Name);
    file->FileCount = 1;
    const platform::FileLengthResult length = platform::ReadFileLength(entry.FullPath);
    if (length.Ok()) {
      file->Size = length.Length;
    } else {
      scan.Record(AppStrings::ItemTypeFile(), entry.FullPath, AppStrings::ErrorFileSize(), length.Error);
    }
    RuleList rules = GetNormalizedAclRules(entry.FullPath, false, scan.Errors());
    // Most files carry exactly their folder's rules; one shared list saves a vector per file.
    file->Rules = AreRulesEqual(rules, folder.Rules) ? folder.Rules : recentLists.Share(std::move(rules));
    return file;
  } catch (const OperationCanceled&) {
    throw;
  } catch (const std::exception& e) {
    scan.Record(AppStrings::ItemTypeFile(), entry.FullPath, AppStrings::ErrorFileProcess(), e.what());
    return nullptr;
  }
}

// What one worker of the file loop gathers. It lives for the whole scan, so recent lists are
// shared with files of later folders as well.
struct WorkerOutput {
  NodeList Files;  // the current folder's files that this worker read
  RecentLists Lists;
};
using WorkerOutputs = tbb::enumerable_thread_specific<WorkerOutput>;

// Reads the files of one folder in parallel and appends them to the folder's children. Each worker
// gathers its nodes in a list of its own; the lists are appended once each, after the loop. The
// loop stops starting files once cancellation is requested; files already started finish, then the
// cancellation is thrown. On any failure no file of the folder is kept.
void AddFiles(const ScanContext& scan, tbb::task_arena& arena, WorkerOutputs& outputs, AclNode& folder,
              std::vector<platform::FolderEntry>& entries) {
  std::vector<platform::FolderEntry*> files;
  for (platform::FolderEntry& entry : entries)
    if (!entry.IsDirectory) files.push_back(&entry);
  if (files.empty()) return;

  struct DropUnclaimed {
    WorkerOutputs& Outputs;
    ~DropUnclaimed() {
      for (WorkerOutput& output : Outputs) output.Files.clear();
    }
  } dropUnclaimed{outputs};

  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        WorkerOutput& own = outputs.local();
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          if (scan.Token().stop_requested()) return;
                          if (auto node = ReadFile(scan, folder, *files[i], own.Lists))
                            own.Files.push_back(std::move(node));
                        }
                      });
  });
  ThrowIfCancellationRequested(scan.Token());

  std::size_t total = folder.Children.size();
  for (const WorkerOutput& output : outputs) total += output.Files.size();
  folder.Children.reserve(total);  // the moves below cannot fail once this succeeded
  for (WorkerOutput& output : outputs)
    for (auto& node : output.Files) folder.Children.push_back(std::move(node));
}

// Twice the processors available to the process: oneTBB counts the CPU affinity mask, where
// std::thread::hardware_concurrency() counts every processor of the machine.
int DefaultWorkerCount() { return 2 * std::max(1, tbb::info::default_concurrency()); }

// Names ignoring case, then their bytes: a case-sensitive folder can hold twins such as F8 and f8,
// or two invalid UTF-8 names that both read as the same replacement character, and without the
// second key their order would change from one scan to the next.
int CompareChildNames(std::string_view x, std::string_view y) noexcept {
  const int ignoringCase = CompareOrdinalIgnoreCase(x, y);
  if (ignoringCase != 0) return ignoringCase;
  const int bytes = x.compare(y);  // char_traits<char> compares as unsigned bytes
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

bool ChildOrderLess(const std::unique_ptr<AclNode>& x, const std::unique_ptr<AclNode>& y) noexcept {
  if (x->IsDirectory != y->IsDirectory) return x->IsDirectory;
  return CompareChildNames(x->Name, y->Name) < 0;
}

}  // namespace

AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token,
                             const ProgressReporter& progress, ScanErrorBag* errors, int maxWorkers) {
  const ScanContext scan(std::move(token), progress, errors);
  const std::string rootFolder = TrimTrailingSeparators(rootPath);

  auto root = std::make_shared<AclNode>();
  root->Name = LastComponent(rootFolder);
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = GetNormalizedAclRules(rootFolder, true, errors);

  const int workers = maxWorkers > 0 ? maxWorkers : DefaultWorkerCount();
  // File reads block on the disk or the network, so the loop may use more threads than processors;
  // oneTBB's pool stays at the processor count unless it is allowed more for the scan's duration.
  // Each scan holds its own allowance: one raised by another scan running at the same time (source
  // and destination) ends with that scan.
  std::optional<tbb::global_control> poolLimit;
  if (workers > tbb::info::default_concurrency())
    poolLimit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(workers));
  tbb::task_arena arena(workers);
  WorkerOutputs workerOutputs;

  std::deque<PendingFolder> queue;
  queue.push_back(PendingFolder{rootFolder, root.get()});
  while (!queue.empty()) {
    const PendingFolder current = std::move(queue.front());
    queue.pop_front();
    ThrowIfCancellationRequested(scan.Token());
    AclNode& folder = *current.Node;

    // One listing serves both steps; a failed listing keeps the entries read before the failure.
    platform::FolderListing listing;
    try {
      listing = platform::ListFolder(current.FullPath);
    } catch (const std::exception& e) {
      listing.Entries.clear();
      listing.Error = e.what();
      if (listing.Error.empty()) listing.Error = "listing failed";
    }

    AddSubfolders(scan, folder, listing.Entries, queue);
    if (!listing.Ok()) {
      scan.Record(AppStrings::ItemTypeFolder(), current.FullPath, AppStrings::ErrorFolderEnum(), listing.Error);
      scan.Record(AppStrings::ItemTypeFolder(), current.FullPath, AppStrings::ErrorFileEnum(), listing.Error);
      continue;
    }

    try {
      AddFiles(scan, arena, workerOutputs, folder, listing.Entries);
    } catch (const OperationCanceled&) {
      throw;
    } catch (const std::exception& e) {
      scan.Record(AppStrings::ItemTypeFolder(), current.FullPath, AppStrings::ErrorFileEnum(), e.what());
    }
  }

  CalculateTotals(*root, scan.Token());
  return root;
}

void CalculateTotals(AclNode& node, std::stop_token token) {
  ThrowIfCancellationRequested(token);
  if (!node.IsDirectory) return;

  // Children before their parent, with an explicit stack: the deepest trees a file system allows
  // would overflow the call stack.
  struct Frame {
    AclNode* Folder;
    std::size_t NextChild;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&node, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.NextChild < top.Folder->Children.size()) {
      AclNode& child = *top.Folder->Children[top.NextChild++];
      ThrowIfCancellationRequested(token);
      if (child.IsDirectory) stack.push_back(Frame{&child, 0});  // invalidates `top`
      continue;
    }

    AclNode& folder = *top.Folder;
    stack.pop_back();
    // Unsigned sums wrap like the stored widths instead of overflowing into undefined behaviour.
    std::uint64_t size = 0;
    std::uint32_t files = 0;
    std::uint32_t folders = 0;
    for (const auto& child : folder.Children) {
      size += static_cast<std::uint64_t>(child->Size);
      files += static_cast<std::uint32_t>(child->FileCount);
      if (child->IsDirectory) folders += static_cast<std::uint32_t>(child->DirectoryCount) + 1;
    }
    folder.Size = static_cast<std::int64_t>(size);
    folder.FileCount = static_cast<std::int32_t>(files);
    folder.DirectoryCount = static_cast<std::int32_t>(folders);
    if (folder.Children.size() > 1) std::sort(folder.Children.begin(), folder.Children.end(), ChildOrderLess);
  }
}

int NodeNameComparer::Compare(const AclNode* x, const AclNode* y) noexcept {
  if (x == y) return 0;
  if (x == nullptr) return -1;
  if (y == nullptr) return 1;
  if (x->IsDirectory != y->IsDirectory) return x->IsDirectory ? -1 : 1;
  return CompareChildNames(x->Name, y->Name);
}

}  // namespace zentorra

#include "Engine/TreeScan.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/AclRules.h"
#include "Engine/OperationCanceled.h"
#include "Engine/ScanContext.h"
#include "Helpers/OrdinalIgnoreCase.h"
#include "Helpers/TextFormat.h"
#include "Platform/FolderListing.h"
#include "Resources/AppStrings.h"

namespace zentorra {
namespace {

using scan_detail::ScanContext;
using scan_detail::WorkerState;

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

bool ChildOrderLess(const std::unique_ptr<AclNode>& x, const std::unique_ptr<AclNode>& y) noexcept;

// A folder's totals from its children's, and its children in the child order. The children's own
// totals must be final.
void FinishFolder(AclNode& folder) noexcept {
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
  // A list in order already (a scan's) is only checked, which costs far less than sorting again.
  if (folder.Children.size() > 1 && !std::is_sorted(folder.Children.begin(), folder.Children.end(), ChildOrderLess))
    std::sort(folder.Children.begin(), folder.Children.end(), ChildOrderLess);
}

// A folder of the scan whose subtree is not complete yet. Its parts are the task that scans it,
// the tasks that read its files and the subtree of each subfolder it enters; when the last part
// ends, on whatever thread, the folder is finished (totals and child order) and ends its own part
// of its parent. The totals and the sorting of a large tree are so shared out among the threads
// instead of running on one after the walk, and the root is finished when the walk ends.
class FolderCompletion {
 public:
  FolderCompletion(AclNode& folder, std::shared_ptr<FolderCompletion> parent) noexcept
      : folder_(folder), parent_(std::move(parent)) {
    if (parent_) parent_->pending_.fetch_add(1, std::memory_order_relaxed);
  }
  FolderCompletion(const FolderCompletion&) = delete;
  FolderCompletion& operator=(const FolderCompletion&) = delete;

  // One part that is still running; it ends when the Part is destroyed, also when its task was
  // dropped (the readers destroy the jobs they never ran after a job threw).
  class Part {
   public:
    explicit Part(std::shared_ptr<FolderCompletion> completion) noexcept : completion_(std::move(completion)) {
      completion_->pending_.fetch_add(1, std::memory_order_relaxed);
    }
    Part(Part&& other) noexcept = default;
    Part& operator=(Part&&) = delete;
    ~Part() {
      if (completion_) End(completion_.get());
    }
    const std::shared_ptr<FolderCompletion>& Completion() const noexcept { return completion_; }

   private:
    std::shared_ptr<FolderCompletion> completion_;
  };

 private:
  // Each folder in the chain is kept alive by the one below it, and the first by the ending Part.
  static void End(FolderCompletion* completion) noexcept {
    // acq_rel: the thread that ends the last part sees everything the other parts wrote.
    while (completion != nullptr && completion->pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      FinishFolder(completion->folder_);
      completion = completion->parent_.get();
    }
  }

  AclNode& folder_;
  std::shared_ptr<FolderCompletion> parent_;
  std::atomic<int> pending_{0};
};

// Files of one folder are read in runs, each run one task. With the floor's readers a run is 128
// files: a folder of a few dozen files (the usual case) is one task with its listing, and a folder
// of thousands is shared out. The more readers the scan runs, the shorter the runs, so that on a
// share, where each file waits a few round trips, folders of a few dozen files still give every
// reader something to read.
constexpr std::size_t kFilesPerTask = 128;
constexpr std::size_t kFewestFilesPerTask = 4;

std::size_t FilesPerTask(const ScanReaders& readers) {
  static const std::size_t floor = static_cast<std::size_t>(ScanReaders::DefaultFloor());
  const std::size_t size = static_cast<std::size_t>(std::max(1, readers.Size()));
  return std::clamp(kFilesPerTask * floor / size, kFewestFilesPerTask, kFilesPerTask);
}

// The normalised rules of `name` inside `folder`, left in the worker's list.
void ReadRules(ScanContext& scan, WorkerState& worker, const platform::OpenFolder& folder, const std::string& name,
               bool isDirectory, const platform::ItemStatus* ownStatus) {
  platform::ReadDacl(folder, name, ownStatus, worker.Dacl);
  if (!worker.Dacl.Ok()) {
    RecordAclSkip(scan.Errors(), platform::JoinPath(folder.Path(), name), isDirectory, worker.Dacl.Error.Message);
    worker.Rules.clear();
    worker.HasNormalized = false;
    return;
  }
  if (worker.HasNormalized && worker.NormalizedIsDirectory == isDirectory &&
      worker.NormalizedDacl == worker.Dacl.Value) {
    return;
  }
  worker.HasNormalized = false;  // until the normalisation below has succeeded
  NormalizeDacl(worker.Dacl.Value, isDirectory, scan.Caches(), worker.Rules);
  std::swap(worker.NormalizedDacl, worker.Dacl.Value);  // the next read overwrites Dacl anyway
  worker.NormalizedIsDirectory = isDirectory;
  worker.HasNormalized = true;
}

// One folder's listing and its file nodes, shared by the tasks that read its files. The file
// nodes go straight into slots of the folder's child list, one per file, so the tasks never
// meet; the last task to let go closes the slots of files that were dropped, and the folder.
struct FolderFiles {
  FolderCompletion::Part FolderPart;  // the folder is not complete before its files are
  platform::OpenFolder Folder;
  std::vector<platform::FolderEntry> Entries;
  std::vector<std::uint32_t> Files;  // indexes of the file entries; file k fills slot FirstSlot + k
  AclNode& Node;
  std::size_t FirstSlot;
  std::atomic<bool> DropAll{false};  // a failure of the file step itself: no file of the folder stays

  FolderFiles(const std::shared_ptr<FolderCompletion>& completion, platform::OpenFolder folder,
              std::vector<platform::FolderEntry> entries, AclNode& node)
      : FolderPart(completion), Folder(std::move(folder)), Entries(std::move(entries)), Node(node),
        FirstSlot(node.Children.size()) {}
  FolderFiles(const FolderFiles&) = delete;
  FolderFiles& operator=(const FolderFiles&) = delete;

  // Runs on whichever thread lets go last, once every task that could fill a slot has ended (also
  // when a cancellation skipped some): the tree never keeps an empty slot. The folder's part ends
  // after this, with the members.
  ~FolderFiles() {
    auto& children = Node.Children;
    if (DropAll.load(std::memory_order_relaxed)) {
      children.resize(std::min(children.size(), FirstSlot));
    } else {
      children.erase(std::remove(children.begin() + static_cast<std::ptrdiff_t>(FirstSlot), children.end(), nullptr),
                     children.end());
    }
  }
};

// Reads one file into a node; nothing when the file has to be dropped.
std::unique_ptr<AclNode> ReadFile(ScanContext& scan, WorkerState& worker, const FolderFiles& files,
                                  platform::FolderEntry& entry) {
  try {
    scan.CountItem();
    auto file = std::make_unique<AclNode>();
    file->RelativePath = ChildRelativePath(files.Node.RelativePath, entry.Name);
    file->FileCount = 1;
    const platform::SystemResult<platform::ItemStatus> status = platform::ReadItemStatus(files.Folder, entry.Name);
    if (status.Ok()) {
      file->Size = status.Value.Length;
    } else {
      scan.Record(AppStrings::ItemTypeFile(), platform::JoinPath(files.Folder.Path(), entry.Name),
                  AppStrings::ErrorFileSize(), status.Error.Message);
    }
    ReadRules(scan, worker, files.Folder, entry.Name, false, status.Ok() ? &status.Value : nullptr);
    // Most files carry exactly their folder's rules; one shared list saves a vector per file.
    const RuleList& folderRules = files.Node.Rules;
    file->Rules = AreRulesEqual(&worker.Rules, folderRules.get()) ? folderRules : worker.Lists.Share(worker.Rules);
    file->Name = std::move(entry.Name);
    return file;
  } catch (const std::exception& e) {
    scan.Record(AppStrings::ItemTypeFile(), platform::JoinPath(files.Folder.Path(), entry.Name),
                AppStrings::ErrorFileProcess(), e.what());
    return nullptr;
  }
}

// Reads files [begin, end) of a folder. A cancellation stops it before the next file; the file
// being read finishes first.
void ReadFiles(ScanContext& scan, FolderFiles& files, std::size_t begin, std::size_t end) {
  WorkerState& worker = scan.Worker();
  for (std::size_t k = begin; k < end; ++k) {
    if (scan.CancellationRequested()) return;
    files.Node.Children[files.FirstSlot + k] = ReadFile(scan, worker, files, files.Entries[files.Files[k]]);
  }
}

void ScanFolder(ScanContext& scan, const std::string& fullPath, AclNode& folder,
                const std::shared_ptr<FolderCompletion>& completion);

// Starts the task that scans `folder` at `fullPath`.
void StartFolderTask(ScanContext& scan, std::string fullPath, AclNode& folder,
                     std::shared_ptr<FolderCompletion> parent) {
  FolderCompletion::Part task(std::make_shared<FolderCompletion>(folder, std::move(parent)));
  scan.Readers().Run([&scan, path = std::move(fullPath), &folder, task = std::move(task)] {
    ScanFolder(scan, path, folder, task.Completion());
  });
}

// Makes the subfolder nodes of one folder, in listing order, and starts a task for each one that
// is entered. False when a cancellation stopped it.
bool AddSubfolders(ScanContext& scan, const platform::OpenFolder& opened, AclNode& folder,
                   const std::shared_ptr<FolderCompletion>& completion, std::vector<platform::FolderEntry>& entries) {
  WorkerState& worker = scan.Worker();
  for (platform::FolderEntry& entry : entries) {
    if (!entry.IsDirectory) continue;
    if (scan.CancellationRequested()) return false;
    scan.CountItem();
    try {
      auto child = std::make_unique<AclNode>();
      child->RelativePath = ChildRelativePath(folder.RelativePath, entry.Name);
      child->IsDirectory = true;
      ReadRules(scan, worker, opened, entry.Name, true, nullptr);
      child->Rules = std::make_shared<const std::vector<AclRule>>(worker.Rules);
      child->Name = entry.Name;
      AclNode* node = child.get();
      folder.Children.push_back(std::move(child));
      if (!entry.IsLink) {
        StartFolderTask(scan, platform::JoinPath(opened.Path(), entry.Name), *node, completion);
      } else if (!entry.LinkTargetError.empty()) {
        // A link to a folder stays a leaf either way (entering it could leave the tree or loop
        // forever); one whose target cannot be read is also a failure of that subfolder.
        scan.Record(AppStrings::ItemTypeFolder(), platform::JoinPath(opened.Path(), entry.Name),
                    AppStrings::ErrorFolderProcess(), entry.LinkTargetError);
      }
    } catch (const std::exception& e) {
      scan.Record(AppStrings::ItemTypeFolder(), platform::JoinPath(opened.Path(), entry.Name),
                  AppStrings::ErrorFolderProcess(), e.what());
    }
  }
  return true;
}

// Hands the files of a listed folder to tasks of runs of FilesPerTask and reads the first run
// itself. On a failure of this step no file of the folder stays.
void AddFiles(ScanContext& scan, platform::OpenFolder opened, AclNode& folder,
              const std::shared_ptr<FolderCompletion>& completion, std::vector<platform::FolderEntry> entries) {
  std::shared_ptr<FolderFiles> files;
  try {
    std::size_t count = 0;
    for (const platform::FolderEntry& entry : entries) count += entry.IsDirectory ? 0 : 1;
    if (count == 0) return;
    files = std::make_shared<FolderFiles>(completion, std::move(opened), std::move(entries), folder);
    files->Files.reserve(count);
    for (std::size_t i = 0; i < files->Entries.size(); ++i)
      if (!files->Entries[i].IsDirectory) files->Files.push_back(static_cast<std::uint32_t>(i));
    folder.Children.resize(files->FirstSlot + count);  // no task may touch the list once it has begun
    const std::size_t perTask = FilesPerTask(scan.Readers());
    for (std::size_t begin = perTask; begin < count; begin += perTask) {
      const std::size_t end = std::min(count, begin + perTask);
      scan.Readers().Run([&scan, files, begin, end] { ReadFiles(scan, *files, begin, end); });
    }
    ReadFiles(scan, *files, 0, std::min(count, perTask));
  } catch (const std::exception& e) {
    if (files) files->DropAll.store(true, std::memory_order_relaxed);
    const std::string& path = files ? files->Folder.Path() : opened.Path();
    scan.Record(AppStrings::ItemTypeFolder(), path, AppStrings::ErrorFileEnum(), e.what());
  }
}

// One folder: its listing, its subfolder nodes (each entered by a task of its own) and its files.
// A folder taken after a cancellation is left alone.
void ScanFolder(ScanContext& scan, const std::string& fullPath, AclNode& folder,
                const std::shared_ptr<FolderCompletion>& completion) {
  if (scan.CancellationRequested()) return;
  platform::SystemResult<platform::OpenFolder> opened = platform::OpenFolder::Open(fullPath);
  // One listing serves both steps; a failed listing keeps the entries read before the failure.
  platform::SystemResult<std::vector<platform::FolderEntry>> listing;
  if (opened.Ok()) {
    try {
      listing = opened.Value.List();
    } catch (const std::exception& e) {
      listing.Value.clear();
      listing.Error.Message = *e.what() != '\0' ? e.what() : "listing failed";
    }
  } else {
    listing.Error = opened.Error;
  }

  // Subfolders and files together, once: growing by doubling would leave slack in every folder.
  folder.Children.reserve(listing.Value.size());
  if (!AddSubfolders(scan, opened.Value, folder, completion, listing.Value)) return;
  if (!listing.Ok()) {
    const std::string& path = opened.Value.Path();
    scan.Record(AppStrings::ItemTypeFolder(), path, AppStrings::ErrorFolderEnum(), listing.Error.Message);
    scan.Record(AppStrings::ItemTypeFolder(), path, AppStrings::ErrorFileEnum(), listing.Error.Message);
    return;
  }
  AddFiles(scan, std::move(opened.Value), folder, completion, std::move(listing.Value));
}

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

AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token, const ProgressReporter& progress,
                             ScanErrorBag* errors, RuleCaches& caches, int maxWorkers,
                             ScanConcurrency* concurrency) {
  // A device number can be reused by a later mount: what was learnt about a file system is
  // learnt again by each scan.
  platform::ResetFileSystemCache();
  const std::string rootFolder = TrimTrailingSeparators(rootPath);

  auto root = std::make_shared<AclNode>();
  root->Name = LastComponent(rootFolder);
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = GetNormalizedAclRules(rootFolder, true, errors, caches);

  // Folders are the unit of work: each job lists one folder, makes its nodes and starts a job per
  // subfolder, so no reader waits for another's folder. Nothing joins until every job of the scan
  // has ended, cancelled or not; by then every folder, the root last, has been finished (totals and
  // child order) by the thread that completed its subtree, which is what CalculateTotals would
  // compute on one thread.
  ScanContext scan(std::move(token), progress, errors, caches, std::max(0, maxWorkers));
  StartFolderTask(scan, rootFolder, *root, nullptr);
  scan.Readers().Wait();
  if (concurrency) *concurrency = scan.Readers().Concurrency();
  ThrowIfCancellationRequested(scan.Token());
  return root;
}

AclNodePtr BuildDataTreeFast(const std::string& rootPath, std::stop_token token, const ProgressReporter& progress,
                             ScanErrorBag* errors, int maxWorkers, ScanConcurrency* concurrency) {
  RuleCaches caches;
  return BuildDataTreeFast(rootPath, std::move(token), progress, errors, caches, maxWorkers, concurrency);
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
    FinishFolder(folder);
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

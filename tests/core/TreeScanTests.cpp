#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/AclRules.h"
#include "Engine/Comparison.h"
#include "Engine/OperationCanceled.h"
#include "Engine/TreeScan.h"
#include "Resources/AppStrings.h"
#include "RuleTestSupport.h"
#include "StalledMount.h"
#include "TestSupport.h"

namespace zentorra {
namespace {

namespace fs = std::filesystem;

// A temporary folder with the calls that build a tree inside it.
class TempTree {
 public:
  const std::string& Root() const { return folder_.Path(); }
  std::string Path(std::string_view relative) const { return folder_ / relative; }

  void Folder(std::string_view relative) const { fs::create_directories(Path(relative)); }

  void File(std::string_view relative, std::size_t size = 0) const {
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    const int truncated = ::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    if (truncated != 0) throw std::runtime_error("cannot size " + path);
  }

  void Link(std::string_view target, std::string_view relative) const {
    fs::create_symlink(fs::path(std::string(target)), Path(relative));
  }

  void Acl(std::string_view relative, const char* text) const {
    acl_t acl = acl_from_text(text);
    if (acl == nullptr) throw std::runtime_error("bad ACL text");
    const int result = acl_set_file(Path(relative).c_str(), ACL_TYPE_ACCESS, acl);
    acl_free(acl);
    if (result != 0) throw std::runtime_error("acl_set_file failed");
  }

 private:
  test::TempFolder folder_;
};

struct ScanResult {
  AclNodePtr Tree;
  std::shared_ptr<ScanErrorBag> Errors = std::make_shared<ScanErrorBag>();
  std::vector<std::int32_t> Reports;
};

ScanResult Scan(const std::string& root, int maxWorkers = 0) {
  ScanResult result;
  std::mutex reportsLock;
  result.Tree = BuildDataTreeFast(
      root, {},
      [&](std::int32_t value) {
        const std::lock_guard lock(reportsLock);
        result.Reports.push_back(value);
      },
      result.Errors.get(), maxWorkers);
  return result;
}

std::vector<std::string> Names(const AclNode& node) {
  std::vector<std::string> names;
  for (const auto& child : node.Children) names.push_back(child->Name);
  return names;
}

AclNode& At(AclNode& root, std::string_view relativePath) {
  AclNode* node = FindDataNodeByPath(root, relativePath);
  if (node == nullptr) throw std::runtime_error("no node at " + std::string(relativePath));
  return *node;
}

TEST(TreeScan, ChildOrderNamesAndRelativePaths) {
  TempTree tree;
  tree.Folder("B");
  tree.Folder("a");
  tree.File("c.txt");
  tree.File("A.txt");
  tree.File("x/y/file.bin");
  const ScanResult scan = Scan(tree.Root() + "/");  // a trailing separator names the same folder

  AclNode& root = *scan.Tree;
  EXPECT_EQ(root.Name, fs::path(tree.Root()).filename().string());
  EXPECT_EQ(root.RelativePath, ".");
  EXPECT_TRUE(root.IsDirectory);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"a", "B", "x", "A.txt", "c.txt"}));
  std::vector<std::string> paths;
  for (const auto& child : root.Children) paths.push_back(child->RelativePath);
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "B", "x", "A.txt", "c.txt"}));
  EXPECT_EQ(At(root, "x\\y").RelativePath, "x\\y");
  EXPECT_EQ(At(root, "x/y/file.bin").RelativePath, "x\\y\\file.bin");
  EXPECT_FALSE(At(root, "x/y/file.bin").IsDirectory);
  for (AclNode* node : {&root, &At(root, "x"), &At(root, "x/y/file.bin")}) {
    EXPECT_TRUE(node->StatusIcon.Load().IsAbsent());
    EXPECT_NE(node->Rules, nullptr);
  }
  EXPECT_TRUE(scan.Errors->empty());
  EXPECT_TRUE(scan.Reports.empty());
}

TEST(TreeScan, TotalsOfFilesAndFolders) {
  TempTree tree;
  tree.File("ten", 10);
  tree.File("twenty", 20);
  tree.File("sub/five", 5);
  tree.Folder("empty");
  const ScanResult scan = Scan(tree.Root());
  AclNode& root = *scan.Tree;
  EXPECT_EQ(root.Size, 35);
  EXPECT_EQ(root.FileCount, 3);
  EXPECT_EQ(root.DirectoryCount, 2);
  EXPECT_EQ(At(root, "sub").Size, 5);
  EXPECT_EQ(At(root, "sub").FileCount, 1);
  EXPECT_EQ(At(root, "sub").DirectoryCount, 0);
  EXPECT_EQ(At(root, "sub\\five").Size, 5);
  EXPECT_EQ(At(root, "sub\\five").FileCount, 1);
  EXPECT_EQ(At(root, "empty").FileCount, 0);

  TempTree empty;
  const ScanResult emptyScan = Scan(empty.Root());
  EXPECT_TRUE(emptyScan.Tree->Children.empty());
  EXPECT_EQ(emptyScan.Tree->Size, 0);
  EXPECT_EQ(emptyScan.Tree->FileCount, 0);
  EXPECT_EQ(emptyScan.Tree->DirectoryCount, 0);
  EXPECT_TRUE(emptyScan.Reports.empty());
  EXPECT_TRUE(emptyScan.Errors->empty());
}

TEST(TreeScan, FilesShareTheirFolderRulesWhenEqual) {
  TempTree tree;
  tree.Folder("f");
  tree.File("f/plain");
  tree.File("f/extra");
  // Same permissions as the folder's; a named-user entry (with its mask) gives one rule more.
  ::chmod(tree.Path("f").c_str(), 0755);
  ::chmod(tree.Path("f/plain").c_str(), 0755);
  tree.Acl("f/extra", "u::rwx,u:4321:r--,g::r-x,m::r-x,o::r-x");
  const ScanResult scan = Scan(tree.Root());
  AclNode& folder = At(*scan.Tree, "f");
  AclNode& plain = At(*scan.Tree, "f\\plain");
  AclNode& extra = At(*scan.Tree, "f\\extra");
  EXPECT_EQ(plain.Rules.get(), folder.Rules.get());
  EXPECT_NE(extra.Rules.get(), folder.Rules.get());
  EXPECT_EQ(extra.Rules->size(), folder.Rules->size() + 1);
  EXPECT_FALSE(AreRulesEqual(extra.Rules, folder.Rules));
  EXPECT_TRUE(scan.Errors->empty());
}

TEST(TreeScan, IdenticalFileListsAreShared) {
  // The folder's x bits make its rules differ from its files': the files then share among themselves.
  TempTree tree;
  tree.Folder("f");
  ::chmod(tree.Path("f").c_str(), 0755);
  constexpr int kFiles = 64;
  for (int i = 0; i < kFiles; ++i) tree.File("f/file" + std::to_string(i));
  const ScanResult scan = Scan(tree.Root(), 1);
  AclNode& folder = At(*scan.Tree, "f");
  std::set<const void*> lists;
  for (const auto& file : folder.Children) {
    EXPECT_FALSE(AreRulesEqual(file->Rules, folder.Rules));
    EXPECT_TRUE(AreRulesEqual(file->Rules, folder.Children[0]->Rules));
    lists.insert(file->Rules.get());
  }
  EXPECT_LT(lists.size(), static_cast<std::size_t>(kFiles / 4));
}

TEST(TreeScan, LinksHiddenEntriesAndNamesDifferingInCase) {
  TempTree tree;
  tree.File("target/inside.txt", 3);
  tree.Link("target", "folder-link");
  tree.Link(tree.Path("target"), "absolute-link");
  tree.Link("/nonexistent/zentorra", "dangling");
  tree.Link("target/inside.txt", "file-link");
  tree.File(".hidden-file", 1);
  tree.File(".hidden-folder/inner", 2);
  tree.File("Name.txt");
  tree.File("name.txt");
  const ScanResult scan = Scan(tree.Root());
  AclNode& root = *scan.Tree;

  for (std::string_view link : {"folder-link", "absolute-link"}) {
    AclNode& node = At(root, link);
    EXPECT_TRUE(node.IsDirectory) << link;
    EXPECT_TRUE(node.Children.empty()) << link;  // never entered
  }
  // target, .hidden-folder and the two links to a folder; only the target's file is counted once.
  EXPECT_EQ(root.DirectoryCount, 4);
  EXPECT_EQ(root.FileCount, 7);

  // Links to files and dangling links are files with the link's own length.
  for (std::string_view link : {"dangling", "file-link"}) {
    AclNode& node = At(root, link);
    EXPECT_FALSE(node.IsDirectory) << link;
    struct stat info {};
    ASSERT_EQ(::lstat(tree.Path(link).c_str(), &info), 0);
    EXPECT_EQ(node.Size, info.st_size) << link;
  }
  // A dangling link has no rules to read: whatever is recorded is about that file alone.
  for (const ScanErrorItem& error : scan.Errors->Snapshot()) {
    EXPECT_EQ(error.TargetPath, tree.Path("dangling"));
    EXPECT_EQ(error.ItemType, AppStrings::ItemTypeFile());
  }

  EXPECT_EQ(At(root, ".hidden-file").Size, 1);
  EXPECT_EQ(At(root, ".hidden-folder\\inner").Size, 2);

  int caseVariants = 0;
  for (const auto& child : root.Children) caseVariants += child->Name == "Name.txt" || child->Name == "name.txt";
  EXPECT_EQ(caseVariants, 2);
}

TEST(TreeScan, FolderTheAccountMayNotListStaysWithoutChildren) {
  TempTree tree;
  tree.File("locked/secret.txt", 4);
  tree.Folder("locked/sub");
  tree.File("open/visible.txt", 4);
  ::chmod(tree.Path("locked").c_str(), 0700);

  // Root may list anything, so the scan runs in a child process that has dropped to nobody.
  // One worker keeps the child off the thread pool that the fork did not copy.
  const test::ChildResult child = test::RunAsNobody([&](std::string&) {
    try {
      ScanErrorBag errors;
      const AclNodePtr root = BuildDataTreeFast(tree.Root(), {}, nullptr, &errors, 1);
      AclNode* locked = FindDataNodeByPath(*root, "locked");
      if (locked == nullptr || !locked->IsDirectory) return 11;
      if (!locked->Children.empty()) return 12;
      if (!errors.empty()) return 13;
      if (FindDataNodeByPath(*root, "open\\visible.txt") == nullptr) return 14;
      if (root->FileCount != 1 || root->DirectoryCount != 2) return 15;
      return 0;
    } catch (...) {
      return 16;
    }
  });
  ASSERT_NE(child.Code, test::kChildLost) << child.Output;
  EXPECT_EQ(child.Code, 0) << "11 node missing, 12 children, 13 records, 14 open folder not read, 15 totals, "
                              "16 exception; "
                           << child.Output;
}

// The fixed part of a message pattern, before its "{0}".
std::string_view Prefix(std::string_view pattern) { return pattern.substr(0, pattern.find("{0}")); }

// Scans `root` in a child process after `prepare` (which returns a reason when it fails). Returns
// what `check` says of the tree, then one line per record: item type, target path and message,
// separated by tabs; on failure "!" and the reason.
std::string ScanInChild(const std::string& root, const std::function<std::string()>& prepare,
                        const std::function<std::string(AclNode&)>& check) {
  const test::ChildResult child = test::RunInChild([&](std::string& out) {
    out = prepare();
    if (!out.empty()) return 0;
    ScanErrorBag errors;
    // One worker keeps the child off the thread pool that the fork did not copy.
    const AclNodePtr tree = BuildDataTreeFast(root, {}, nullptr, &errors, 1);
    out = check(*tree);
    for (const ScanErrorItem& error : errors.Snapshot())
      out += error.ItemType + "\t" + error.TargetPath + "\t" + error.ErrorMessage + "\n";
    return 0;
  });
  return child.Code == 0 ? child.Output : "!child ended with " + std::to_string(child.Code) + ": " + child.Output;
}

std::string DropToNobody() { return test::DropToNobody() ? "" : "!no privilege drop"; }

// The first line of a child's answer, and its records as a set.
std::pair<std::string, std::multiset<std::string>> SplitAnswer(const std::string& out) {
  const std::size_t firstLineEnd = out.find('\n') + 1;
  std::multiset<std::string> records;
  std::istringstream lines(out.substr(firstLineEnd));
  for (std::string line; std::getline(lines, line);) records.insert(line);
  return {out.substr(0, firstLineEnd), records};
}

std::string Record(std::string_view type, const std::string& path, std::string_view pattern, int error) {
  return std::string(type) + "\t" + path + "\t" + std::string(Prefix(pattern)) + std::strerror(error);
}

TEST(TreeScan, FolderListableButNotSearchable) {
  // Read permission without search permission: the names are listed, but nothing inside can be
  // read. Each file stays with the length 0 and a record of its own; the subfolder stays empty.
  TempTree tree;
  tree.File("names-only/file.txt", 9);
  tree.Folder("names-only/sub");
  ::chmod(tree.Path("names-only").c_str(), 0744);
  const std::string out = ScanInChild(tree.Root(), DropToNobody, [](AclNode& root) {
    AclNode* file = FindDataNodeByPath(root, "names-only\\file.txt");
    AclNode* sub = FindDataNodeByPath(root, "names-only\\sub");
    if (file == nullptr || sub == nullptr) return std::string("!nodes missing\n");
    return "size " + std::to_string(file->Size) + ", sub children " + std::to_string(sub->Children.size()) + "\n";
  });
  ASSERT_FALSE(out.starts_with("!")) << out;
  const std::string file = tree.Path("names-only/file.txt");
  const std::string sub = tree.Path("names-only/sub");
  const auto [summary, records] = SplitAnswer(out);
  EXPECT_EQ(summary, "size 0, sub children 0\n");
  EXPECT_EQ(records, (std::multiset<std::string>{Record(AppStrings::ItemTypeFolder(), sub, AppStrings::ErrorAclSkip(), EACCES),
                                                 Record(AppStrings::ItemTypeFile(), file, AppStrings::ErrorFileSize(), EACCES),
                                                 Record(AppStrings::ItemTypeFile(), file, AppStrings::ErrorAclSkip(), EACCES)}))
      << out;
}

TEST(TreeScan, FileSystemRoot) {
  // "/" keeps its whole path as its name, and the paths below it have one separator. The child
  // scans "/" inside a tree of its own.
  TempTree tree;
  tree.File("top.txt", 4);
  tree.File("dir/inner.txt", 2);
  tree.Link("/nowhere", "dir/dangling");
  const std::string out = ScanInChild(
      "/", [&] { return ::chroot(tree.Root().c_str()) == 0 && ::chdir("/") == 0 ? "" : "!no chroot"; },
      [](AclNode& root) {
        std::string summary = root.Name + " " + root.RelativePath;
        for (std::string_view path : {"top.txt", "dir\\inner.txt"}) {
          AclNode* node = FindDataNodeByPath(root, path);
          summary += node != nullptr ? " " + node->RelativePath + ":" + std::to_string(node->Size) : " missing";
        }
        return summary + "\n";
      });
  ASSERT_FALSE(out.starts_with("!")) << out;
  const auto [summary, records] = SplitAnswer(out);
  EXPECT_EQ(summary, "/ . top.txt:4 dir\\inner.txt:2\n");
  EXPECT_EQ(records, (std::multiset<std::string>{Record(AppStrings::ItemTypeFile(), "/dir/dangling",
                                                        AppStrings::ErrorAclSkip(), ENOENT)}))
      << out;
}

TEST(TreeScan, ListingFailuresAreRecordedTwice) {
  // A listing that fails for another reason than denied access: the path is not a folder.
  TempTree tree;
  tree.File("not-a-folder", 3);
  const ScanResult scan = Scan(tree.Path("not-a-folder"));
  EXPECT_TRUE(scan.Tree->Children.empty());
  EXPECT_EQ(scan.Tree->Name, "not-a-folder");
  std::vector<std::string> messages;
  for (const ScanErrorItem& error : scan.Errors->Snapshot()) {
    if (error.ErrorMessage.starts_with(Prefix(AppStrings::ErrorAclSkip()))) continue;
    EXPECT_EQ(error.ItemType, AppStrings::ItemTypeFolder());
    EXPECT_EQ(error.TargetPath, tree.Path("not-a-folder"));
    messages.push_back(error.ErrorMessage);
  }
  ASSERT_EQ(messages.size(), 2u);
  const std::string_view folderEnum = Prefix(AppStrings::ErrorFolderEnum());
  EXPECT_TRUE(messages[0].starts_with(folderEnum)) << messages[0];
  EXPECT_GT(messages[0].size(), folderEnum.size());  // the system's own message follows
  EXPECT_TRUE(messages[1].starts_with(Prefix(AppStrings::ErrorFileEnum()))) << messages[1];
}

TEST(TreeScan, ReportsEveryFiveThousandItems) {
  TempTree tree;
  tree.Folder("sub");  // folders count as items too; the root does not
  for (int i = 0; i < 4998; ++i) tree.File("f" + std::to_string(i));
  EXPECT_TRUE(Scan(tree.Root()).Reports.empty());
  tree.File("the-5000th");
  const ScanResult scan = Scan(tree.Root());
  EXPECT_EQ(scan.Reports, (std::vector<std::int32_t>{5000}));
  EXPECT_EQ(scan.Tree->FileCount + scan.Tree->DirectoryCount, 5000);
}

TEST(TreeScan, CancellationDuringAFolderEndsWithoutTree) {
  TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.File("f" + std::to_string(i));
  std::stop_source stop;
  std::mutex reportsLock;
  std::vector<std::int32_t> reports;
  ScanErrorBag errors;
  AclNodePtr result;
  EXPECT_THROW(result = BuildDataTreeFast(
                   tree.Root(), stop.get_token(),
                   [&](std::int32_t value) {
                     const std::lock_guard lock(reportsLock);
                     reports.push_back(value);
                     if (value == 5000) stop.request_stop();
                   },
                   &errors),
               OperationCanceled);
  EXPECT_EQ(result, nullptr);
  // The files already started finish; no further 5,000 are started.
  EXPECT_EQ(reports, (std::vector<std::int32_t>{5000}));
  EXPECT_TRUE(errors.empty());

  std::stop_source cancelled;
  cancelled.request_stop();
  EXPECT_THROW(BuildDataTreeFast(tree.Root(), cancelled.get_token(), nullptr, nullptr), OperationCanceled);
}

// Every rule text of a tree's files.
std::multiset<std::string> FileRuleTexts(const AclNode& root) {
  std::multiset<std::string> texts;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->Children) pending.push_back(child.get());
    if (node->IsDirectory) continue;
    for (const AclRule& rule : *node->Rules) {
      texts.insert(std::string(rule.Rights.View()));
      texts.insert(std::string(rule.RawRights.View()));
    }
  }
  return texts;
}

TEST(TreeScan, OverlappingScansKeepTheirThreadsAndCaches) {
  // The source and the destination scan can run at once, each with the caches of its own
  // operation. The second goes on after the first has ended, and neither may see, change or empty
  // the other's pooled texts while its readers read them.
  TempTree tree;
  for (int i = 0; i < 6000; ++i) {
    tree.File("f" + std::to_string(i));
    ::chmod(tree.Path("f" + std::to_string(i)).c_str(), 0444);  // every rule of a file reads "Read"
  }

  RuleCaches firstCaches;
  RuleCaches secondCaches;
  secondCaches.Pool("READ");  // the second operation met this case of the text first
  std::latch firstReported(1);
  std::latch secondReported(1);
  std::atomic<bool> firstDone{false};
  AclNodePtr firstTree;
  std::thread first([&] {
    firstTree = BuildDataTreeFast(
        tree.Root(), {},
        [&](std::int32_t) {
          firstReported.count_down();
          secondReported.wait();
        },
        nullptr, firstCaches);
    firstDone = true;
    firstDone.notify_all();
  });
  firstReported.wait();
  const AclNodePtr secondTree = BuildDataTreeFast(
      tree.Root(), {},
      [&](std::int32_t) {
        secondReported.count_down();
        firstDone.wait(false);
      },
      nullptr, secondCaches);
  first.join();

  ASSERT_NE(firstTree, nullptr);
  const std::multiset<std::string> firstTexts = FileRuleTexts(*firstTree);
  const std::multiset<std::string> secondTexts = FileRuleTexts(*secondTree);
  ASSERT_FALSE(firstTexts.empty());
  EXPECT_EQ(firstTexts.count("Read"), firstTexts.size());
  EXPECT_EQ(secondTexts.count("READ"), secondTexts.size());
  EXPECT_EQ(firstCaches.Pool("read").View(), "Read");
}

// Everything a scan decides, compared node by node: names, order, totals, the exact rule texts,
// and which files hold their folder's list object. The two tops are only compared by what they hold:
// `b` may be the root of a scan of the folder that `a` is inside a larger scan (or of a mirror of
// it), so b's relative paths are a's without a's own.
void ExpectSameTree(const AclNode& a, const AclNode& b) {
  const std::string prefix = a.RelativePath != "." && b.RelativePath == "." ? a.RelativePath + "\\" : "";
  std::vector<std::pair<const AclNode*, const AclNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x != &a) {
      ASSERT_EQ(x->RelativePath, prefix + y->RelativePath);
      EXPECT_EQ(x->Name, y->Name);
    }
    EXPECT_EQ(x->IsDirectory, y->IsDirectory);
    EXPECT_EQ(x->Size, y->Size) << x->RelativePath;
    EXPECT_EQ(x->FileCount, y->FileCount) << x->RelativePath;
    EXPECT_EQ(x->DirectoryCount, y->DirectoryCount) << x->RelativePath;
    EXPECT_EQ(test::Describe(*x->Rules), test::Describe(*y->Rules)) << x->RelativePath;
    ASSERT_EQ(x->Children.size(), y->Children.size()) << x->RelativePath;
    for (std::size_t i = 0; i < x->Children.size(); ++i) {
      const AclNode& childX = *x->Children[i];
      const AclNode& childY = *y->Children[i];
      EXPECT_EQ(childX.Rules == x->Rules, childY.Rules == y->Rules) << childX.RelativePath;
      pending.emplace_back(&childX, &childY);
    }
  }
}

std::multiset<std::string> RecordLines(const ScanErrorBag& errors) {
  std::multiset<std::string> lines;
  for (const ScanErrorItem& error : errors.Snapshot()) lines.insert(error.ItemType + "\t" + error.TargetPath + "\t" + error.ErrorMessage);
  return lines;
}

TEST(TreeScan, ParallelScanEqualsOneWorkerScan) {
  // Folders larger than one task's share of files, nested and empty folders, files with rules of
  // their own, a folder whose default entries its files do not carry, links and items that
  // cannot be read: the snapshot and the records must not depend on how the work was shared out.
  TempTree tree;
  for (int folder = 0; folder < 6; ++folder) {
    const std::string base = "dir" + std::to_string(folder) + "/nested" + std::to_string(folder % 2);
    for (int file = 0; file < 400; ++file) {
      const std::string path = base + "/file" + std::to_string(file) + (file % 3 ? ".txt" : ".DAT");
      tree.File(path, static_cast<std::size_t>(file * folder));
      if (file % 25 == 0) tree.Acl(path, "u::rw-,u:1000:rwx,g::r--,m::rwx,o::---");
    }
    tree.Folder(base + "/empty/deeper");
  }
  tree.File("inherits/a.txt", 7);
  acl_t defaults = acl_from_text("u::rwx,g::r-x,o::---");
  ASSERT_NE(defaults, nullptr);
  ASSERT_EQ(acl_set_file(tree.Path("inherits").c_str(), ACL_TYPE_DEFAULT, defaults), 0);
  acl_free(defaults);
  tree.Link("dir0", "folder-link");
  tree.Link("nowhere", "dir1/dangling");
  ASSERT_EQ(::mkfifo(tree.Path("dir2/pipe").c_str(), 0644), 0);

  const ScanResult parallel = Scan(tree.Root(), 16);
  const ScanResult single = Scan(tree.Root(), 1);
  EXPECT_EQ(parallel.Tree->FileCount, 2403);
  ExpectSameTree(*parallel.Tree, *single.Tree);
  EXPECT_EQ(RecordLines(*parallel.Errors).size(), 2u);  // the dangling link and the pipe
  EXPECT_EQ(RecordLines(*parallel.Errors), RecordLines(*single.Errors));
}

// A tree such as a share holds: folders of a few dozen files (more than the shortest file run),
// some with rules of their own, nested folders and a link.
void FillLikeAShare(const TempTree& tree, int folders, int filesPerFolder) {
  for (int folder = 0; folder < folders; ++folder) {
    const std::string base = "dept" + std::to_string(folder % 4) + "/team" + std::to_string(folder);
    for (int file = 0; file < filesPerFolder; ++file) {
      const std::string path = base + "/doc" + std::to_string(file) + ".txt";
      tree.File(path, static_cast<std::size_t>(file));
      if (file % 10 == 0) tree.Acl(path, "u::rw-,u:1000:r--,g::r--,m::r--,o::---");
    }
  }
  tree.Link("../dept0", "dept1/link-to-dept0");
}

#define SKIP_UNLESS_MOUNTED(mount) \
  if (!(mount).Available()) GTEST_SKIP() << (mount).UnavailableReason()

TEST(TreeScan, SlowMountGivesTheSameSnapshot) {
  // Every request of the mirror waits, so the scan grows its readers and shortens its file runs:
  // none of that may change what it finds.
  TempTree tree;
  FillLikeAShare(tree, 24, 60);
  test::StalledMount mirror(tree.Root(), std::chrono::microseconds(300));
  SKIP_UNLESS_MOUNTED(mirror);

  const ScanResult local = Scan(tree.Root());
  const ScanResult slow = Scan(mirror.Root().string());
  EXPECT_EQ(slow.Tree->FileCount, 24 * 60);
  ExpectSameTree(*slow.Tree, *local.Tree);
  EXPECT_EQ(slow.Reports, local.Reports);
  EXPECT_TRUE(slow.Errors->empty()) << ::testing::PrintToString(RecordLines(*slow.Errors));
  EXPECT_TRUE(local.Errors->empty()) << ::testing::PrintToString(RecordLines(*local.Errors));
}

TEST(TreeScan, ShareMountedInsideTheTree) {
  // A local tree with a slow share mounted in one of its folders: the scan enters the mount (it
  // is a folder, not a link) and finds there what a scan of the share's own folder finds.
  TempTree shared;
  FillLikeAShare(shared, 6, 40);
  TempTree tree;
  FillLikeAShare(tree, 4, 30);
  tree.Folder("dept2/share");
  test::StalledMount mount(shared.Root(), std::chrono::microseconds(200), tree.Path("dept2/share"));
  SKIP_UNLESS_MOUNTED(mount);

  const ScanResult whole = Scan(tree.Root());
  const ScanResult share = Scan(shared.Root());
  EXPECT_EQ(whole.Tree->FileCount, 4 * 30 + 6 * 40);
  ExpectSameTree(At(*whole.Tree, "dept2\\share"), *share.Tree);
  EXPECT_TRUE(whole.Errors->empty());
}

TEST(TreeScan, CancelOnASlowMountEndsWithoutTree) {
  // 5 ms a request and hundreds of readers waiting in the mount: Cancel still ends the scan soon,
  // since each reader finishes only the item it has begun.
  TempTree tree;
  FillLikeAShare(tree, 150, 60);
  test::StalledMount mirror(tree.Root(), std::chrono::milliseconds(5));
  SKIP_UNLESS_MOUNTED(mirror);

  std::stop_source stop;
  std::chrono::steady_clock::time_point requested;
  std::atomic<bool> reported{false};
  EXPECT_THROW(BuildDataTreeFast(
                   mirror.Root().string(), stop.get_token(),
                   [&](std::int32_t) {
                     if (reported.exchange(true)) return;
                     requested = std::chrono::steady_clock::now();
                     stop.request_stop();
                   },
                   nullptr),
               OperationCanceled);
  ASSERT_TRUE(reported);
  // A hang guard, not a timing: the benchmark measures how soon.
  EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(10));
}

}  // namespace
}  // namespace zentorra

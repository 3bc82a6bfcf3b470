// Names that a case-sensitive file system lets one folder hold twice when case is ignored (F8 and
// f8), and names that are not valid UTF-8 and read as the same text (x\xFF and x\xFE both read as
// x U+FFFD): scanned from real folders, ordered, and compared with a copy.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Comparison.h"
#include "Engine/TreeScan.h"
#include "Models/NodeStatus.h"
#include "TestSupport.h"
#include "TreeTestSupport.h"

namespace zentorra {
namespace {

struct Item {
  std::string Path;  // relative, "/"-separated
  mode_t Mode;       // twins get different modes, so a twin paired with the other's copy differs
  bool IsFolder = false;
};

std::vector<Item> TwinTree() {
  std::vector<Item> items;
  for (int i = 0; i < 20; ++i) {
    items.push_back({"F" + std::to_string(i), 0600});
    items.push_back({"f" + std::to_string(i), 0644});
  }
  items.push_back({"x\xFF", 0600});
  items.push_back({"x\xFE", 0640});
  items.push_back({"Dir", 0755, true});
  items.push_back({"DIR", 0700, true});
  items.push_back({"Dir/inner", 0600});
  items.push_back({"DIR/inner", 0644});
  items.push_back({"Dir/n\xC3", 0600});  // a cut-off sequence ...
  items.push_back({"Dir/n\xE2", 0644});  // ... and another, both n U+FFFD
  return items;
}

// Creates the items, in the given order, under `root` (which must exist).
void Build(const std::string& root, const std::vector<Item>& items) {
  for (const Item& item : items) {
    const std::string path = root + "/" + item.Path;
    if (item.IsFolder) {
      if (::mkdir(path.c_str(), item.Mode) != 0) throw std::runtime_error("mkdir " + path + ": " + std::strerror(errno));
    } else {
      const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, item.Mode);
      if (fd < 0) throw std::runtime_error("create " + path + ": " + std::strerror(errno));
      ::close(fd);
    }
    if (::chmod(path.c_str(), item.Mode) != 0) throw std::runtime_error("chmod " + path);
  }
}

using test::ForEachNode;

// Every relative path in child order, depth first.
std::vector<std::string> Order(AclNode& root) {
  std::vector<std::string> paths;
  ForEachNode(root, [&](AclNode& node) { paths.push_back(node.RelativePath); });
  return paths;
}

AclNodePtr Scan(const std::string& root) { return BuildDataTreeFast(root, {}, nullptr, nullptr); }

class NameTwins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(SourcePath().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(CopyPath().c_str(), 0755), 0);
    std::vector<Item> items = TwinTree();
    Build(SourcePath(), items);
    // The copy is made in the opposite order, so its folders list the twins the other way round.
    std::stable_partition(items.begin(), items.end(), [](const Item& item) { return item.IsFolder; });
    std::reverse(items.begin(), items.end());
    std::stable_partition(items.begin(), items.end(), [](const Item& item) { return item.IsFolder; });
    Build(CopyPath(), items);
  }

  std::string SourcePath() const { return folder_ / "source"; }
  std::string CopyPath() const { return folder_ / "copy"; }

  test::TempFolder folder_;
};

TEST_F(NameTwins, ATreeComparedWithItsCopyMatchesEverywhere) {
  const AclNodePtr source = Scan(SourcePath());
  const AclNodePtr copy = Scan(CopyPath());
  ASSERT_EQ(source->FileCount, 46);
  EXPECT_EQ(Order(*source), Order(*copy));

  std::int32_t pairs = 0;
  CompareDataModels(*source, *copy, {}, nullptr, &pairs);
  EXPECT_EQ(pairs, source->FileCount + source->DirectoryCount + 1);
  for (AclNode* root : {source.get(), copy.get()})
    ForEachNode(*root, [](AclNode& node) {
      EXPECT_TRUE(node.StatusIcon.Load() == NodeStatus::Match().Icon) << node.RelativePath;
    });
}

TEST_F(NameTwins, TheOrderOfTwinsIsTheSameInEveryScan) {
  const AclNodePtr first = Scan(SourcePath());
  const std::vector<std::string> order = Order(*first);
  // Byte order among twins: upper-case ASCII sorts before lower-case, 0xFE before 0xFF.
  const auto position = [&](const std::string& path) { return std::find(order.begin(), order.end(), path); };
  EXPECT_LT(position("DIR"), position("Dir"));
  EXPECT_LT(position("F7"), position("f7"));
  EXPECT_LT(position("x\xFE"), position("x\xFF"));
  EXPECT_LT(position("Dir\\n\xC3"), position("Dir\\n\xE2"));
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(Order(*Scan(SourcePath())), order);
    EXPECT_EQ(Order(*Scan(CopyPath())), order);
  }
}

TEST_F(NameTwins, ATwinOnOneSideOnly) {
  ASSERT_EQ(::unlink((CopyPath() + "/f3").c_str()), 0);
  ASSERT_EQ(::unlink((SourcePath() + "/x\xFF").c_str()), 0);
  const AclNodePtr source = Scan(SourcePath());
  const AclNodePtr copy = Scan(CopyPath());
  CompareDataModels(*source, *copy, {}, nullptr, nullptr);

  const auto statusOf = [](AclNode& root, const char* path) {
    AclNode* node = FindDataNodeByPath(root, path);
    return node == nullptr ? std::string("(none)") : std::string(node->StatusIcon.Load().View());
  };
  EXPECT_EQ(statusOf(*source, "f3"), NodeStatus::Missing().Icon.View());
  EXPECT_EQ(statusOf(*source, "F3"), NodeStatus::Match().Icon.View());
  EXPECT_EQ(statusOf(*copy, "x\xFF"), NodeStatus::Extra().Icon.View());
  EXPECT_EQ(statusOf(*copy, "x\xFE"), NodeStatus::Match().Icon.View());
  // Everything else matches.
  int others = 0;
  for (AclNode* root : {source.get(), copy.get()})
    ForEachNode(*root, [&](AclNode& node) { others += node.StatusIcon.Load() == NodeStatus::Match().Icon ? 0 : 1; });
  EXPECT_EQ(others, 2);
}

}  // namespace
}  // namespace zentorra

/*
 * Checks the folder listing against real temporary folders. It covers each kind of entry with its
 * directory and link flags and raw link text, a folder too big for one read, the root path,
 * failures that keep the system's message and errno, and a folder the account may not open, which
 * lists as empty. ByName turns a listing into a name-keyed map and fails the test on any name
 * listed twice. ReadItemStatus is checked for reporting a link itself rather than what it points
 * to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "PlatformTestSupport.h"
#include "TestSupport.h"
#include "Platform/FolderListing.h"

namespace zentorra::platform {
namespace {

using namespace test_support;
using test::RunAsNobody;
using test::TempFolder;

// Keying by name makes the checks independent of the order the listing returns; emplace's second
// is false for a repeated name, which is reported while the first entry is kept.
std::map<std::string, FolderEntry> ByName(const SystemResult<std::vector<FolderEntry>>& listing) {
  std::map<std::string, FolderEntry> entries;
  for (const FolderEntry& entry : listing.Value) {
    EXPECT_TRUE(entries.emplace(entry.Name, entry).second) << "listed twice: " << entry.Name;
  }
  return entries;
}

TEST(FolderListing, EveryKindOfEntry) {
  TempFolder folder;
  WriteFile(folder / "file.txt", "12345");
  WriteFile(folder / ".hidden");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_directory(folder / ".hidden-dir");
  // The link targets are relative, so LinkTarget must hold the text as written ("sub"), not a
  // resolved path.
  std::filesystem::create_directory_symlink("sub", folder / "link-to-dir");
  std::filesystem::create_symlink("file.txt", folder / "link-to-file");
  std::filesystem::create_symlink("gone/nowhere", folder / "dangling");
  const std::string oddName = "bad\xff\xfe name";  // not UTF-8: the bytes must survive
  WriteFile(folder / oddName);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);

  const auto listing = ListFolder(folder.Path());
  ASSERT_TRUE(listing.Ok()) << listing.Error.Message;
  const auto entries = ByName(listing);
  // Nine entries: two files, two folders, three links, the non-UTF-8 file and the pipe; "." and
  // ".." must be left out.
  EXPECT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries.count("."), 0u);
  EXPECT_EQ(entries.count(".."), 0u);

  struct Expected {
    const char* name;
    bool isDirectory;
    bool isLink;
    const char* target;
  };
  const Expected expected[] = {
      {"file.txt", false, false, ""},     {".hidden", false, false, ""},
      {"sub", true, false, ""},           {".hidden-dir", true, false, ""},
      {"link-to-dir", true, true, "sub"}, {"link-to-file", false, true, "file.txt"},
      {"dangling", false, true, "gone/nowhere"}, {"pipe", false, false, ""},
  };
  // A link to a folder counts as both a directory and a link. The dangling link is neither a
  // directory nor an error: its target text is still read and LinkTargetError stays empty.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(entries.count(e.name), 1u);
    const FolderEntry& entry = entries.at(e.name);
    EXPECT_EQ(entry.IsDirectory, e.isDirectory);
    EXPECT_EQ(entry.IsLink, e.isLink);
    EXPECT_EQ(entry.LinkTarget, e.target);
    EXPECT_EQ(entry.LinkTargetError, "");
  }
  // The odd name is only checked to come back byte for byte; it has no flags to compare.
  ASSERT_EQ(entries.count(oddName), 1u);
}

// More entries than one 64 KiB read returns: the listing must continue across reads.
TEST(FolderListing, LargeFolderNeedsSeveralReads) {
  TempFolder folder;
  const std::string padding(100, 'x');
  constexpr int kCount = 1500;  // about 1500 * 128 bytes of records
  // Each name is its number plus 100 'x's, so 1500 entries at roughly 128 bytes come to about
  // 192000 bytes, or about three 64 KiB reads.
  for (int i = 0; i < kCount; ++i) WriteFile(folder / (std::to_string(i) + padding));
  const auto listing = ListFolder(folder.Path());
  ASSERT_TRUE(listing.Ok()) << listing.Error.Message;
  const auto entries = ByName(listing);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(entries.count(std::to_string(i) + padding), 1u) << i;
}

TEST(FolderListing, RootHasNoDoubledSeparator) {
  const auto listing = ListFolder("/");
  ASSERT_TRUE(listing.Ok()) << listing.Error.Message;
  const auto entries = ByName(listing);
  ASSERT_EQ(entries.count("proc"), 1u);
  // Joining onto "/" must not give "//proc", while any other folder gets exactly one separator.
  EXPECT_EQ(JoinPath("/", "proc"), "/proc");
  EXPECT_EQ(JoinPath("/srv", "proc"), "/srv/proc");
  EXPECT_TRUE(entries.at("proc").IsDirectory);
}

TEST(FolderListing, FailuresCarryTheSystemMessage) {
  TempFolder folder;
  WriteFile(folder / "file");
  // A failed listing carries the strerror text, the errno and an empty Value.
  const auto missing = ListFolder(folder / "missing");
  EXPECT_EQ(missing.Error.Message, "No such file or directory");
  EXPECT_EQ(missing.Error.Code, ENOENT);
  EXPECT_TRUE(missing.Value.empty());
  // Listing a regular file fails with the not-a-directory message rather than listing nothing.
  EXPECT_EQ(ListFolder(folder / "file").Error.Message, "Not a directory");
}

// A folder the account may not list is empty and no failure; the check runs as nobody, since root
// is never refused. Its readable sibling proves the child could reach the place at all.
TEST(FolderListing, FolderTheAccountMayNotListIsEmpty) {
  TempFolder folder;
  const std::string closed = folder / "closed";
  std::filesystem::create_directory(closed);
  WriteFile(closed + "/secret");
  // With 0700, nobody has neither read nor search rights on the folder.
  ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
  const std::string open = folder / "open";
  std::filesystem::create_directory(open);
  WriteFile(open + "/visible");

  // The lambda's result becomes Code: 1 means the closed folder failed or listed something, and 2
  // means the open folder did not list exactly its one file.
  const int code = RunAsNobody([&](std::string&) {
    const auto denied = ListFolder(closed);
    if (!denied.Ok() || !denied.Value.empty()) return 1;
    const auto allowed = ListFolder(open);
    if (!allowed.Ok() || allowed.Value.size() != 1 || allowed.Value[0].Name != "visible") return 2;
    return 0;
  }).Code;
  EXPECT_EQ(code, 0);
}

TEST(ReadItemStatus, OwnLengthNeverFollowed) {
  TempFolder folder;
  WriteFile(folder / "ten", "0123456789");
  std::filesystem::create_symlink("ten", folder / "link");  // a link's own length is its target text's
  const SystemResult<OpenFolder> opened = OpenFolder::Open(folder.Path());
  ASSERT_TRUE(opened.Ok()) << opened.Error.Message;

  const auto file = ReadItemStatus(opened.Value, "ten");
  ASSERT_TRUE(file.Ok()) << file.Error.Message;
  EXPECT_EQ(file.Value.Length, 10);
  EXPECT_TRUE(file.Value.IsRegularFile);
  EXPECT_FALSE(file.Value.IsLink);
  const auto link = ReadItemStatus(opened.Value, "link");
  ASSERT_TRUE(link.Ok()) << link.Error.Message;
  // The link's length is that of its target text "ten", which is 3, not the 10 bytes of the file
  // it names.
  EXPECT_EQ(link.Value.Length, 3);
  EXPECT_TRUE(link.Value.IsLink);
  const auto missing = ReadItemStatus(opened.Value, "missing");
  EXPECT_EQ(missing.Error.Message, "No such file or directory");
  EXPECT_EQ(missing.Error.Code, ENOENT);
}

}  // namespace
}  // namespace zentorra::platform

// Saving and loading whole files through the platform layer, with content of any kind (the snapshot
// file and the CSV exports both save through it).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "NamedPipeTestSupport.h"
#include "Platform/FileLoading.h"
#include "Platform/FileSaving.h"
#include "SnapshotTestSupport.h"
#include "TestSupport.h"

namespace zentorra {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

platform::FileOperationResult SaveText(const std::string& path, const std::string& content) {
  return platform::SaveFile(path, [&content](ByteSink& out) { out.Write(content.data(), content.size()); });
}

using test::FolderEntries;

TEST(FileSaving, WritesExactlyTheBytesGivenOnBothRoads) {
  std::string binary(3 << 20, '\0');
  std::mt19937 random(9);
  for (char& c : binary) c = static_cast<char>(random());
  const std::string contents[] = {
      "Path,Status\r\n\"a\"\"b.txt\",\xE2\x9C\x85\r\n",  // a small UTF-8 CSV
      binary,                                          // longer than the former content
      "",                                              // shorter: nothing of the former one stays
      "x",
  };

  test::TempFolder folder;
  const std::string path = folder / "out.csv";
  for (const std::string& content : contents) {
    const platform::FileOperationResult saved = SaveText(path, content);
    ASSERT_TRUE(saved.Ok()) << saved.Error;
    EXPECT_TRUE(ReadFileBytes(path) == content) << content.size();
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.csv"});

  // A folder that refuses new files: the file is rewritten in place, grown and shrunk alike.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
  for (const std::string& content : contents) {
    const test::ChildResult child = test::RunAsNobody([&](std::string& output) {
      output = SaveText(path, content).Error;
      return output.empty() ? 0 : 1;
    });
    EXPECT_EQ(child.Code, 0) << child.Output;
    EXPECT_TRUE(ReadFileBytes(path) == content) << content.size();
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.csv"});
}

TEST(FileSaving, FailuresAreValuesAndTheWritersOwnFailurePassesThrough) {
  test::TempFolder folder;
  const std::string inMissingFolder = folder / "missing/out.csv";
  const platform::FileOperationResult missing = SaveText(inMissingFolder, "x");
  EXPECT_EQ(missing.SystemError, ENOENT);
  EXPECT_EQ(missing.Error, "Cannot save to '" + inMissingFolder + "': No such file or directory.");

  const std::string path = folder / "kept.csv";
  WriteFileBytes(path, "former");
  EXPECT_THROW(platform::SaveFile(path,
                                  [](ByteSink& out) {
                                    out.Write("half", 4);
                                    throw std::runtime_error("the writer gave up");
                                  }),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(path), "former");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"kept.csv"});

  // A reader that swallows the failure of its source cannot make the load a success. The memory
  // of a process is a regular file whose read fails where nothing is mapped, as at offset 0.
  const platform::FileOperationResult swallowed = platform::LoadFile("/proc/self/mem", [](ByteSource& in) {
    char buffer[16];
    try {
      in.Read(buffer, sizeof buffer);
    } catch (...) {
    }
  });
  EXPECT_EQ(swallowed.SystemError, EIO);
  EXPECT_EQ(swallowed.Error, "Cannot read '/proc/self/mem': Input/output error.");
  EXPECT_EQ(platform::LoadFile(folder / "none", [](ByteSource&) {}).Error,
            "Cannot open '" + (folder / "none") + "': No such file or directory.");
}

// Only a regular file is loaded or saved. A named pipe would hold the open (or a read or write)
// until another program came to its other end, a device would swallow a save or feed a load
// forever, and renaming a new file over either would replace it.
TEST(FileSaving, AnythingButARegularFileIsRefusedAtOnce) {
  test::TempFolder folder;
  const std::string pipe = folder / "pipe";
  const std::string link = folder / "link";
  const std::string subfolder = folder / "sub";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir(subfolder.c_str(), 0755), 0);
  const struct {
    std::string Path;
    int Code;
    std::string Reason;
  } cases[] = {
      {pipe, EINVAL, "Not a regular file"},
      {link, EINVAL, "Not a regular file"},  // the link is followed, as for a file
      {subfolder, EISDIR, "Is a directory"},
      {"/dev/null", EINVAL, "Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    platform::FileOperationResult loaded, saved;
    const auto load = [&] {
      loaded = platform::LoadFile(c.Path, [](ByteSource&) {});
      return loaded.Error;
    };
    const auto save = [&] {
      saved = SaveText(c.Path, "x");
      return saved.Error;
    };
    EXPECT_TRUE(test::CallWithHangGuard(pipe, load)) << "the load waited for a writer";
    EXPECT_EQ(loaded.SystemError, c.Code);
    EXPECT_EQ(loaded.Error, "Cannot open '" + c.Path + "': " + c.Reason + ".");
    EXPECT_TRUE(test::CallWithHangGuard(pipe, save)) << "the save waited for a reader";
    EXPECT_EQ(saved.SystemError, c.Code);
    EXPECT_EQ(saved.Error, "Cannot save to '" + c.Path + "': " + c.Reason + ".");
  }
  // Nothing was made beside the targets, and each is what it was.
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"link", "pipe", "sub"}));
  EXPECT_TRUE(FolderEntries(subfolder).empty());
  struct stat info {};
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(FileSaving, AWriterThatSwallowsAFullDiskStillFails) {
  const test::SmallTmpfs folder("size=64k");
  if (!folder.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";

  const std::string path = folder / "out.csv";
  const std::string line(4096, 'x');
  const platform::FileOperationResult saved = platform::SaveFile(path, [&line](ByteSink& out) {
    for (int i = 0; i < 64; ++i) {
      try {
        out.Write(line.data(), line.size());
      } catch (...) {
      }
    }
  });
  EXPECT_EQ(saved.SystemError, ENOSPC) << saved.Error;
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

}  // namespace
}  // namespace zentorra

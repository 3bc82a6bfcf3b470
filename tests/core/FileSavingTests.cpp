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

  if (::access("/dev/full", W_OK) == 0) {
    // A device is written where it stands, and its refusal is the system's.
    const platform::FileOperationResult full = SaveText("/dev/full", "x");
    EXPECT_EQ(full.SystemError, ENOSPC);
    EXPECT_EQ(full.Error, "Cannot write to '/dev/full': No space left on device.");
  }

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

  // A reader that swallows the failure of its source cannot make the load a success.
  const platform::FileOperationResult swallowed = platform::LoadFile(folder.Path(), [](ByteSource& in) {
    char buffer[16];
    try {
      in.Read(buffer, sizeof buffer);
    } catch (...) {
    }
  });
  EXPECT_EQ(swallowed.Error, "Cannot read '" + folder.Path() + "': Is a directory.");
  EXPECT_EQ(platform::LoadFile(folder / "none", [](ByteSource&) {}).Error,
            "Cannot open '" + (folder / "none") + "': No such file or directory.");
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

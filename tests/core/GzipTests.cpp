#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "Models/GzipReader.h"
#include "Models/GzipWriter.h"
#include "Models/ReadAheadSource.h"
#include "Models/SnapshotFileError.h"
#include "Platform/ByteStream.h"
#include "SnapshotTestSupport.h"
#include "TestSupport.h"

namespace zentorra {
namespace {

using testing::Gunzip;
using testing::Gzip;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using test::TempFolder;

// Text that compresses like a snapshot's: repeating member names and rule texts, varying names.
std::string SnapshotLikeText(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += R"({"Name":"file-)" + std::to_string(random() % 100000) + R"(.docx","Rules":[{"Identity":"BUILTIN\\Users",)";
    text += R"("Rights":"Read \u0026 Execute"}],"Size":)" + std::to_string(random()) + "},";
  }
  text.resize(size);
  return text;
}

std::string Compress(const std::string& text, int workers, std::size_t piece) {
  StringSink sink;
  GzipWriter writer(sink, workers);
  for (std::size_t pos = 0; pos < text.size(); pos += piece)
    writer.Write(text.data() + pos, std::min(piece, text.size() - pos));
  writer.Finish();
  return sink.Take();
}

std::string Decompress(const std::string& bytes) {
  StringSource source(bytes);
  GzipReader reader(source);
  std::string text;
  char buffer[70000];  // not a power of two: output boundaries fall anywhere
  while (const std::size_t n = reader.Read(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

// The standard output of a shell command that reads no input.
std::string CommandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed");
  return out;
}

TEST(GzipWriter, BlocksJoinIntoOneMemberThatZlibAndGunzipRead) {
  constexpr std::size_t kBlock = GzipWriter::kBlockSize;
  TempFolder folder;
  struct Case {
    const char* what;
    std::size_t size;
    int workers;
  };
  const Case cases[] = {
      {"empty text", 0, 4},
      {"one byte", 1, 4},
      {"less than a block, on the caller's thread", kBlock - 1, 4},
      {"exactly one block, then an empty final block", kBlock, 4},
      {"exactly three blocks", 3 * kBlock, 2},
      {"many blocks on one worker", 7 * kBlock + 12345, 1},
      {"many blocks on many workers", 9 * kBlock + 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = SnapshotLikeText(c.size, static_cast<unsigned>(c.size));
    const std::string bytes = Compress(text, c.workers, 16384);
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10));
    EXPECT_EQ(Gunzip(bytes), text) << "zlib's inflater, which checks the CRC-32 and the length";
    EXPECT_EQ(Decompress(bytes), text);
    const std::string path = folder / "text.gz";
    WriteFileBytes(path, bytes);
    EXPECT_EQ(CommandOutput("gunzip -c " + path), text);
  }
}

TEST(GzipWriter, ManyWorkersGiveTheBytesOfOne) {
  // The cuts and dictionaries do not depend on timing, so the member is the same on any machine.
  const std::string text = SnapshotLikeText(5 * GzipWriter::kBlockSize + 777, 3);
  const std::string one = Compress(text, 1, 100000);
  EXPECT_EQ(Compress(text, 8, 4096), one);
  // Priming each block with the text before it keeps the size close to one zlib stream's.
  EXPECT_LT(one.size(), Gzip(text).size() * 101 / 100);
}

TEST(GzipReader, ReadsWhatOtherWritersMake) {
  TempFolder folder;
  const std::string text = SnapshotLikeText(3 * GzipWriter::kBlockSize + 99, 11);
  const std::string path = folder / "text.json";
  WriteFileBytes(path, text);
  // The sequential writer used before: one zlib stream at the same settings and header.
  gz_header header{};
  header.os = 10;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"gzip -6", CommandOutput("gzip -6 -c " + path)},
      {"gzip -1 (short blocks, other codes)", CommandOutput("gzip -1 -c " + path)},
      {"gzip -n (no name field)", CommandOutput("gzip -n -c " + path)},
      {"one zlib stream, zlib's own header", Gzip(text)},
      {"one zlib stream with the fixed header", Gzip(text, &header)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decompress(c.bytes), text);
  }
}

// A source that yields `size` bytes of 'x' and then fails, or never ends when `size` is 0.
class ScriptedSource final : public ByteSource {
 public:
  explicit ScriptedSource(std::size_t size) : size_(size) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (size_ == 0) {
      std::fill(buffer, buffer + capacity, 'x');
      return capacity;
    }
    if (given_ == size_) throw SnapshotFileError("the source broke");
    const std::size_t n = std::min(capacity, size_ - given_);
    std::fill(buffer, buffer + n, 'x');
    given_ += n;
    return n;
  }

 private:
  std::size_t size_;
  std::size_t given_ = 0;
};

TEST(ReadAheadSource, HandsOverEveryByteThenTheFailure) {
  const std::size_t size = 3 * ReadAheadSource::kBufferSize + 5;
  ScriptedSource source(size);
  ReadAheadSource ahead(source);
  std::size_t total = 0;
  char buffer[65536];
  try {
    while (const std::size_t n = ahead.Read(buffer, sizeof buffer)) total += n;
    ADD_FAILURE() << "the failure was lost";
  } catch (const SnapshotFileError& e) {
    EXPECT_STREQ(e.what(), "the source broke");
  }
  EXPECT_EQ(total, size);
}

TEST(ReadAheadSource, StopsWhenItsReaderLeavesEarly) {
  // An endless source: the thread must stop when the reader is destroyed, not fill forever.
  ScriptedSource endless(0);
  {
    ReadAheadSource ahead(endless);
    char buffer[100];
    EXPECT_EQ(ahead.Read(buffer, sizeof buffer), sizeof buffer);
  }
  SUCCEED();
}

}  // namespace
}  // namespace zentorra

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Models/AclJsonContext.h"
#include "Models/AclJsonReader.h"
#include "Models/GzipWriter.h"
#include "Models/SnapshotFile.h"
#include "Models/TreeMemoryBudget.h"
#include "NamedPipeTestSupport.h"
#include "Platform/Linux/AvailableMemoryTesting.h"
#include "SnapshotTestSupport.h"
#include "TestSupport.h"

namespace zentorra {
namespace {

using testing::ExampleSnapshot;
using testing::Gunzip;
using testing::Gzip;
using testing::kExampleText;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using testing::WriteText;
using test::TempFolder;

using test::FolderEntries;

std::string LoadFailure(const std::string& path) {
  try {
    LoadSnapshot(path);
  } catch (const SnapshotFileError& e) {
    return e.what();
  }
  return "(loaded)";
}

// Overwrites four little-endian bytes at `offset` from the end.
std::string WithTrailerWord(std::string bytes, std::size_t fromEnd, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - fromEnd + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::uint32_t TrailerWord(const std::string& bytes, std::size_t fromEnd) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[bytes.size() - fromEnd + i]);
  return value;
}

// A flat snapshot of `count` files with random numbers for names: text that compresses poorly, so
// its compressed size grows with `count` (about 20 bytes a file).
AclNodePtr RandomNames(int count, unsigned seed) {
  auto root = std::make_shared<AclNode>();
  root->Name = "root";
  root->RelativePath = ".";
  root->IsDirectory = true;
  std::mt19937_64 random(seed);
  for (int i = 0; i < count; ++i) {
    auto child = std::make_unique<AclNode>();
    child->Name = std::to_string(random());
    child->RelativePath = child->Name;
    root->Children.push_back(std::move(child));
  }
  return root;
}

TEST(SnapshotFile, SavesTheExactHeaderAndTextAndLoadsItBack) {
  TempFolder folder;
  const std::string path = folder / "example.json.gz";
  SaveSnapshot(*ExampleSnapshot(), path);

  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 18u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0A", 10));
  EXPECT_EQ(Gunzip(bytes), kExampleText);
  EXPECT_EQ(TrailerWord(bytes, 4), kExampleText.size());
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"example.json.gz"});

  const AclNodePtr loaded = LoadSnapshot(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(WriteText(*loaded), kExampleText);
}

TEST(SnapshotFile, LargeTextStreamsThroughManyBuffers) {
  // Several megabytes of text, so every buffer of both directions fills and drains many times.
  auto root = std::make_shared<AclNode>();
  root->Name = "root";
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    auto child = std::make_unique<AclNode>();
    child->Name = "file-" + std::to_string(random()) + "-\u5831\U0001F600";
    child->RelativePath = "dir\\" + child->Name;
    child->Size = random();
    child->Rules = std::make_shared<const std::vector<AclRule>>(std::vector<AclRule>{
        testing::MakeRule(("user" + std::to_string(i % 97)).c_str(), "Read & Execute", "S-1-5-21-1-2-3-1001", "Read")});
    root->Children.push_back(std::move(child));
  }
  TempFolder folder;
  const std::string path = folder / "big.json.gz";
  SaveSnapshot(*root, path);
  const std::string text = WriteText(*root);
  ASSERT_GT(text.size(), 4u * GzipWriter::kBlockSize);
  EXPECT_EQ(Gunzip(ReadFileBytes(path)), text);
  const AclNodePtr loaded = LoadSnapshot(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(WriteText(*loaded), text);
}

TEST(SnapshotFile, ReadsWhatAnyGzipWriterMayProduce) {
  TempFolder folder;
  const std::string compact(kExampleText);
  const std::string plain = Gzip(compact);

  // Every optional header field, another time, XFL and OS.
  gz_header header{};
  header.time = 1700000000;
  header.xflags = 2;
  header.os = 3;
  std::string extra = "AB\x02\x00xy";
  header.extra = reinterpret_cast<Bytef*>(extra.data());
  header.extra_len = static_cast<uInt>(extra.size());
  char name[] = "snapshot.json";
  char comment[] = "a comment";
  header.name = reinterpret_cast<Bytef*>(name);
  header.comment = reinterpret_cast<Bytef*>(comment);
  header.hcrc = 1;
  const std::string fancy = Gzip(compact, &header);
  ASSERT_EQ(fancy[3] & 0x1E, 0x1E);

  // Trailing whitespace after the object, so a cut inside the compressed data can still leave the
  // whole object.
  const std::string padded = Gzip(compact + std::string(200000, ' '));

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain member", plain},
      {"optional header fields", fancy},
      {"no trailer", plain.substr(0, plain.size() - 8)},
      {"cut inside the CRC", plain.substr(0, plain.size() - 6)},
      {"cut inside the length", plain.substr(0, plain.size() - 2)},
      {"cut inside the compressed data, after the text's object", padded.substr(0, padded.size() - 12)},
      {"the text over three members", Gzip(compact.substr(0, 100)) + Gzip(compact.substr(100, 7)) + Gzip(compact.substr(107))},
      {"empty members around the text", Gzip("") + plain + Gzip("") + Gzip(" ")},
      {"a later member's header cut short", plain + Gzip(" ").substr(0, 5)},
      {"text with spaces, lower-case escapes and literal characters",
       Gzip("\xEF\xBB\xBF{ \"Name\": \"Projects\", \"RelativePath\": \".\", \"IsDirectory\": true,\n"
            "\"Rules\": [{\"Identity\": \"BUILTIN\\\\Users\", \"Rights\": \"Read & Execute\", \"Sid\": \"S-1-5-32-545\",\n"
            "\"RawRights\": \"ReadAndExecute\"}], \"Children\": [{\"Name\": \"\xE5\xA0\xB1\xE5\x91\x8A.txt\",\n"
            "\"RelativePath\": \"\\u5831\\u544a.txt\", \"IsDirectory\": false, \"Rules\": [{\"Identity\": \"BUILTIN\\\\Users\",\n"
            "\"Rights\": \"Read \\u0026 Execute\", \"Sid\": \"S-1-5-32-545\", \"RawRights\": \"ReadAndExecute\"}],\n"
            "\"Children\": [], \"Size\": 1536, \"FileCount\": 1, \"DirectoryCount\": 0, \"StatusIcon\": \"\\u26a0\\ufe0f\",\n"
            "\"StatusColor\": \"DarkOrange\"}], \"Size\": 1536, \"FileCount\": 1, \"DirectoryCount\": 0,\n"
            "\"StatusIcon\": \"\xE2\x9D\x8C\", \"StatusColor\": \"Red\"}\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "case.json.gz";
    WriteFileBytes(path, c.bytes);
    AclNodePtr loaded;
    ASSERT_NO_THROW(loaded = LoadSnapshot(path));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(WriteText(*loaded), kExampleText);
  }

  const std::string path = folder / "null.json.gz";
  WriteFileBytes(path, Gzip("null"));
  EXPECT_EQ(LoadSnapshot(path), nullptr);
}

TEST(SnapshotFile, RejectsHostileFilesWithAClearReason) {
  TempFolder folder;
  const std::string compact(kExampleText);
  const std::string good = Gzip(compact);
  std::string randomBytes(4096, '\0');
  std::mt19937 random(42);
  for (char& c : randomBytes) c = static_cast<char>(random());
  std::string randomBody = good.substr(0, 10) + randomBytes;
  std::string damaged = good;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  std::string reservedFlags = good;
  reservedFlags[3] = static_cast<char>(0xE0);
  std::string otherMethod = good;
  otherMethod[2] = 7;
  // FHCRC set, followed by a header CRC that cannot match.
  const std::string badHeaderCrc = good.substr(0, 3) + '\x02' + good.substr(4, 6) + "\xA5\x5A" + good.substr(10);

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"empty file", "", "gzip"},
      {"one byte", "\x1F", "gzip"},
      {"plain JSON", compact, "gzip"},
      {"random bytes", randomBytes, "gzip"},
      {"random bytes after a gzip header", randomBody, ""},
      {"CRC-32 mismatch", WithTrailerWord(good, 8, TrailerWord(good, 8) ^ 1), "CRC-32"},
      {"length mismatch", WithTrailerWord(good, 4, TrailerWord(good, 4) + 1), "length"},
      {"2 GB claimed length", WithTrailerWord(good, 4, 0x80000000u), "length"},
      {"damaged compressed data", damaged, ""},
      {"reserved header flags", reservedFlags, "gzip"},
      {"compression method 7", otherMethod, "compression method 7"},
      {"header CRC mismatch", badHeaderCrc, "CRC of its gzip header"},
      {"cut inside the header", good.substr(0, 6), "the file ends inside a gzip header (at byte 6 "},
      {"cut in the middle of the text", good.substr(0, good.size() / 2), "ends before the compressed data does"},
      {"empty text", Gzip(""), "empty"},
      {"comment", Gzip(R"({"Name":"a"/*c*/})"), "byte"},
      {"trailing comma", Gzip(R"({"Rules":[{},]})"), "byte"},
      {"second value", Gzip(compact + compact), "root"},
      {"fraction", Gzip(R"({"Size":1.0})"), "Size"},
      {"exponent", Gzip(R"({"Size":1e3})"), "Size"},
      {"number in quotes", Gzip(R"({"Size":"12"})"), "Size"},
      {"32-bit overflow", Gzip(R"({"FileCount":2147483648})"), "FileCount"},
      {"null IsDirectory", Gzip(R"({"IsDirectory":null})"), "IsDirectory"},
      {"nesting past 64", Gzip(R"({"X":)" + std::string(65, '[') + std::string(65, ']') + "}"), "64"},
      {"invalid UTF-8", Gzip("{\"Name\":\"\xC3\x28\"}"), "encoding"},
      {"surrogate bytes written raw", Gzip("{\"Name\":\"\xED\xA0\x80\"}"), "at byte 9: A string is not valid UTF-8 (the byte ED,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "hostile.json.gz";
    WriteFileBytes(path, c.bytes);
    const std::string message = LoadFailure(path);
    EXPECT_NE(message, "(loaded)");
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

// What follows a member's trailer is read as zcat reads it: another member, whose text continues
// the text, or a fault named with its offset.
TEST(SnapshotFile, BytesAfterAMemberAreAnotherMemberOrAFault) {
  TempFolder folder;
  const std::string good = Gzip(std::string(kExampleText));
  const std::string offset = std::to_string(good.size());
  // A header announcing a file name that never ends.
  const std::string endlessName = std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03", 10) + "snapshot.json";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"text", good + "garbage", "not another gzip member (at byte " + offset + " "},
      {"zero bytes", good + std::string(8, '\0'), "not another gzip member (at byte " + offset + " "},
      {"half a signature", good + "\x1F\x8C", "not another gzip member (at byte " + offset + " "},
      {"more JSON in a second member", good + Gzip(R"({"Name":"other"})"), "must not be followed by other values"},
      {"a file name field that never ends", endlessName, "the file name field of a gzip header (at byte 23 "},
      {"the same after part of the text", Gzip(std::string(kExampleText.substr(0, 50))) + endlessName,
       "the file name field of a gzip header (at byte " +
           std::to_string(Gzip(std::string(kExampleText.substr(0, 50))).size() + endlessName.size()) + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / "more.json.gz";
    WriteFileBytes(path, c.bytes);
    const std::string message = LoadFailure(path);
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

TEST(SnapshotFile, AFileCutInsideItsCompressedDataSaysSo) {
  // Many deflate blocks, so the cuts fall inside the first, a middle and a late block.
  TempFolder folder;
  const std::string path = folder / "cut.json.gz";
  SaveSnapshot(*RandomNames(20000, 5), path);
  const std::string whole = ReadFileBytes(path);
  for (const std::size_t length : {std::size_t{40}, whole.size() / 2, whole.size() * 9 / 10}) {
    WriteFileBytes(path, std::string_view(whole).substr(0, length));
    const std::string message = LoadFailure(path);
    EXPECT_NE(message.find("the file ends before the compressed data does"), std::string::npos)
        << length << ": " << message;
    EXPECT_NE(message.find("at byte " + std::to_string(length)), std::string::npos) << message;
  }
}

// The growth of the process's peak resident size from the last Reset. Peak-RSS bookkeeping is
// Linux-only; the reset makes the peak of one step alone visible.
class PeakResidentSize {
 public:
  bool Reset() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    before_ = PeakKiB();
    return static_cast<bool>(reset);
  }
  long GrowthKiB() const { return PeakKiB() - before_; }

 private:
  static long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0L;
  }
  long before_ = 0;
};

// A text of `head`, then whole repetitions of `unit` for about `length` bytes, then `tail`, made as
// it is read.
class RepeatingSource final : public ByteSource {
 public:
  RepeatingSource(std::string head, std::string_view unit, std::size_t length, std::string tail)
      : head_(std::move(head)), tail_(std::move(tail)), length_(length / unit.size() * unit.size()) {
    while (block_.size() < 65536) block_ += unit;
    block_.resize(65536 / unit.size() * unit.size());
  }
  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (pos_ < head_.size()) return Copy(buffer, capacity, std::string_view(head_).substr(pos_));
    const std::size_t inRepeat = pos_ - head_.size();
    if (inRepeat < length_) {
      const std::size_t at = inRepeat % block_.size();
      return Copy(buffer, std::min(capacity, length_ - inRepeat), std::string_view(block_).substr(at));
    }
    return Copy(buffer, capacity, std::string_view(tail_).substr(std::min(tail_.size(), inRepeat - length_)));
  }

 private:
  std::size_t Copy(char* buffer, std::size_t capacity, std::string_view from) {
    const std::size_t n = std::min(capacity, from.size());
    std::memcpy(buffer, from.data(), n);
    pos_ += n;
    return n;
  }
  std::string head_, tail_, block_;
  std::size_t length_;
  std::size_t pos_ = 0;
};

// A value that is thrown away, of any length, is checked as it passes and never held.
TEST(SnapshotText, AThrownAwayValueCostsNoMemory) {
  PeakResidentSize peak;
  if (!peak.Reset()) GTEST_SKIP() << "cannot reset the peak resident size here";
  constexpr std::size_t kLength = std::size_t{48} << 20;
  struct Case {
    const char* what;
    const char* head;
    std::string_view unit;
    std::string tail;
    std::string outcome;  // the root's name, or a part of the rejection
  };
  const Case cases[] = {
      {"a string value", R"({"Name":"Root","Junk":")", "x", R"("})", "Root"},
      {"escapes and characters", R"({"Junk":{"a":[")", "\\u00e9\\n\\uD800\\uD83D\\uDE00\\\\\\\"\xE5\xA0\xB1", R"("]},"Name":"Root"})", "Root"},
      {"a member name", R"({"Name":"Root",")", "y", R"(":1})", "Root"},
      {"a name in a thrown-away object", R"({"Junk":{")", "z", R"(":1},"Name":"Root"})", "Root"},
      {"a string where a number belongs", R"({"Size":")", "1", R"("})", "\"Size\""},
      {"an ill-formed byte at its end", R"({"Junk":")", "x", "\xFF\"}", "at byte " + std::to_string(9 + kLength)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatingSource source(c.head, c.unit, kLength, c.tail);
    peak.Reset();
    std::string outcome;
    try {
      outcome = AclJsonContext::Default().Read(source)->Name;
    } catch (const SnapshotFileError& e) {
      outcome = e.what();
    }
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
    EXPECT_LT(peak.GrowthKiB(), 24 * 1024) << "the value was held in memory";
  }
}

TEST(SnapshotFile, ReadsAGzipBombInConstantMemory) {
  PeakResidentSize peak;
  if (!peak.Reset()) GTEST_SKIP() << "cannot reset the peak resident size here";

  // 256 MiB of text, a few MiB compressed: a node object followed by whitespace.
  TempFolder folder;
  const std::string path = folder / "bomb.json.gz";
  {
    // zlib's fastest level: the test is about reading, and level 6 takes seconds over 256 MiB.
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string compressed;
    std::string out(1 << 16, '\0');
    const auto feed = [&](const std::string& data, int flush) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      stream.avail_in = static_cast<uInt>(data.size());
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        compressed.append(out.data(), out.size() - stream.avail_out);
      } while (stream.avail_out == 0);
    };
    feed(std::string(kExampleText), Z_NO_FLUSH);
    const std::string spaces(1 << 20, ' ');
    for (int i = 0; i < 256; ++i) feed(spaces, Z_NO_FLUSH);
    feed("", Z_FINISH);
    deflateEnd(&stream);
    ASSERT_LT(compressed.size(), 4u << 20);
    WriteFileBytes(path, compressed);
  }
  peak.Reset();
  const AclNodePtr loaded = LoadSnapshot(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(WriteText(*loaded), kExampleText);
  EXPECT_LT(peak.GrowthKiB(), 32 * 1024) << "the text was held in memory, not streamed";
}

TEST(SnapshotFile, LoadReportsTheSystemsReason) {
  TempFolder folder;
  const std::string missing = LoadFailure(folder / "missing.json.gz");
  EXPECT_NE(missing.find("missing.json.gz"), std::string::npos) << missing;
  EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
  const std::string isFolder = LoadFailure(folder.Path());
  EXPECT_NE(isFolder.find("Is a directory"), std::string::npos) << isFolder;
}

// A named pipe picked as the file ends in a failure at once, instead of waiting for another
// program to come to its other end.
TEST(SnapshotFile, ANamedPipeIsRefusedAtOnce) {
  TempFolder folder;
  const std::string pipe = folder / "pipe.json.gz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const auto load = [&] { return LoadFailure(pipe); };
  const auto save = [&]() -> std::string {
    try {
      SaveSnapshot(*ExampleSnapshot(), pipe);
    } catch (const SnapshotFileError& e) {
      return e.what();
    }
    return "(saved)";
  };
  EXPECT_EQ(test::CallWithHangGuard(pipe, load), "Cannot open '" + pipe + "': Not a regular file.");
  EXPECT_EQ(test::CallWithHangGuard(pipe, save), "Cannot save to '" + pipe + "': Not a regular file.");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"pipe.json.gz"});
  struct stat info {};
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// ---------------------------------------------------------------------------------------------
// A load stops before its tree outgrows the memory there is.

// The process's room, as the load sees it, while the object lives.
class AvailableMemoryOverride {
 public:
  explicit AvailableMemoryOverride(std::uint64_t bytes) { platform::testing::SetAvailableMemoryForTesting(bytes); }
  ~AvailableMemoryOverride() { platform::testing::ClearAvailableMemoryForTesting(); }
};

// A root with `count` empty child objects: three bytes of text for each whole node.
std::string EmptyChildren(int count) {
  std::string text = R"({"Name":"root","Children":[{})";
  for (int i = 1; i < count; ++i) text += ",{}";
  return text + "]}";
}

// The nodes read before the load stopped for want of memory; -1 when it failed otherwise or loaded.
long NodesReadBeforeRunningOut(const std::function<void()>& load) {
  try {
    load();
  } catch (const SnapshotFileError& e) {
    std::smatch match;
    const std::string message = e.what();
    const std::regex form(std::string(kTreeOutgrowsMemory) + ": ([0-9]+) nodes read so far");
    if (std::regex_match(message, match, form)) return std::stol(match[1]);
    ADD_FAILURE() << message;
  }
  return -1;
}

TEST(SnapshotMemory, ATreeThatWouldOutgrowTheRoomStopsWithItsCause) {
  // 1.8 MB of text, about 100 MiB of tree. With a room of 64 MiB the tree may grow to 48 MiB, so an
  // estimate of less than about half a node per "{}" would let the whole tree through.
  constexpr int kCount = 600'000;
  const std::string text = EmptyChildren(kCount);
  TempFolder folder;
  const std::string path = folder / "empty-children.json.gz";
  WriteFileBytes(path, Gzip(text));
  {
    const AvailableMemoryOverride room(64 << 20);
    for (const std::size_t runBytes : {std::size_t{0}, kSnapshotRunBytes, std::size_t{4096}}) {
      SCOPED_TRACE("run bytes " + std::to_string(runBytes));
      const long nodes = NodesReadBeforeRunningOut([&] {
        StringSource source(text);
        ReadSnapshotText(source, runBytes);
      });
      EXPECT_GT(nodes, 0);
      EXPECT_LT(nodes, kCount);
    }
    const long nodes = NodesReadBeforeRunningOut([&] { LoadSnapshot(path); });
    EXPECT_GT(nodes, 0);
    EXPECT_LT(nodes, kCount);
  }
  // The machine's own room holds this tree many times over.
  const AclNodePtr loaded = LoadSnapshot(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Children.size(), static_cast<std::size_t>(kCount));
  StringSource source(text);
  EXPECT_EQ(ReadSnapshotText(source, 0)->Children.size(), static_cast<std::size_t>(kCount));
}

// ---------------------------------------------------------------------------------------------
// Saving never destroys the file it replaces.

class SnapshotSave : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = folder_ / "snapshot.json.gz";
    SaveSnapshot(*ExampleSnapshot(), target_);
    before_ = ReadFileBytes(target_);
  }

  // The former file is unchanged and nothing else was left in its folder.
  void ExpectUntouched() {
    EXPECT_EQ(ReadFileBytes(target_), before_);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"snapshot.json.gz"});
  }

  TempFolder folder_;
  std::string target_;
  std::string before_;
};

TEST_F(SnapshotSave, TooDeepASnapshotLeavesTheFormerFile) {
  EXPECT_THROW(SaveSnapshot(*testing::Chain(32, false), target_), SnapshotFileError);
  ExpectUntouched();
  EXPECT_THROW(SaveSnapshot(*testing::Chain(31, true), target_), SnapshotFileError);
  ExpectUntouched();
}

TEST_F(SnapshotSave, ReplacesTheFileKeepingItsModeAndFollowingALink) {
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  AclNode other;
  other.Name = "other";
  const std::string link = folder_ / "link.json.gz";
  ASSERT_EQ(::symlink("snapshot.json.gz", link.c_str()), 0);
  SaveSnapshot(other, link);

  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Gunzip(ReadFileBytes(target_)), WriteText(other));
  EXPECT_EQ(FolderEntries(folder_.Path()), (std::vector<std::string>{"link.json.gz", "snapshot.json.gz"}));
}

// Root saving over a user's snapshot must not take the file over: the user could no longer
// write their own file afterwards.
TEST_F(SnapshotSave, ReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  ASSERT_EQ(::chown(target_.c_str(), 65534, 65534), 0);
  SaveSnapshot(*ExampleSnapshot(), target_);
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

// An access ACL shows in the mode bits only as its mask: copying the bits alone would hand the
// mask's rights to the owning group and drop the named entries.
TEST_F(SnapshotSave, ReplacedFileKeepsItsAccessAcl) {
  const auto aclText = [](const std::string& path) {
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) return std::string("(none)");
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text != nullptr ? text : "(none)";
    acl_free(text);
    acl_free(acl);
    return result;
  };
  acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
  ASSERT_NE(acl, nullptr);
  const int set = acl_set_file(target_.c_str(), ACL_TYPE_ACCESS, acl);
  acl_free(acl);
  if (set != 0) GTEST_SKIP() << "no POSIX ACLs on this file system";
  const std::string before = aclText(target_);

  SaveSnapshot(*ExampleSnapshot(), target_);
  EXPECT_EQ(aclText(target_), before);
}

TEST_F(SnapshotSave, NewFileGetsTheModeOfAPlainCreate) {
  const mode_t mask = ::umask(022);
  const std::string fresh = folder_ / "fresh.json.gz";
  SaveSnapshot(*ExampleSnapshot(), fresh);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SnapshotSave, UnwritablePlacesFailWithTheSystemsReason) {
  // A parent that is a regular file.
  const std::string underFile = target_ + "/x.json.gz";
  try {
    SaveSnapshot(*ExampleSnapshot(), underFile);
    ADD_FAILURE() << "saved";
  } catch (const SnapshotFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
  ExpectUntouched();
  // The target is a folder; no path at all.
  EXPECT_THROW(SaveSnapshot(*ExampleSnapshot(), folder_.Path()), SnapshotFileError);
  ExpectUntouched();
  EXPECT_THROW(SaveSnapshot(*ExampleSnapshot(), ""), SnapshotFileError);
}

// Runs `save` as the unprivileged user nobody (root ignores permissions) and returns its message,
// "" when it succeeded.
std::string SaveAsNobody(const AclNode& root, const std::string& path) {
  const test::ChildResult child = test::RunAsNobody([&](std::string&) {
    SaveSnapshot(root, path);
    return 0;
  });
  if (child.Code == 0) return "";
  if (child.Code == test::kChildThrew && !child.Output.empty()) return child.Output;
  return "child ended with " + std::to_string(child.Code) + ": " + child.Output;
}

TEST_F(SnapshotSave, FolderWithoutWritePermission) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
  AclNode other;
  other.Name = "other";
  // Neither the folder (root's, 0755) nor the file (root's, 0644) may be written by nobody.
  const std::string denied = SaveAsNobody(other, target_);
  EXPECT_NE(denied.find("Permission denied"), std::string::npos) << denied;
  ExpectUntouched();

  // A file that nobody may write, in that same folder, is rewritten in place.
  ASSERT_EQ(::chmod(target_.c_str(), 0666), 0);
  EXPECT_EQ(SaveAsNobody(other, target_), "");
  EXPECT_EQ(Gunzip(ReadFileBytes(target_)), WriteText(other));
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"snapshot.json.gz"});

  // ... but never when the snapshot cannot be written at all.
  before_ = ReadFileBytes(target_);
  const std::string tooDeep = SaveAsNobody(*testing::Chain(32, false), target_);
  EXPECT_NE(tooDeep.find("64"), std::string::npos) << tooDeep;
  ExpectUntouched();
}

// The in-place rewrite of a folder that refuses new files replaces the whole file, whether the
// new snapshot is longer or shorter than the former one: nothing of the former one is left after it.
TEST_F(SnapshotSave, InPlaceRewriteReplacesTheWholeFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
  ASSERT_EQ(::chown(target_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
  for (const AclNodePtr& snapshot : {RandomNames(20000, 1), ExampleSnapshot(), RandomNames(300, 2)}) {
    EXPECT_EQ(SaveAsNobody(*snapshot, target_), "");
    const std::string bytes = ReadFileBytes(target_);
    const std::string text = WriteText(*snapshot);
    EXPECT_EQ(Gunzip(bytes), text);
    EXPECT_EQ(TrailerWord(bytes, 4), text.size()) << "the file does not end with the new member";
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"snapshot.json.gz"});
  }
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
}

// A full disk under a folder that refuses new files: the new snapshot does not fit, and the former
// one must survive byte for byte instead of being cut short.
TEST(SnapshotSaveFullDisk, InPlaceRewriteLeavesTheFormerFileWhenTheNewOneDoesNotFit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs and to switch to the user nobody";
  const test::SmallTmpfs folder("size=1m,mode=0755");
  if (!folder.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";

  const std::string locked = folder / "locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string target = locked + "/snapshot.json.gz";
  SaveSnapshot(*RandomNames(20, 3), target);
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const std::string before = ReadFileBytes(target);

  const AclNodePtr big = RandomNames(200000, 4);  // several MiB compressed
  const std::string message = SaveAsNobody(*big, target);
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_NE(message.find(target), std::string::npos) << message;
  EXPECT_TRUE(ReadFileBytes(target) == before) << "the former file was changed";
  EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"snapshot.json.gz"});
  EXPECT_NO_THROW(LoadSnapshot(target));
}

TEST(SnapshotSaveFullDisk, LeavesTheFormerFileAndNoTemporaryFile) {
  const test::SmallTmpfs folder("size=64k");
  if (!folder.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";

  const std::string target = folder / "snapshot.json.gz";
  SaveSnapshot(*ExampleSnapshot(), target);
  const std::string before = ReadFileBytes(target);

  // Incompressible names: far more than 64 KiB even after compression.
  auto big = std::make_shared<AclNode>();
  std::mt19937_64 random(3);
  for (int i = 0; i < 4000; ++i) {
    auto child = std::make_unique<AclNode>();
    for (int k = 0; k < 4; ++k) child->Name += std::to_string(random());
    big->Children.push_back(std::move(child));
  }
  try {
    SaveSnapshot(*big, target);
    ADD_FAILURE() << "saved";
  } catch (const SnapshotFileError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(target), before);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"snapshot.json.gz"});
}

}  // namespace
}  // namespace zentorra

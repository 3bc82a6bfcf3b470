/*
 * Builds snapshot trees and their expected JSON text for the tests. It also round-trips trees
 * through the default AclJsonContext writer and reader over in-memory sinks and sources. Gzip and
 * Gunzip call zlib directly, so compressed files can be made and checked without the code under
 * test. ExampleSnapshot and kExampleText hold the same names, paths, rules and sizes, so a test
 * can compare a write of one against the other.
 */
#pragma once
// Helpers shared by the snapshot text and snapshot file tests.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <zlib.h>

#include "Helpers/Utf8.h"
#include "Models/AclJsonContext.h"
#include "Models/AclNode.h"
#include "Models/NodeStatus.h"
#include "Platform/ByteStream.h"

namespace zentorra::testing {

inline std::string WriteText(const AclNode& root) {
  StringSink sink;
  AclJsonContext::Default().Write(root, sink);
  return sink.Take();
}

inline AclNodePtr ReadText(std::string_view text) {
  StringSource source(text);
  return AclJsonContext::Default().Read(source);
}

// What a name becomes after a write and a read: each ill-formed sequence one U+FFFD.
inline std::string Canonical(std::string_view text) {
  std::string out;
  // DecodeUtf8 moves pos past what it consumed, and re-encoding each decoded code point gives the
  // text that a write after a read would hold.
  for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

inline AclRule MakeRule(const char* identity, const char* rights, const char* sid, const char* rawRights) {
  AclRule rule;
  rule.Identity = InternedString::Intern(identity);
  rule.Rights = InternedString::Intern(rights);
  // A null sid or rawRights leaves that field unset, so rules without them can be built too.
  if (sid) rule.Sid = InternedString::Intern(sid);
  if (rawRights) rule.RawRights = InternedString::Intern(rawRights);
  return rule;
}

// The folder of the format's worked example: one folder, one file that shares its rule list.
inline AclNodePtr ExampleSnapshot() {
  // One vector is shared by both nodes, as the folder and its file share their rule list in the
  // example.
  auto rules = std::make_shared<const std::vector<AclRule>>(
      std::vector<AclRule>{MakeRule("BUILTIN\\Users", "Read & Execute", "S-1-5-32-545", "ReadAndExecute")});
  auto root = std::make_shared<AclNode>();
  root->Name = "Projects";
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = rules;
  root->Size = 1536;
  root->FileCount = 1;
  NodeStatus::Mismatch().ApplyTo(*root);
  auto file = std::make_unique<AclNode>();
  file->Name = "\u5831\u544A.txt";
  file->RelativePath = "\u5831\u544A.txt";
  file->Rules = rules;
  file->Size = 1536;
  file->FileCount = 1;
  NodeStatus::Missing().ApplyTo(*file);
  root->Children.push_back(std::move(file));
  return root;
}

inline constexpr std::string_view kExampleText =
    R"({"Name":"Projects","RelativePath":".","IsDirectory":true,"Rules":[{"Identity":"BUILTIN\\Users","Rights":"Read \u0026 Execute","Sid":"S-1-5-32-545","RawRights":"ReadAndExecute"}],"Children":[{"Name":"\u5831\u544A.txt","RelativePath":"\u5831\u544A.txt","IsDirectory":false,"Rules":[{"Identity":"BUILTIN\\Users","Rights":"Read \u0026 Execute","Sid":"S-1-5-32-545","RawRights":"ReadAndExecute"}],"Children":[],"Size":1536,"FileCount":1,"DirectoryCount":0,"StatusIcon":"\u26A0\uFE0F","StatusColor":"DarkOrange"}],"Size":1536,"FileCount":1,"DirectoryCount":0,"StatusIcon":"\u274C","StatusColor":"Red"})";

// A chain of folders: the deepest node lies `depth` levels below the root.
inline AclNodePtr Chain(int depth, bool deepestHasRule) {
  auto root = std::make_shared<AclNode>();
  // tip walks down to the newest child each round; with depth 0 the root itself is the tip and
  // takes the rule.
  AclNode* tip = root.get();
  for (int d = 0; d < depth; ++d) {
    tip->Children.push_back(std::make_unique<AclNode>());
    tip = tip->Children.back().get();
  }
  if (deepestHasRule)
    tip->Rules = std::make_shared<const std::vector<AclRule>>(
        std::vector<AclRule>{MakeRule("Everyone", "Read", "S-1-1-0", "Read")});
  return root;
}

// A gzip member made by zlib itself, independent of the code under test. `header` adds the
// optional fields; without it zlib writes its own minimal header.
inline std::string Gzip(std::string_view text, gz_header* header = nullptr) {
  z_stream stream{};
  // A windowBits of 31 is 15 plus 16, which asks zlib for a gzip wrapper rather than a zlib one.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  if (header != nullptr && deflateSetHeader(&stream, header) != Z_OK) throw std::runtime_error("deflateSetHeader");
  // The slack beyond deflateBound leaves room for the optional header fields, so that one Z_FINISH
  // call can end the stream; if it cannot, rc is not Z_STREAM_END and the call throws.
  std::string out(deflateBound(&stream, text.size()) + 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  return out;
}

// The text of the first gzip member, by zlib itself.
inline std::string Gunzip(std::string_view bytes) {
  z_stream stream{};
  // A windowBits of 31 makes inflate accept only a gzip header.
  if (inflateInit2(&stream, 31) != Z_OK) throw std::runtime_error("inflateInit2");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[65536];
  int rc;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("inflate");
  return out;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened yields an empty string rather than an error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked once here, so it catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zentorra::testing

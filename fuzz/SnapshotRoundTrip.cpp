#include "SnapshotRoundTrip.h"

#include <cstdio>
#include <cstdlib>

#include "MemoryFile.h"
#include "Models/AclJsonContext.h"
#include "Models/ByteStream.h"
#include "Models/GzipWriter.h"
#include "Models/SnapshotFile.h"
#include "Models/SnapshotFileError.h"

namespace zentorra::fuzz {
namespace {

[[noreturn]] void Finding(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "snapshot round trip: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::string WriteText(const AclNode& root) {
  StringSink sink;
  try {
    AclJsonContext::Default().Write(root, sink);
  } catch (const SnapshotFileError& error) {
    Finding("an accepted snapshot cannot be written", error.what());
  }
  return sink.Take();
}

}  // namespace

std::string GzipSnapshotText(std::string_view text) {
  StringSink file;
  GzipWriter gzip(file);
  gzip.Write(text.data(), text.size());
  gzip.Finish();
  return file.Take();
}

void CheckSnapshotFile(std::string_view fileBytes) {
  static MemoryFile file;
  AclNodePtr root;
  try {
    root = LoadSnapshot(file.Hold(fileBytes));
  } catch (const SnapshotFileError&) {
    return;  // a rejection is a correct answer to most inputs
  }
  // The literal null has no tree to write.
  if (!root) return;

  const std::string first = WriteText(*root);
  AclNodePtr again;
  try {
    again = LoadSnapshot(file.Hold(GzipSnapshotText(first)));
  } catch (const SnapshotFileError& error) {
    Finding("the written text of an accepted snapshot is rejected", error.what());
  }
  if (!again) Finding("the written text of an accepted snapshot reads as null");
  const std::string second = WriteText(*again);
  if (first != second) {
    std::fprintf(stderr, "first text:  %s\nsecond text: %s\n", first.c_str(), second.c_str());
    Finding("writing, reading and writing again changed the text");
  }
}

}  // namespace zentorra::fuzz

/*
 * Property checks for the snapshot reader, shared by the fuzz targets. CheckSnapshotFile loads
 * bytes through an in-memory file, writes an accepted tree as text, gzips and reloads that text,
 * and requires the second write to equal the first. CheckRunsReadLikeWhole turns each read into
 * one comparable string through Outcome and requires run sizes 1 and 64 to match the whole read.
 * Every disagreement goes to Finding, which aborts so the fuzzer keeps the input. Out-of-memory
 * rejections are skipped.
 */
#include "SnapshotRoundTrip.h"

#include <cstdio>
#include <cstdlib>

#include "MemoryFile.h"
#include "Models/AclJsonContext.h"
#include "Models/AclJsonReader.h"
#include "Models/GzipWriter.h"
#include "Models/SnapshotFile.h"
#include "Models/SnapshotFileError.h"
#include "Models/TreeMemoryBudget.h"
#include "Platform/ByteStream.h"

namespace zentorra::fuzz {
namespace {

// Aborts instead of throwing, so the fuzzer records the input; ": " and the detail appear only
// when a detail is given.
[[noreturn]] void Finding(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "snapshot round trip: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A tree the reader accepted but the writer rejects is itself a finding.
std::string WriteText(const AclNode& root) {
  StringSink sink;
  try {
    AclJsonContext::Default().Write(root, sink);
  } catch (const SnapshotFileError& error) {
    Finding("an accepted snapshot cannot be written", error.what());
  }
  return sink.Take();
}

// The machine's memory at the moment, not the input, decides this rejection: two reads of one input
// may well differ in it.
bool RanOutOfMemory(std::string_view message) { return message.starts_with(kTreeOutgrowsMemory); }

constexpr std::string_view kRejected = "rejected: ";

// The written text of what `text` reads to, "null", or the rejection.
std::string Outcome(std::string_view text, std::size_t runBytes) {
  StringSource source(text);
  try {
    // A run size of 0 reads the text whole, as the call for `whole` relies on.
    const AclNodePtr root = ReadSnapshotText(source, runBytes);
    return root ? WriteText(*root) : "null";
  } catch (const SnapshotFileError& error) {
    return std::string(kRejected) + error.what();
  }
}

bool OutcomeRanOutOfMemory(const std::string& outcome) {
  return outcome.starts_with(kRejected) && RanOutOfMemory(std::string_view(outcome).substr(kRejected.size()));
}

}  // namespace

void CheckRunsReadLikeWhole(std::string_view text) {
  // Without the whole read there is nothing to compare the runs against.
  const std::string whole = Outcome(text, 0);
  if (OutcomeRanOutOfMemory(whole)) return;
  for (const std::size_t runBytes : {1u, 64u}) {
    const std::string inRuns = Outcome(text, runBytes);
    if (OutcomeRanOutOfMemory(inRuns)) return;
    // The strings include a rejection's message, so both reads must fail in the same way.
    if (inRuns != whole) {
      std::fprintf(stderr, "run bytes %zu\nwhole:   %s\nin runs: %s\n", runBytes, whole.c_str(), inRuns.c_str());
      Finding("reading in runs differs from reading the text whole");
    }
  }
}

std::string GzipSnapshotText(std::string_view text) {
  StringSink file;
  GzipWriter gzip(file);
  gzip.Write(text.data(), text.size());
  gzip.Finish();
  return file.Take();
}

void CheckSnapshotFile(std::string_view fileBytes) {
  // One memfd serves every input and both loads; Hold truncates first, so no bytes from a longer
  // earlier input remain.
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
    if (RanOutOfMemory(error.what())) return;
    Finding("the written text of an accepted snapshot is rejected", error.what());
  }
  if (!again) Finding("the written text of an accepted snapshot reads as null");
  const std::string second = WriteText(*again);
  // The first written text, not the raw input, is the reference, since the writer may reformat the
  // input.
  if (first != second) {
    std::fprintf(stderr, "first text:  %s\nsecond text: %s\n", first.c_str(), second.c_str());
    Finding("writing, reading and writing again changed the text");
  }
}

}  // namespace zentorra::fuzz

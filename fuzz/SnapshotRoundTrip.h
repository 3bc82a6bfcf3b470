#pragma once
// The property every snapshot fuzz target checks.

#include <string>
#include <string_view>

namespace zentorra::fuzz {

// Loads `fileBytes` as a snapshot file through LoadSnapshot. When the reader accepts them, the
// tree is written as text, that text is gzipped and loaded again, and the second tree is written:
// the two texts must be byte-for-byte equal. Aborts (a finding) when they differ, when a load
// fails with anything but SnapshotFileError, or when an accepted tree cannot be written or read
// back. A second load that runs out of the machine's memory proves nothing either way.
void CheckSnapshotFile(std::string_view fileBytes);

// Reads `text` whole and in runs of a few sizes: each must come to the same tree, or to the same
// rejection at the same byte. Aborts when they do not, unless one of them ran out of memory.
void CheckRunsReadLikeWhole(std::string_view text);

// `text` as a snapshot file: one gzip member made by the program's own writer.
std::string GzipSnapshotText(std::string_view text);

}  // namespace zentorra::fuzz

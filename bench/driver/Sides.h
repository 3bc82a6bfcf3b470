#pragma once
// One side of a comparison: a folder scanned now, or a saved snapshot file. Every command that
// takes a tree goes through here.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/ScanReaders.h"
#include "Models/AclNode.h"

namespace zentorra::bench {

struct Side {
  AclNodePtr Root;
  std::size_t Errors = 0;  // records of the scan; 0 for a loaded snapshot
  double Seconds = 0;      // scanning or loading
  bool Scanned = false;
  ScanConcurrency Concurrency;  // the scan's readers; zero for a loaded snapshot
};

// Scans `path` when it is a folder (with `maxWorkers` readers; 0 lets the scan size them itself),
// else loads it as a snapshot file.
Side LoadSide(const std::string& path, int maxWorkers = 0);

// Checks before any work that `file` can be written, so a long scan is not wasted on a bad target.
void CheckSaveTarget(const std::string& file);

// Writes the snapshot `root` to `file`; returns the seconds it took.
double SaveSide(const AclNode& root, const std::string& file);

// Nodes of the tree, the root included, counted by walking it (a loaded snapshot's totals are
// whatever its file says).
std::int64_t NodeCount(const AclNode& root);

}  // namespace zentorra::bench

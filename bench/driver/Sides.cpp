#include "Sides.h"

#include <filesystem>
#include <vector>

#include "BenchCommand.h"
#include "Engine/RuleCaches.h"
#include "Engine/TreeScan.h"
#include "Models/ScanErrorItem.h"
#include "Models/SnapshotFile.h"

namespace zentorra::bench {

Side LoadSide(const std::string& path, int maxWorkers) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) {
    RuleCaches caches;  // a fresh set, as every scan of the program starts
    Side side;
    ScanErrorBag errors;
    const double start = NowSeconds();
    side.Root = BuildDataTreeFast(path, {}, nullptr, &errors, caches, maxWorkers, &side.Concurrency);
    side.Seconds = NowSeconds() - start;
    side.Errors = errors.size();
    side.Scanned = true;
    return side;
  }
  if (std::filesystem::exists(status)) {
    Side side;
    const double start = NowSeconds();
    try {
      side.Root = LoadSnapshot(path);
    } catch (const SnapshotFileError& error) {
      throw BenchError(error.what());
    }
    side.Seconds = NowSeconds() - start;
    if (!side.Root) throw BenchError(path + ": the snapshot file holds no snapshot (null)");
    return side;
  }
  throw BenchError(path + ": no such folder or snapshot file");
}

void CheckSaveTarget(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::absolute(file).parent_path();
  if (!std::filesystem::is_directory(parent)) throw BenchError(file + ": no such folder " + parent.string());
}

double SaveSide(const AclNode& root, const std::string& file) {
  const double start = NowSeconds();
  try {
    SaveSnapshot(root, file);
  } catch (const SnapshotFileError& error) {
    throw BenchError(error.what());
  }
  return NowSeconds() - start;
}

std::int64_t NodeCount(const AclNode& root) {
  std::int64_t count = 0;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode* node = pending.back();
    pending.pop_back();
    ++count;
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
  return count;
}

}  // namespace zentorra::bench

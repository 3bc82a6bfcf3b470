// scan DIR [--save FILE] [--workers N]: times one scan, reports how many reads it kept in flight and
// measures the memory of the tree it builds. Without --workers the scan sizes its readers itself.

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "BenchCommand.h"
#include "Models/AclNode.h"
#include "Sides.h"

namespace zentorra::bench {
namespace {

constexpr const char* kUsage = "DIR [--save FILE] [--workers N]";

struct Sharing {
  std::int64_t Files = 0;
  std::int64_t FilesSharingFolderList = 0;
  std::size_t DistinctLists = 0;
};

Sharing CountSharing(const AclNode& root) {
  Sharing sharing;
  std::unordered_set<const void*> lists{root.Rules.get()};
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode* folder = pending.back();
    pending.pop_back();
    for (const auto& child : folder->Children) {
      lists.insert(child->Rules.get());
      if (child->IsDirectory) {
        pending.push_back(child.get());
      } else {
        ++sharing.Files;
        sharing.FilesSharingFolderList += child->Rules == folder->Rules;
      }
    }
  }
  sharing.DistinctLists = lists.size();
  return sharing;
}

int RunScan(const std::vector<std::string>& raw) {
  const Arguments args(raw, {"save", "workers"});
  args.ExpectPositional(1, std::string("scan ") + kUsage);
  if (args.Has("save")) CheckSaveTarget(args.Text("save"));

  const std::int64_t peakBefore = PeakResidentBytes();
  const std::int64_t heapBefore = HeapInUseBytes();
  const Side side = LoadSide(args.Positional()[0], static_cast<int>(args.Number("workers", 0, 1, 4096)));
  const std::int64_t peakAfter = PeakResidentBytes();
  const std::int64_t heapAfter = HeapInUseBytes();
  const AclNode& root = *side.Root;
  const std::int64_t nodes = NodeCount(root);
  const std::int64_t items = nodes - 1;  // the root is not an item of the scan
  const Sharing sharing = CountSharing(root);

  std::printf("items:           %s (%s files, %s folders)\n", Grouped(items).c_str(),
              Grouped(root.FileCount).c_str(), Grouped(root.DirectoryCount).c_str());
  std::printf("errors:          %zu\n", side.Errors);
  std::printf("seconds:         %.3f\n", side.Seconds);
  std::printf("items/s:         %s\n",
              Grouped(side.Seconds > 0 ? static_cast<std::int64_t>(items / side.Seconds) : 0).c_str());
  std::printf("readers:         %d at the end, %d at most%s\n", side.Concurrency.Readers,
              side.Concurrency.PeakReaders, args.Has("workers") ? " (fixed)" : " (found by the scan)");
  std::printf("peak memory:     %.1f MiB more than before the scan\n",
              static_cast<double>(peakAfter - peakBefore) / (1024.0 * 1024.0));
  std::printf("bytes per node:  %.0f (peak growth / %s nodes)\n",
              static_cast<double>(peakAfter - peakBefore) / static_cast<double>(nodes), Grouped(nodes).c_str());
  std::printf("heap per node:   %.0f (heap held by the finished tree / nodes)\n",
              static_cast<double>(heapAfter - heapBefore) / static_cast<double>(nodes));
  std::printf("sizeof(AclNode): %zu\n", sizeof(AclNode));
  std::printf("rule lists:      %s list objects for %s nodes", Grouped(static_cast<std::int64_t>(sharing.DistinctLists)).c_str(),
              Grouped(nodes).c_str());
  if (sharing.Files > 0)
    std::printf("; %.1f%% of files hold their folder's",
                100.0 * static_cast<double>(sharing.FilesSharingFolderList) / static_cast<double>(sharing.Files));
  std::printf("\n");

  if (args.Has("save")) std::printf("saved in:        %.3f s\n", SaveSide(root, args.Text("save")));
  return 0;
}

const CommandRegistration registration(Command{
    "scan", kUsage, "scan a folder and print items, errors, seconds, items per second and memory per node", RunScan});

}  // namespace
}  // namespace zentorra::bench

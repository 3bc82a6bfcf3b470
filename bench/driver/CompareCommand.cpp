// compare SRC DST [--save-source FILE] [--save-dest FILE]: times the comparison of two trees.

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "BenchCommand.h"
#include "Engine/Comparison.h"
#include "Models/AclNode.h"
#include "Models/NodeStatus.h"
#include "Sides.h"

namespace zentorra::bench {
namespace {

constexpr const char* kUsage = "SRC DST [--save-source FILE] [--save-dest FILE]";

// Tallies of nodes by status icon; None collects every node whose icon matches none of the four
// statuses.
struct StatusCounts {
  std::int64_t Match = 0, Mismatch = 0, Missing = 0, Extra = 0, None = 0;
};

// Walks the tree with an explicit stack rather than recursion, so deep trees cannot exhaust the
// call stack. Each node is counted exactly once.
StatusCounts CountStatuses(const AclNode& root) {
  StatusCounts counts;
  std::vector<const AclNode*> pending{&root};
  while (!pending.empty()) {
    const AclNode* node = pending.back();
    pending.pop_back();
    const InternedString icon = node->StatusIcon.Load();
    if (icon == NodeStatus::Match().Icon) ++counts.Match;
    else if (icon == NodeStatus::Mismatch().Icon) ++counts.Mismatch;
    else if (icon == NodeStatus::Missing().Icon) ++counts.Missing;
    else if (icon == NodeStatus::Extra().Icon) ++counts.Extra;
    else ++counts.None;
    for (const auto& child : node->Children) pending.push_back(child.get());
  }
  return counts;
}

// "loaded" or "scanned" comes from side.Scanned, so the line shows whether the seconds were spent
// reading a snapshot or walking a folder.
void PrintSide(const char* label, const std::string& path, const Side& side) {
  std::printf("%-7s %s: %s nodes, %zu errors, %s in %.3f s\n", label, path.c_str(),
              Grouped(NodeCount(*side.Root)).c_str(), side.Errors, side.Scanned ? "scanned" : "loaded", side.Seconds);
}

void PrintCounts(const char* label, const StatusCounts& c) {
  std::printf("%-7s match %s, mismatch %s, missing %s, extra %s, no status %s\n", label, Grouped(c.Match).c_str(),
              Grouped(c.Mismatch).c_str(), Grouped(c.Missing).c_str(), Grouped(c.Extra).c_str(),
              Grouped(c.None).c_str());
}

int RunCompare(const std::vector<std::string>& raw) {
  const Arguments args(raw, {"save-source", "save-dest"});
  // The usage text is built from kUsage, so it stays the same as the one shown by --help.
  args.ExpectPositional(2, std::string("compare ") + kUsage);
  // Save targets are checked before either tree is loaded, so a bad path fails before any time is
  // spent loading.
  for (const char* option : {"save-source", "save-dest"})
    if (args.Has(option)) CheckSaveTarget(args.Text(option));

  const std::string& sourcePath = args.Positional()[0];
  const std::string& destPath = args.Positional()[1];
  const Side source = LoadSide(sourcePath);
  PrintSide("source", sourcePath, source);
  const Side dest = LoadSide(destPath);
  PrintSide("dest", destPath, dest);

  // CompareDataModels fills this through the last pointer; it feeds both the printed pair count
  // and the rate.
  std::int32_t pairs = 0;
  const double start = NowSeconds();
  CompareDataModels(*source.Root, *dest.Root, {}, nullptr, &pairs);
  // Only the comparison call is timed; the loads have their own seconds in each Side, and the
  // saves come later.
  const double seconds = NowSeconds() - start;

  std::printf("pairs:   %s\n", Grouped(pairs).c_str());
  PrintCounts("source", CountStatuses(*source.Root));
  PrintCounts("dest", CountStatuses(*dest.Root));
  // The seconds > 0 guard avoids a division by zero when the comparison finishes within one clock
  // tick, and prints 0 pairs/s instead.
  std::printf("compare: %.3f s (%s pairs/s)\n", seconds,
              Grouped(seconds > 0 ? static_cast<std::int64_t>(pairs / seconds) : 0).c_str());

  // Saving runs after the counts are printed, so the statuses it writes are the ones just counted,
  // and its time stays out of the compare figure.
  if (args.Has("save-source"))
    std::printf("source saved in %.3f s\n", SaveSide(*source.Root, args.Text("save-source")));
  if (args.Has("save-dest")) std::printf("dest saved in %.3f s\n", SaveSide(*dest.Root, args.Text("save-dest")));
  return 0;
}

// This static object runs at start-up and adds "compare" to the registry before main looks
// commands up.
const CommandRegistration registration(Command{
    "compare", kUsage, "compare two trees (each a folder or a snapshot file) and print status counts and seconds",
    RunCompare});

}  // namespace
}  // namespace zentorra::bench

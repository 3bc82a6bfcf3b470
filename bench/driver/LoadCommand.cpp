// load FILE [--save FILE]: times the load of a snapshot file and, optionally, saving it again.

#include <cstdio>
#include <filesystem>

#include "BenchCommand.h"
#include "Sides.h"

namespace zentorra::bench {
namespace {

constexpr const char* kUsage = "FILE [--save FILE]";

// Checks that FILE is a regular file, so a missing path gives a one-line error before any load
// starts.
int RunLoad(const std::vector<std::string>& raw) {
  const Arguments args(raw, {"save"});
  args.ExpectPositional(1, std::string("load ") + kUsage);
  const std::string& file = args.Positional()[0];
  if (!std::filesystem::is_regular_file(file)) throw BenchError(file + ": no such snapshot file");
  // The save target is checked before the load, so a bad path fails before time is spent loading.
  if (args.Has("save")) CheckSaveTarget(args.Text("save"));

  // The peak never goes down, so the printed figure counts only memory used beyond any earlier
  // peak; a load that stays below that peak shows 0.
  const std::int64_t peakBefore = PeakResidentBytes();
  const Side side = LoadSide(file);
  const std::int64_t peakAfter = PeakResidentBytes();
  const std::int64_t nodes = NodeCount(*side.Root);

  std::printf("nodes:           %s\n", Grouped(nodes).c_str());
  std::printf("file bytes:      %s\n", Grouped(static_cast<std::int64_t>(std::filesystem::file_size(file))).c_str());
  std::printf("seconds:         %.3f\n", side.Seconds);
  std::printf("peak memory:     %.1f MiB more than before the load\n",
              static_cast<double>(peakAfter - peakBefore) / (1024.0 * 1024.0));
  if (args.Has("save")) std::printf("saved in:        %.3f s\n", SaveSide(*side.Root, args.Text("save")));
  return 0;
}

const CommandRegistration registration(Command{
    "load", kUsage, "load a snapshot file, print its node count and seconds, optionally save it again", RunLoad});

}  // namespace
}  // namespace zentorra::bench

// ratios FILE [--rounds N]: save, load and compare figures of one snapshot file, each set beside a
// tool doing the same work on the same data in the same run (gzip -6 for the save, gunzip for the
// load), since on a shared machine only ratios taken back to back mean anything.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCommand.h"
#include "Engine/Comparison.h"
#include "Sides.h"

namespace zentorra::bench {
namespace {

constexpr const char* kUsage = "FILE [--rounds N]";

std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds a shell command took; a failing command ends the benchmark.
double TimeCommand(const std::string& command) {
  const double start = NowSeconds();
  if (std::system(command.c_str()) != 0) throw BenchError("failed: " + command);
  return NowSeconds() - start;
}

int RunRatios(const std::vector<std::string>& raw) {
  const Arguments args(raw, {"rounds"});
  args.ExpectPositional(1, std::string("ratios ") + kUsage);
  const std::string& file = args.Positional()[0];
  if (!std::filesystem::is_regular_file(file)) throw BenchError(file + ": no such snapshot file");
  const int rounds = static_cast<int>(args.Number("rounds", 3, 1, 100));

  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("zentorra-ratios-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{scratch};
  const std::string text = (scratch / "text.json").string();
  const std::string saved = (scratch / "saved.json.gz").string();
  TimeCommand("gunzip -c " + Quoted(file) + " > " + Quoted(text));

  std::printf("%-6s %9s %9s %6s   %9s %9s %6s   %9s %11s\n", "round", "save s", "gzip -6", "ratio", "load s",
              "gunzip", "ratio", "compare s", "pairs");
  for (int round = 1; round <= rounds; ++round) {
    const double gunzipSeconds = TimeCommand("gunzip -c " + Quoted(file) + " > /dev/null");
    const Side source = LoadSide(file);
    if (round == 1)
      std::printf("load peak memory (whole process, first load): %.1f MiB\n",
                  static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    const double gzipSeconds = TimeCommand("gzip -6 -c " + Quoted(text) + " > /dev/null");
    const double saveSeconds = SaveSide(*source.Root, saved);

    const Side dest = LoadSide(file);
    std::int32_t pairs = 0;
    const double start = NowSeconds();
    CompareDataModels(*source.Root, *dest.Root, {}, nullptr, &pairs);
    const double compareSeconds = NowSeconds() - start;

    std::printf("%-6d %9.3f %9.3f %6.2f   %9.3f %9.3f %6.2f   %9.3f %11s\n", round, saveSeconds, gzipSeconds,
                saveSeconds / gzipSeconds, source.Seconds, gunzipSeconds, source.Seconds / gunzipSeconds,
                compareSeconds, Grouped(pairs).c_str());
    std::fflush(stdout);
  }
  return 0;
}

const CommandRegistration registration(Command{
    "ratios", kUsage,
    "time save, load and compare of a snapshot file beside gzip -6 and gunzip on the same data, as ratios",
    RunRatios});

}  // namespace
}  // namespace zentorra::bench

// Snapshot file throughput over a synthetic tree of 1,000,000 nodes.
//
// Figures: MB of JSON text per second (the uncompressed text, 10^6 bytes), and the peak resident
// size of each benchmark (the peak is reset when it starts, so it shows that benchmark alone).
//
// Set ZENTORRA_BENCH_TEXT=/some/file to also get the uncompressed text there, for timing the
// gzip and gunzip tools on the same bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Models/AclJsonContext.h"
#include "Models/NodeStatus.h"
#include "Models/SnapshotFile.h"
#include "Platform/ByteStream.h"

namespace zentorra {
namespace {

constexpr int kNodeCount = 1'000'000;

const char* const kWords[] = {
    "Budget",   "Report",  "Quarterly", "final",    "Draft",     "Invoice", "Minutes", "Meeting", "Project",
    "Plan",     "Design",  "Review",    "Customer", "Contracts", "Archive", "Backup",  "Photos",  "2023",
    "2024",     "Q1",      "Q2",        "v2",       "notes",     "Sales",   "HR",      "Legal",   "Marketing",
    "\u5831\u544A", "\u8B70\u4E8B\u9332", "R\u00E9sum\u00E9", "\u00DCbersicht", "copy (2)", "O'Brien",
    "R&D", "Specs+Tests", "old"};
const char* const kExtensions[] = {".docx", ".xlsx", ".pdf", ".txt", ".png", ".jpg", ".msg", ".pptx", ".csv", ".zip"};

struct Principal {
  const char* identity;
  const char* sid;
};
const Principal kPrincipals[] = {
    {"BUILTIN\\Administrators", "S-1-5-32-544"},
    {"NT AUTHORITY\\SYSTEM", "S-1-5-18"},
    {"BUILTIN\\Users", "S-1-5-32-545"},
    {"CREATOR OWNER", "S-1-3-0"},
    {"Everyone", "S-1-1-0"},
    {"alice", "S-1-5-21-3623811015-3361044348-30300820-1104"},
    {"bob", "S-1-5-21-3623811015-3361044348-30300820-1105"},
    {"Finance Team", "S-1-5-21-3623811015-3361044348-30300820-2201"},
    {"Domain Admins", "S-1-5-21-3623811015-3361044348-30300820-512"},
};
struct Access {
  const char* rights;
  const char* raw;
};
const Access kAccess[] = {
    {"Full control", "FullControl"},
    {"Modify", "Modify"},
    {"Read & Execute", "ReadAndExecute"},
    {"Read", "Read"},
    {"Write", "Write"},
    {"Read / Write", "Read / Write"},
    {"Special", "ReadData, ReadAttributes, Synchronize"},
};

// A pool of shared rule lists of 3 to 5 rules, as a scan leaves them.
std::vector<RuleList> MakeRuleLists(std::mt19937& random) {
  std::vector<RuleList> lists;
  for (int i = 0; i < 24; ++i) {
    std::vector<AclRule> rules;
    const int count = 3 + static_cast<int>(random() % 3);
    std::vector<int> picked;
    while (static_cast<int>(picked.size()) < count) {
      const int p = static_cast<int>(random() % std::size(kPrincipals));
      if (std::find(picked.begin(), picked.end(), p) == picked.end()) picked.push_back(p);
    }
    std::sort(picked.begin(), picked.end());
    for (int p : picked) {
      const Access& access = kAccess[random() % std::size(kAccess)];
      AclRule rule;
      rule.Identity = InternedString::Intern(kPrincipals[p].identity);
      rule.Sid = InternedString::Intern(kPrincipals[p].sid);
      rule.Rights = InternedString::Intern(access.rights);
      rule.RawRights = InternedString::Intern(access.raw);
      rules.push_back(rule);
    }
    lists.push_back(std::make_shared<const std::vector<AclRule>>(std::move(rules)));
  }
  return lists;
}

std::string RandomName(std::mt19937& random, bool isFile) {
  std::string name = kWords[random() % std::size(kWords)];
  const int more = static_cast<int>(random() % 3);
  for (int i = 0; i < more; ++i) {
    name += (random() % 2) ? " " : "_";
    name += kWords[random() % std::size(kWords)];
  }
  name += " " + std::to_string(random() % 1000);
  if (isFile) name += kExtensions[random() % std::size(kExtensions)];
  return name;
}

void ApplyStatus(std::mt19937& random, AclNode& node) {
  switch (random() % 8) {
    case 0: break;  // never compared
    case 1: NodeStatus::Mismatch().ApplyTo(node); break;
    case 2: NodeStatus::Missing().ApplyTo(node); break;
    case 3: NodeStatus::Extra().ApplyTo(node); break;
    default: NodeStatus::Match().ApplyTo(node); break;
  }
}

// Folders six levels deep with six subfolders each, 127 or 128 files in each deepest folder:
// 1,000,000 nodes in all. Files mostly share their folder's list.
AclNodePtr BuildTree() {
  std::mt19937 random(2024);
  const std::vector<RuleList> lists = MakeRuleLists(random);
  auto root = std::make_shared<AclNode>();
  root->Name = "Share";
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = lists[0];
  int made = 1;
  constexpr int kFanOut = 6;
  constexpr int kFolderDepth = 5;
  int folders = 0;
  for (int d = 1, width = kFanOut; d <= kFolderDepth; ++d, width *= kFanOut) folders += width;
  int leafFolders = 1;
  for (int d = 0; d < kFolderDepth; ++d) leafFolders *= kFanOut;
  const int files = kNodeCount - 1 - folders;

  // Iterative build: (node, depth) pairs still to fill.
  std::vector<std::pair<AclNode*, int>> pending{{root.get(), 0}};
  int leafIndex = 0;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    const auto childPath = [&](const std::string& name) {
      return depth == 0 ? name : node->RelativePath + "\\" + name;
    };
    if (depth < kFolderDepth) {
      for (int i = 0; i < kFanOut; ++i) {
        auto folder = std::make_unique<AclNode>();
        folder->Name = RandomName(random, false);
        folder->RelativePath = childPath(folder->Name);
        folder->IsDirectory = true;
        folder->Rules = (random() % 4 == 0) ? lists[random() % lists.size()] : node->Rules;
        ApplyStatus(random, *folder);
        pending.push_back({folder.get(), depth + 1});
        node->Children.push_back(std::move(folder));
        ++made;
      }
    } else {
      const int count = files / leafFolders + (leafIndex < files % leafFolders ? 1 : 0);
      ++leafIndex;
      for (int i = 0; i < count; ++i) {
        auto file = std::make_unique<AclNode>();
        file->Name = RandomName(random, true);
        file->RelativePath = childPath(file->Name);
        file->Rules = (random() % 10 == 0) ? lists[random() % lists.size()] : node->Rules;
        file->Size = static_cast<std::int64_t>(random() % 5'000'000);
        file->FileCount = 1;
        ApplyStatus(random, *file);
        node->Children.push_back(std::move(file));
        ++made;
      }
    }
  }
  if (made != kNodeCount) std::abort();
  return root;  // totals are not needed for the file's throughput
}

struct Fixture {
  AclNodePtr tree = BuildTree();
  std::string text;
  std::string path;

  Fixture() {
    StringSink sink;
    AclJsonContext::Default().Write(*tree, sink);
    text = sink.Take();
    if (const char* out = std::getenv("ZENTORRA_BENCH_TEXT")) {
      std::ofstream file(out, std::ios::binary | std::ios::trunc);
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    path = (std::filesystem::temp_directory_path() / ("zentorra-bench-" + std::to_string(::getpid()) + ".json.gz"))
               .string();
    SaveSnapshot(*tree, path);
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Report(benchmark::State& state, const Fixture& fixture, double baseMiB) {
  state.counters["text_MB"] = static_cast<double>(fixture.text.size()) / 1e6;
  state.counters["text_MB/s"] =
      benchmark::Counter(static_cast<double>(fixture.text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["RSS_start_MiB"] = baseMiB;
  const double peak = StatusMiB("VmHWM");
  state.counters["RSS_peak_MiB"] = peak;
  state.counters["RSS_growth_MiB"] = peak - baseMiB;
}

// A sink that only counts: the JSON writer's own cost.
class NullSink final : public ByteSink {
 public:
  void Write(const char*, std::size_t size) override { bytes += size; }
  std::size_t bytes = 0;
};

void BM_WriteText(benchmark::State& state) {
  Fixture& fixture = Shared();
  ResetPeak();
  const double base = StatusMiB("VmRSS");
  for (auto _ : state) {
    NullSink sink;
    AclJsonContext::Default().Write(*fixture.tree, sink);
    benchmark::DoNotOptimize(sink.bytes);
  }
  Report(state, fixture, base);
}

void BM_ReadText(benchmark::State& state) {
  Fixture& fixture = Shared();
  ResetPeak();
  const double base = StatusMiB("VmRSS");
  for (auto _ : state) {
    StringSource source(fixture.text);
    AclNodePtr tree = AclJsonContext::Default().Read(source);
    state.PauseTiming();
    tree.reset();  // freeing a million nodes is not reading
    state.ResumeTiming();
  }
  Report(state, fixture, base);
}

void BM_SaveSnapshot(benchmark::State& state) {
  Fixture& fixture = Shared();
  ResetPeak();
  const double base = StatusMiB("VmRSS");
  for (auto _ : state) SaveSnapshot(*fixture.tree, fixture.path);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(fixture.path)) / 1e6;
  Report(state, fixture, base);
}

void BM_LoadSnapshot(benchmark::State& state) {
  Fixture& fixture = Shared();
  ResetPeak();
  const double base = StatusMiB("VmRSS");
  for (auto _ : state) {
    AclNodePtr tree = LoadSnapshot(fixture.path);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  Report(state, fixture, base);
}

BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zentorra

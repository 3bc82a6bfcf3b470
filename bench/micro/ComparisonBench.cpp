// The cost of comparing two snapshots once they are in memory: pairing children by name, the
// rule test of each pair and the status writes. Scanning is timed by zentorra-bench instead.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Comparison.h"
#include "Engine/TreeScan.h"

namespace zentorra {
namespace {

RuleList TypicalRules() {
  auto rules = std::make_shared<std::vector<AclRule>>();
  for (const char* identity : {"BUILTIN\\Administrators", "NT AUTHORITY\\SYSTEM", "Unix User\\alice"}) {
    AclRule rule;
    rule.Identity = InternedString::Intern(identity);
    rule.Rights = InternedString::Intern("Full Control");
    rule.RawRights = InternedString::Intern("FullControl");
    rule.Sid = InternedString::Intern("S-1-22-1-1000");
    rules->push_back(rule);
  }
  return rules;
}

// `folders` folders of `files` files each below the root, in the scan's child order. Each tree has
// its own (equal) rule lists, so every pair runs the whole rule test.
AclNodePtr WideTree(int folders, int files) {
  const RuleList rules = TypicalRules();
  auto root = std::make_shared<AclNode>();
  root->Name = "root";
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = rules;
  for (int f = 0; f < folders; ++f) {
    auto folder = std::make_unique<AclNode>();
    folder->Name = "Folder_" + std::to_string(f);
    folder->RelativePath = folder->Name;
    folder->IsDirectory = true;
    folder->Rules = rules;
    for (int i = 0; i < files; ++i) {
      auto file = std::make_unique<AclNode>();
      file->Name = "document_" + std::to_string(i) + ".docx";
      file->RelativePath = folder->Name + "\\" + file->Name;
      file->Rules = rules;
      file->FileCount = 1;
      folder->Children.push_back(std::move(file));
    }
    root->Children.push_back(std::move(folder));
  }
  CalculateTotals(*root, {});
  return root;
}

void BM_CompareDataModels(benchmark::State& state) {
  const auto folders = static_cast<int>(state.range(0));
  const auto files = static_cast<int>(state.range(1));
  const AclNodePtr source = WideTree(folders, files);
  const AclNodePtr dest = WideTree(folders, files);
  std::int32_t pairs = 0;
  for (auto _ : state) {
    pairs = 0;
    CompareDataModels(*source, *dest, {}, nullptr, &pairs);
  }
  state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_CompareDataModels)->Args({20000, 50})->Args({100, 10000})->Unit(benchmark::kMillisecond);

void BM_FindDataNodeByPath(benchmark::State& state) {
  const AclNodePtr root = WideTree(1000, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(FindDataNodeByPath(*root, "Folder_517\\document_733.docx"));
}
BENCHMARK(BM_FindDataNodeByPath);

}  // namespace
}  // namespace zentorra

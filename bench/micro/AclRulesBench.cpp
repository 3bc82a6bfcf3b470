// The per-item cost of rule normalisation once the caches are warm, which is the state of nearly
// every item of a large scan.

#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/AclRules.h"

namespace zentorra {
namespace {

platform::AceEntry Entry(std::uint64_t authority, std::vector<std::uint32_t> subs, std::uint32_t mask,
                         platform::AceKind kind, std::uint8_t flags) {
  platform::AceEntry entry;
  entry.Trustee.Authority = authority;
  entry.Trustee.SubAuthorityCount = static_cast<std::uint8_t>(subs.size());
  for (std::size_t i = 0; i < subs.size(); ++i) entry.Trustee.SubAuthorities[i] = subs[i];
  entry.Mask = mask;
  entry.Kind = kind;
  entry.Flags = flags;
  return entry;
}

// A typical file below a share root: everything inherited, one user with an extra explicit entry.
platform::Dacl TypicalDacl() {
  using platform::AceKind;
  platform::Dacl dacl;
  dacl.Entries = {
      Entry(5, {21, 11, 22, 33, 1105}, 0x001301BF, AceKind::Allow, 0),
      Entry(5, {32, 544}, 0x001F01FF, AceKind::Allow, platform::kInherited),
      Entry(5, {18}, 0x001F01FF, AceKind::Allow, platform::kInherited),
      Entry(5, {32, 545}, 0x001200A9, AceKind::Allow, platform::kInherited),
      Entry(5, {21, 11, 22, 33, 1105}, 0x001200A9, AceKind::Allow, platform::kInherited),
      Entry(3, {0}, 0x10000000, AceKind::Allow, platform::kInherited),
  };
  return dacl;
}

void BM_NormalizeDaclWarm(benchmark::State& state) {
  RuleCaches caches;
  const platform::Dacl dacl = TypicalDacl();
  std::vector<AclRule> rules;
  NormalizeDacl(dacl, false, caches, rules);  // fills the caches
  for (auto _ : state) {
    NormalizeDacl(dacl, false, caches, rules);
    benchmark::DoNotOptimize(rules.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalizeDaclWarm);

void BM_PoolStringHit(benchmark::State& state) {
  RuleCaches caches;
  caches.Pool("Read & Execute");
  for (auto _ : state) benchmark::DoNotOptimize(caches.Pool("READ & EXECUTE"));
}
BENCHMARK(BM_PoolStringHit);

void BM_AreRulesEqual(benchmark::State& state) {
  RuleCaches caches;
  const platform::Dacl dacl = TypicalDacl();
  const std::vector<AclRule> a = NormalizeDacl(dacl, false, caches);
  const std::vector<AclRule> b = NormalizeDacl(dacl, false, caches);
  for (auto _ : state) benchmark::DoNotOptimize(AreRulesEqual(&a, &b));
}
BENCHMARK(BM_AreRulesEqual);

}  // namespace
}  // namespace zentorra

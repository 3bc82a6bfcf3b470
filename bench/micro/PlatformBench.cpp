// Costs of the platform layer per item: decoding a stored descriptor, reading an item's DACL from
// each kind of source, and listing a folder.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/FileSecurity.h"
#include "Platform/FolderListing.h"
#include "Platform/NtSecurityDescriptor.h"

namespace {

using namespace zentorra::platform;

// A version 1 security.NTACL value with five allow/deny entries, the size of a typical share's rules.
std::vector<std::uint8_t> SampleNtAcl() {
  std::vector<std::uint8_t> out = {1, 0, 1, 0, 0, 0, 2, 0, 1, 0, 4, 0x80};
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(0);
  put32(0);
  put32(0);
  put32(28);  // DACL right after the 20-byte header at byte 8
  const std::vector<std::uint32_t> subs = {21, 1111111111, 2222222222, 3333333333, 1000};
  const std::size_t aceSize = 8 + 8 + 4 * subs.size();
  out.insert(out.end(), {2, 0});
  const std::size_t aclSize = 8 + 5 * aceSize;
  out.push_back(static_cast<std::uint8_t>(aclSize));
  out.push_back(static_cast<std::uint8_t>(aclSize >> 8));
  put32(5);
  for (int i = 0; i < 5; ++i) {
    out.insert(out.end(), {static_cast<std::uint8_t>(i == 0 ? 1 : 0), 0x10, static_cast<std::uint8_t>(aceSize), 0});
    put32(0x001F01FF);
    out.insert(out.end(), {1, static_cast<std::uint8_t>(subs.size()), 0, 0, 0, 0, 0, 5});
    for (const std::uint32_t sub : subs) put32(sub + static_cast<std::uint32_t>(i));
  }
  return out;
}

void BM_DecodeNtAcl(benchmark::State& state) {
  const std::vector<std::uint8_t> value = SampleNtAcl();
  if (!DecodeNtAclAttribute(value).Ok()) state.SkipWithError("the sample does not decode");
  for (auto _ : state) benchmark::DoNotOptimize(DecodeNtAclAttribute(value));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeNtAcl);

struct Scratch {
  std::filesystem::path Root;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentorra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    Root = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
};

// Arg 0: POSIX mode bits only; 1: a stored security.NTACL.
void BM_ReadDacl(benchmark::State& state) {
  Scratch scratch;
  const std::string file = (scratch.Root / "file").string();
  std::ofstream(file).put('x');
  if (state.range(0) == 1) {
    const std::vector<std::uint8_t> value = SampleNtAcl();
    if (setxattr(file.c_str(), "security.NTACL", value.data(), value.size(), 0) != 0) {
      state.SkipWithError("security.NTACL cannot be written here");
      return;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadDacl(file));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadDacl)->Arg(0)->Arg(1);

void BM_ListFolder(benchmark::State& state) {
  Scratch scratch;
  const auto count = state.range(0);
  for (std::int64_t i = 0; i < count; ++i) std::ofstream(scratch.Root / ("file-" + std::to_string(i)));
  const std::string folder = scratch.Root.string();
  for (auto _ : state) benchmark::DoNotOptimize(ListFolder(folder));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListFolder)->Arg(1000);

}  // namespace

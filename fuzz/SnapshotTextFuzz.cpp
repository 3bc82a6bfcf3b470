// The snapshot reader on JSON text. Mutating compressed bytes rarely yields valid deflate data, so
// the target gzips the text itself and the fuzzer spends its time on the JSON rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SnapshotRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentorra::fuzz;
  CheckSnapshotFile(GzipSnapshotText(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}

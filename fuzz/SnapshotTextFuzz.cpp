// The snapshot reader on JSON text. Mutating compressed bytes rarely yields valid deflate data, so
// the target gzips the text itself and the fuzzer spends its time on the JSON rules. Each text is
// also read in runs of node objects, which must come to what reading it whole comes to.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SnapshotRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentorra::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSnapshotFile(GzipSnapshotText(text));
  CheckRunsReadLikeWhole(text);
  return 0;
}

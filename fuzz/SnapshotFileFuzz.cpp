// The snapshot reader on raw file bytes: the gzip layer first, the JSON rules behind it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SnapshotRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentorra::fuzz::CheckSnapshotFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

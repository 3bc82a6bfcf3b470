#pragma once
// How the scan and the comparison report their progress: a count, from whichever worker reached it.

#include <cstdint>
#include <functional>

namespace zentorra {

using ProgressReporter = std::function<void(std::int32_t)>;

}  // namespace zentorra

#pragma once
// The one failure type of the snapshot file: opening, writing, compressing, decompressing and
// parsing all end in it, so a caller catches a single type and shows what() to the user.

#include <stdexcept>
#include <string>

namespace zentorra {

class SnapshotFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zentorra

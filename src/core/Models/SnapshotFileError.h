#pragma once
// The one failure type of the snapshot file: opening, writing, compressing, decompressing and
// parsing all end in it, so a caller catches a single type and shows what() to the user.

#include "Models/OwnWordsError.h"

namespace zentorra {

class SnapshotFileError : public OwnWordsError {
 public:
  using OwnWordsError::OwnWordsError;
};

}  // namespace zentorra

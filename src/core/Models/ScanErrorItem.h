#pragma once
// One item that a scan was unable to read.

#include <memory>
#include <string>

#include <tbb/concurrent_vector.h>

namespace zentorra {

struct ScanErrorItem {
  std::string ItemType;      // the ItemTypeFolder or ItemTypeFile text, in the UI language of the scan
  std::string TargetPath;    // the item's full path
  std::string ErrorMessage;  // an Error... message with the failure's own text filled in
};

// The scan's error bag: concurrent additions from every worker. Owned through a shared_ptr so that
// a pool task that outlives its operation still writes into valid memory. Records have no order.
using ScanErrorBag = tbb::concurrent_vector<ScanErrorItem>;
using ScanErrorBagPtr = std::shared_ptr<ScanErrorBag>;

}  // namespace zentorra

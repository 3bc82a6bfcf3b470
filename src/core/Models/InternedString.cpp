#include "Models/InternedString.h"

#include <tbb/concurrent_unordered_set.h>

namespace zentorra {
namespace {

// Node-based, so element addresses never move; concurrent inserts are safe and nothing is erased.
tbb::concurrent_unordered_set<std::string>& Store() {
  static auto* store = new tbb::concurrent_unordered_set<std::string>();  // never destroyed: handles outlive statics
  return *store;
}

}  // namespace

InternedString InternedString::Intern(std::string_view text) {
  auto& store = Store();
  std::string key(text);
  if (auto found = store.find(key); found != store.end()) return InternedString(&*found);
  return InternedString(&*store.insert(std::move(key)).first);
}

InternedString InternedString::Empty() noexcept {
  static const InternedString empty = Intern("");
  return empty;
}

}  // namespace zentorra

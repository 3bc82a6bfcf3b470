/*
 * Each status is built on first call as a function-local static, interned once, so every later
 * call returns the same handles without touching the shared store.
 */
#include "Models/NodeStatus.h"

namespace zentorra {
namespace {
// Interning is exact, so a status text read back from a file yields handles equal to these.
NodeStatus Make(const char* icon, const char* color) {
  return NodeStatus{InternedString::Intern(icon), InternedString::Intern(color)};
}
}  // namespace

const NodeStatus& NodeStatus::Match() noexcept {
  static const NodeStatus status = Make("\u2705", "Green");
  return status;
}
const NodeStatus& NodeStatus::Mismatch() noexcept {
  static const NodeStatus status = Make("\u274C", "Red");
  return status;
}
const NodeStatus& NodeStatus::Missing() noexcept {
  static const NodeStatus status = Make("\u26A0\uFE0F", "DarkOrange");
  return status;
}
const NodeStatus& NodeStatus::Extra() noexcept {
  static const NodeStatus status = Make("\u2795", "Blue");
  return status;
}

}  // namespace zentorra

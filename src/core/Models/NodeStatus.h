#pragma once
// The four comparison statuses a node can carry. The icon texts are exact code-point sequences
// that every reader matches ordinally; the colours are colour names passed to the view as text.

#include "Models/AclNode.h"
#include "Models/InternedString.h"

namespace zentorra {

struct NodeStatus {
  InternedString Icon;
  InternedString Color;

  static const NodeStatus& Match() noexcept;     // "✅" U+2705, "Green"
  static const NodeStatus& Mismatch() noexcept;  // "❌" U+274C, "Red"
  static const NodeStatus& Missing() noexcept;   // "⚠️" U+26A0 U+FE0F, "DarkOrange"
  static const NodeStatus& Extra() noexcept;     // "➕" U+2795, "Blue"

  // Writes the pair; allocates nothing.
  void ApplyTo(AclNode& node) const noexcept {
    node.StatusIcon.Store(Icon);
    node.StatusColor.Store(Color);
  }
};

}  // namespace zentorra

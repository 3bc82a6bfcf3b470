#pragma once
// Colours travel from the view models as texts: a name ("Green", "Red", "DarkOrange", "Blue",
// "Gray") or "#RRGGBB". Anything else (a snapshot written by other means keeps free text) must
// still show its row, so it becomes the fallback colour instead of failing.

#include <string_view>

#include <QColor>

namespace zentorra::app {

// #FF808080, the colour of "Gray": neutral on every background the rows use.
inline constexpr QRgb kFallbackColor = 0xFF808080;

// Names compare ignoring ASCII case; "#RRGGBB" is opaque and "#AARRGGBB" keeps its alpha.
QColor ColorFromText(std::string_view text) noexcept;

}  // namespace zentorra::app

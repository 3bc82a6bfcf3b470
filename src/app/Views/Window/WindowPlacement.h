#pragma once
// Where the window starts: its whole frame, title row and status bar included, inside the part of
// its screen that windows may use (the screen less panels and docks), centred there. A window
// larger than that area is shrunk to it; one that cannot shrink enough keeps its top-left corner
// in the area, so the title row can still be reached.

#include <QRect>
#include <QSize>

class QWidget;

namespace zentorra::app {

// The frame placed in `available`: its size cut to the area's but never below `minimum` (both
// frame sizes), centred, then moved so that its top-left corner lies in the area.
QRect FitToArea(const QRect& frame, const QRect& available, const QSize& minimum);

// Resizes and moves the top-level `window`, not yet shown, as FitToArea says for its screen.
void PlaceOnScreen(QWidget& window);

}  // namespace zentorra::app

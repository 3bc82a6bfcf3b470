#include "app/Views/Window/WindowPlacement.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace zentorra::app {

QRect FitToArea(const QRect& frame, const QRect& available, const QSize& minimum) {
  const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(available.center());
  placed.moveLeft(std::max(placed.left(), available.left()));
  placed.moveTop(std::max(placed.top(), available.top()));
  return placed;
}

void PlaceOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  // The frame's margins are known once the platform window exists (and on some platforms only
  // once it is shown, when they are taken as none here).
  window.winId();
  const QRect client = window.geometry();
  const QRect frame = window.frameGeometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
  const QRect placed =
      FitToArea(frame, screen->availableGeometry(), window.minimumSizeHint().grownBy(margins));
  window.resize(placed.size().shrunkBy(margins));
  window.move(placed.topLeft());  // a top level's position is that of its frame
}

}  // namespace zentorra::app

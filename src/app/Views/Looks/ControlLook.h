#pragma once
// Small setters for the look of one control: text colour, weight and size, and boxes with a
// background, border and rounded corners (a style sheet scoped to the box's own object name, so
// it does not reach the controls inside).

#include <QColor>
#include <QString>

class QFrame;
class QWidget;

namespace zentorra::app {

// Sets the foreground (0: keep), the weight (-1: keep) and the pixel size (0: keep) of a control's
// text. The foreground is that of the enabled control; disabled, it shows the palette's disabled
// text colour.
void SetTextLook(QWidget& widget, QRgb foreground, int weight = -1, int pixelSize = 0);

struct BoxLook {
  QRgb Background = 0;
  QRgb Border = 0;  // 0: no border line
  int BorderWidth = 0;
  int Radius = 0;
};
// Draws `frame` as a box; `name` scopes the style sheet to it.
void SetBoxLook(QFrame& frame, const QString& name, const BoxLook& look);

// The "#RRGGBB" or "rgba(...)" text of a colour for a style sheet.
QString CssColor(QRgb color);

}  // namespace zentorra::app

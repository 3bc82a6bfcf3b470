/*
 * Applies simple looks to single widgets. Text colour goes into the palette and weight and size
 * into the font. Boxes get a generated style sheet whose selector is the frame's object name, with
 * colours written by CssColor.
 */
#include "app/Views/Looks/ControlLook.h"

#include <QFrame>
#include <QPalette>
#include <QWidget>

namespace zentorra::app {

void SetTextLook(QWidget& widget, QRgb foreground, int weight, int pixelSize) {
  // 0 means "keep", so a fully transparent black foreground cannot be set through this function.
  if (foreground != 0) {
    QPalette palette = widget.palette();
    const QColor color = QColor::fromRgba(foreground);
    // The disabled group keeps the palette's own colour, so a disabled control reads as disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(group, role, color);
      }
    }
    widget.setPalette(palette);
  }
  // The font is copied and set back only when at least one of weight or size is asked for.
  if (weight >= 0 || pixelSize > 0) {
    QFont font = widget.font();
    if (weight >= 0) font.setWeight(static_cast<QFont::Weight>(weight));
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    widget.setFont(font);
  }
}

QString CssColor(QRgb color) {
  const QColor c = QColor::fromRgba(color);
  // An opaque colour gives "#rrggbb". Any other alpha gives rgba() with alpha as an integer from 0
  // to 255.
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void SetBoxLook(QFrame& frame, const QString& name, const BoxLook& look) {
  frame.setObjectName(name);
  QString body = QStringLiteral("background: %1; border-radius: %2px;").arg(CssColor(look.Background)).arg(look.Radius);
  // Both a non-zero colour and a positive width are needed; otherwise the border is turned off
  // explicitly.
  if (look.Border != 0 && look.BorderWidth > 0) {
    body += QStringLiteral(" border: %1px solid %2;").arg(look.BorderWidth).arg(CssColor(look.Border));
  } else {
    body += QStringLiteral(" border: none;");
  }
  // The "QFrame#name" selector keeps the rules off the frame's child widgets.
  frame.setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(name, body));
}

}  // namespace zentorra::app

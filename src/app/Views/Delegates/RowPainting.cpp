#include "Views/Delegates/RowPainting.h"

#include <QFontMetrics>
#include <QPainter>

#include "Views/WindowStyles.h"

namespace zentorra::app {

QFont RowFont(const QFont& base, int pixelSize, int weight) {
  QFont font(base);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  if (weight >= 0) font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

int DrawRowText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                qreal opacity, Qt::TextElideMode elide) {
  if (text.isEmpty() || rect.width() <= 0) return 0;
  const QFontMetrics metrics(font);
  const QString shown = metrics.elidedText(text, elide, rect.width());
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.restore();
  return metrics.horizontalAdvance(shown);
}

void PaintItemBackground(QPainter& painter, const QRect& rect, bool selected, bool underPointer) {
  if (selected) painter.fillRect(rect, SelectedItemBackground(underPointer));
}

}  // namespace zentorra::app

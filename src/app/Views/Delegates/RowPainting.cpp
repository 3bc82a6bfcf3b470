#include "app/Views/Delegates/RowPainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <functional>

#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/BoundedText.h"
#include "app/Views/Text/QtText.h"

namespace zentorra::app {

QFont RowFont(const QFont& base, int pixelSize, int weight) {
  QFont font(base);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  if (weight >= 0) font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

namespace {

// The longest text a status symbol is: an emoji sequence with joiners and modifiers takes about a
// dozen code units.
constexpr qsizetype kMaxSymbolLength = 32;

// Draws a text already cut to what `rect` can show.
int DrawVisibleText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                    const QColor& color, qreal opacity, Qt::TextElideMode elide) {
  const QFontMetrics metrics(font);
  // Shaping a text is the main cost of a row: elide only what does not fit.
  const int width = metrics.horizontalAdvance(text);
  const QString shown = width <= rect.width() ? text : metrics.elidedText(text, elide, rect.width());
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.restore();
  return std::min(width, rect.width());
}

}  // namespace

int DrawRowText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                qreal opacity, Qt::TextElideMode elide) {
  if (text.isEmpty() || rect.width() <= 0) return 0;
  return DrawVisibleText(painter, rect, VisibleText(text, rect.width(), elide), font, color, opacity, elide);
}

int DrawRowText(QPainter& painter, const QRect& rect, std::string_view text, const QFont& font, const QColor& color,
                qreal opacity, Qt::TextElideMode elide) {
  if (text.empty() || rect.width() <= 0) return 0;
  return DrawVisibleText(painter, rect, VisibleText(text, rect.width(), elide), font, color, opacity, elide);
}

QPixmap CachedPicture(const QString& key, qreal ratio, const std::function<QSize()>& measure,
                      const std::function<void(QPainter&, QSize)>& draw) {
  // Qt's pixmap cache belongs to the application and goes with it; the pictures are few (the
  // statuses, the item kinds, two buttons in three states) and small.
  const QString fullKey = QStringLiteral("zentorra|") + QString::number(ratio) + u'|' + key;
  QPixmap image;
  if (QPixmapCache::find(fullKey, &image)) return image;
  const QSize size = measure();
  image = QPixmap(size.expandedTo(QSize(1, 1)) * ratio);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter, size);
  painter.end();
  QPixmapCache::insert(fullKey, image);
  return image;
}

int DrawSymbol(QPainter& painter, const QRect& rect, std::string_view utf8, const QFont& font, const QColor& color) {
  if (utf8.empty() || rect.width() <= 0) return 0;
  // A symbol's picture is as wide as the symbol and is kept: a long text is no symbol.
  if (utf8.size() > 4 * kMaxSymbolLength) return DrawRowText(painter, rect, utf8, font, color);
  const QString symbol = ToQString(utf8);
  if (symbol.size() > kMaxSymbolLength) return DrawRowText(painter, rect, symbol, font, color);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Measuring an emoji decodes its bitmap too, so the size is taken only when the picture is made.
  const QString key = symbol + u'|' + font.key() + u'|' + QString::number(color.rgba(), 16);
  const QPixmap image = CachedPicture(
      key, ratio,
      [&] {
        const QFontMetrics metrics(font);
        return QSize(metrics.horizontalAdvance(symbol), metrics.height());
      },
      [&](QPainter& drawing, QSize size) {
        drawing.setFont(font);
        drawing.setPen(color);
        drawing.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, symbol);
      });
  const QSize size = image.deviceIndependentSize().toSize();
  painter.drawPixmap(rect.left(), rect.top() + (rect.height() - size.height()) / 2, image);
  return size.width();
}

void PaintItemBackground(QPainter& painter, const QRect& rect, bool selected, bool underPointer) {
  if (selected) painter.fillRect(rect, SelectedItemBackground(underPointer));
}

}  // namespace zentorra::app

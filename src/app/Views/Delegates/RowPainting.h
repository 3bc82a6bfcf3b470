#pragma once
// What the three row delegates share: fonts by pixel size and weight, and one-line texts drawn
// with a colour, an opacity and elision. Every text is cut to what its rect can show before it is
// measured (BoundedText.h), so a paint costs the same whatever the length of the row's texts.

#include <functional>
#include <string_view>

#include <QColor>
#include <QPixmap>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace zentorra::app {

// The base font at a pixel size and weight (0 keeps the size, -1 keeps the weight).
QFont RowFont(const QFont& base, int pixelSize, int weight = -1);

// Draws `text` on one line in `rect`, centred vertically, elided with `elide` when it does not fit;
// returns the width it took.
int DrawRowText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                qreal opacity = 1.0, Qt::TextElideMode elide = Qt::ElideRight);
// The same for a UTF-8 text, of which only the part that can show is converted.
int DrawRowText(QPainter& painter, const QRect& rect, std::string_view text, const QFont& font, const QColor& color,
                qreal opacity = 1.0, Qt::TextElideMode elide = Qt::ElideRight);

// A picture kept under `key` for the next paint; made on first use by `draw` in a transparent
// pixmap of the size that `measure` gives (device-independent) at the pixel ratio.
QPixmap CachedPicture(const QString& key, qreal ratio, const std::function<QSize()>& measure,
                      const std::function<void(QPainter&, QSize)>& draw);

// Draws a status symbol (a short text, usually one emoji) like DrawRowText, from a picture made
// once per symbol, font, colour and pixel ratio: a colour emoji glyph is a compressed bitmap that
// the font engine would otherwise decode and scale at every paint of every row. A loaded snapshot may
// hold any text as a symbol: one longer than a symbol can be is drawn like DrawRowText, uncached.
int DrawSymbol(QPainter& painter, const QRect& rect, std::string_view symbol, const QFont& font, const QColor& color);

// Fills `rect` with a selected item's background when `selected`.
void PaintItemBackground(QPainter& painter, const QRect& rect, bool selected, bool underPointer);

}  // namespace zentorra::app

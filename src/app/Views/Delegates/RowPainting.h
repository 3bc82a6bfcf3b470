#pragma once
// What the three row delegates share: fonts by pixel size and weight, and one-line texts drawn
// with a colour, an opacity and elision.

#include <QColor>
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

// Fills `rect` with a selected item's background when `selected`.
void PaintItemBackground(QPainter& painter, const QRect& rect, bool selected, bool underPointer);

}  // namespace zentorra::app

#pragma once
// Texts cut to what the window can show of them. A snapshot may hold a name of any length (a 1 GB
// name loads), and Qt converts, measures and shapes a text whole, so a row with a 16M-character name
// took seconds to paint and a 1 GB one never finished. Every text a row draws, and every tooltip or
// accessible text, goes through here first: the cost of a paint then depends on the width of the
// row, not on the length of the text.

#include <string_view>

#include <QString>

namespace zentorra::app {

// How many UTF-16 code units of a text can possibly show on one line `width` device-independent
// pixels wide. Linear in the width; see the reasoning in the .cpp.
qsizetype VisibleLength(int width) noexcept;

// What to hand to Qt for drawing `text` on one line `width` pixels wide, elided with `mode`: the text
// itself when it is short; else the part that elision can show (the head for ElideRight and
// ElideNone, the tail for ElideLeft, both for ElideMiddle) with "…" where it was cut, so a cut never
// passes for the whole text even where the kept part happens to fit.
QString VisibleText(const QString& text, int width, Qt::TextElideMode mode = Qt::ElideRight);
// The same from UTF-8, converting only the bytes of the kept part (cut between characters).
QString VisibleText(std::string_view utf8, int width, Qt::TextElideMode mode = Qt::ElideRight);

// Tooltips, accessible texts and wrapped texts, which Qt lays out whole and which have no single
// line to fill: the text itself up to `maxLength` code units, else its head and its tail around "…"
// (a path keeps its file name).
inline constexpr qsizetype kMaxLabelLength = 4096;
QString BoundedLabel(std::string_view utf8, qsizetype maxLength = kMaxLabelLength);
QString BoundedLabel(const QString& text, qsizetype maxLength = kMaxLabelLength);

}  // namespace zentorra::app

#pragma once
// Texts cut to what can be seen before they are measured or shaped. A text can hold a file name or
// path of any length, and measuring, eliding or shaping it costs time in proportion to its length,
// on every paint: cut first, and the cost depends only on the width that shows it.

#include <QString>

namespace zentorra::app {

// The longest prefix of `text` that can show in `width` pixels: no printable character is
// narrower than a pixel, so width characters and a margin for zero-width marks are always
// enough. Never cuts inside a character or a grapheme (a base and its marks, an emoji sequence).
// `text` itself when it is no longer.
QString VisiblePrefix(const QString& text, int width);

// `text` cut to about `maxLength` characters with "…" at its end where it was cut (at a grapheme
// boundary); for texts that are read whole, not drawn in a width: tooltips, accessible names.
QString Abbreviated(const QString& text, qsizetype maxLength);

}  // namespace zentorra::app

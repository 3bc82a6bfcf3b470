#include "app/Views/BoundedText.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace zentorra::app {
namespace {

// Zero-width characters (combining marks, joiners, variation selectors) that may follow the last
// visible one: a generous allowance, still tiny next to a path of millions of characters.
constexpr qsizetype kZeroWidthMargin = 64;

// The end of the grapheme that holds position `at`, so a cut there keeps whole characters and
// whole graphemes. Looks only at the text around `at`, never at all of it.
qsizetype GraphemeEndAtOrAfter(const QString& text, qsizetype at) {
  if (at >= text.size()) return text.size();
  // A grapheme is short; a window around `at` is enough for the finder and keeps it from reading
  // the whole text. A pathological run of marks longer than the window is cut at a character.
  constexpr qsizetype kWindow = 32;
  const qsizetype start = std::max<qsizetype>(0, at - kWindow);
  const qsizetype end = std::min(text.size(), at + kWindow);
  const QString around = text.mid(start, end - start);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
  finder.setPosition(at - start);
  if (!finder.isAtBoundary()) {
    const qsizetype next = finder.toNextBoundary();
    if (next > 0) return start + next;
  } else {
    return at;
  }
  // No boundary in the window: at least never split a surrogate pair.
  return text.at(at).isLowSurrogate() ? at + 1 : at;
}

}  // namespace

QString VisiblePrefix(const QString& text, int width) {
  const qsizetype limit = static_cast<qsizetype>(std::max(width, 0)) + kZeroWidthMargin;
  if (text.size() <= limit) return text;
  return text.left(GraphemeEndAtOrAfter(text, limit));
}

QString Abbreviated(const QString& text, qsizetype maxLength) {
  if (text.size() <= maxLength) return text;
  return text.left(GraphemeEndAtOrAfter(text, std::max<qsizetype>(maxLength, 0))) + QChar(0x2026);
}

}  // namespace zentorra::app

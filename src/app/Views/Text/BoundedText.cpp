#include "app/Views/Text/BoundedText.h"

#include "Helpers/Utf8.h"

namespace zentorra::app {
namespace {

constexpr QChar kEllipsis(0x2026);

// Code units beyond two per pixel: the last character, cut in half by the edge, and the room of "…".
constexpr qsizetype kMargin = 8;

// At most `count` code units from the start of `text`, not ending on the first half of a pair.
QStringView Head(QStringView text, qsizetype count) noexcept {
  if (count >= text.size()) return text;
  if (count > 0 && text[count - 1].isHighSurrogate()) --count;
  return text.first(count);
}

// At most `count` code units from the end of `text`, not starting on the second half of a pair.
QStringView Tail(QStringView text, qsizetype count) noexcept {
  if (count >= text.size()) return text;
  if (count <= 0) return {};
  qsizetype start = text.size() - count;
  if (text[start].isLowSurrogate()) ++start;
  return text.sliced(start);
}

// How long a text may be before it is cut, when `keep` code units are kept on each kept side.
qsizetype Limit(qsizetype keep, Qt::TextElideMode mode) noexcept { return mode == Qt::ElideMiddle ? 2 * keep : keep; }

// The kept sides of `head` and `tail` (parts of one text longer than the limit) around "…".
QString Join(QStringView head, QStringView tail, qsizetype keep, Qt::TextElideMode mode) {
  QString cut;
  cut.reserve(2 * keep + 1);
  if (mode != Qt::ElideLeft) cut.append(Head(head, keep));
  cut.append(kEllipsis);
  if (mode == Qt::ElideLeft || mode == Qt::ElideMiddle) cut.append(Tail(tail, keep));
  return cut;
}

QString Cut(const QString& text, qsizetype keep, Qt::TextElideMode mode) {
  return text.size() <= Limit(keep, mode) ? text : Join(text, text, keep, mode);
}

// UTF-8 bytes enough for `units` UTF-16 code units when the text has that many: a character takes at
// most four bytes and gives at least one code unit, and so does each invalid sequence, which the
// conversion turns into U+FFFD. The extra four pay for moving a cut back to a character's start.
std::size_t BytesFor(qsizetype units) noexcept { return 4 * static_cast<std::size_t>(units) + 4; }

// A NUL (a name may hold one) ends a text for Qt's drawing, which then loses the rest of the row:
// it shows as the symbol for null, U+2400.
QString FromUtf8(std::string_view bytes) {
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (bytes.find('\0') != std::string_view::npos) text.replace(QChar(0), QChar(0x2400));
  return text;
}

QString CutUtf8(std::string_view utf8, qsizetype keep, Qt::TextElideMode mode) {
  const std::size_t sideBytes = BytesFor(keep);
  if (utf8.size() <= BytesFor(Limit(keep, mode))) return Cut(FromUtf8(utf8), keep, mode);
  // Longer than that many bytes, the text has more code units than the limit: it is cut, and only
  // the bytes of the sides it keeps are converted.
  const QString head = mode == Qt::ElideLeft ? QString() : FromUtf8(Utf8Head(utf8, sideBytes));
  const QString tail =
      mode == Qt::ElideLeft || mode == Qt::ElideMiddle ? FromUtf8(Utf8Tail(utf8, sideBytes)) : QString();
  return Join(head, tail, keep, mode);
}

}  // namespace

// Elision keeps the longest head of a text that fits the width (or the longest tail, or both halves),
// so it never looks further into the text than the first `width` pixels of it, counted from the kept
// end. Every character that shows is at least a pixel wide (the narrowest glyphs of the window's
// fonts are about 3 pixels at 11 px; a hair space about one), so `width` characters fill the width,
// and a character is at most two code units (a surrogate pair). Characters that add no width —
// combining marks, zero-width spaces and joiners — can make the kept part narrower than the width;
// the row then shows that part and "…" (see Join), never a different text.
qsizetype VisibleLength(int width) noexcept { return width <= 0 ? 0 : 2 * static_cast<qsizetype>(width) + kMargin; }

QString VisibleText(const QString& text, int width, Qt::TextElideMode mode) {
  return Cut(text, VisibleLength(width), mode);
}

QString VisibleText(std::string_view utf8, int width, Qt::TextElideMode mode) {
  return CutUtf8(utf8, VisibleLength(width), mode);
}

QString BoundedLabel(std::string_view utf8, qsizetype maxLength) {
  return CutUtf8(utf8, maxLength / 2, Qt::ElideMiddle);
}

QString BoundedLabel(const QString& text, qsizetype maxLength) { return Cut(text, maxLength / 2, Qt::ElideMiddle); }

}  // namespace zentorra::app

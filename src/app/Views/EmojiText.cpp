/*
 * Gives emoji their own font where one is installed. WithEmojiFirst puts the emoji family first in
 * a font's family list, and EmojiMarkup turns plain text into HTML in which each character
 * followed by U+FE0F sits in a span of that family. Without the family, both leave every character
 * to the base font.
 */
#include "app/Views/EmojiText.h"

#include <QFontDatabase>
#include <QStringList>

namespace zentorra::app {
namespace {

const QString& EmojiFamily() {
  // Looked up once; empty when the family is not installed, which both functions read as having no
  // emoji font.
  static const QString family = [] {
    const QString candidate = QStringLiteral("Noto Color Emoji");
    return QFontDatabase::families().contains(candidate) ? candidate : QString();
  }();
  return family;
}

}  // namespace

QFont WithEmojiFirst(const QFont& base) {
  if (EmojiFamily().isEmpty()) return base;
  QFont font(base);
  QStringList families = base.families();
  if (families.isEmpty()) families.append(base.family());
  families.prepend(EmojiFamily());
  font.setFamilies(families);
  return font;
}

QString EmojiMarkup(const QString& plain) {
  if (EmojiFamily().isEmpty()) return plain.toHtmlEscaped();
  QString markup;
  const QString open = QStringLiteral("<span style=\"font-family:'%1'\">").arg(EmojiFamily());
  qsizetype i = 0;
  while (i < plain.size()) {
    // A surrogate pair is taken as one character, so U+FE0F after it is tested on the code unit
    // past the pair.
    const qsizetype width = plain.at(i).isHighSurrogate() && i + 1 < plain.size() ? 2 : 1;
    const QString character = plain.mid(i, width);
    if (i + width < plain.size() && plain.at(i + width) == QChar(0xFE0F)) {
      markup += open + character + QChar(0xFE0F) + QStringLiteral("</span>");
      i += width + 1;
    } else {
      markup += character.toHtmlEscaped();
      i += width;
    }
  }
  return markup;
}

}  // namespace zentorra::app

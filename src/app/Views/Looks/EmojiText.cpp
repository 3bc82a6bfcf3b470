/*
 * Detects whether a colour emoji font is installed. It puts that font first in a font's family
 * list, or splits text into runs of emoji sequences and plain text. The markup function builds on
 * those runs.
 */
#include "app/Views/Looks/EmojiText.h"

#include <QFontDatabase>
#include <QStringList>

namespace zentorra::app {
namespace {

const QString& EmojiFamily() {
  // Looked up once, on first use. It stays empty when the font is not installed, and every
  // function then falls back to plain text.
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
  // A font with no family list still keeps its single family behind the emoji one.
  if (families.isEmpty()) families.append(base.family());
  families.prepend(EmojiFamily());
  font.setFamilies(families);
  return font;
}

std::vector<EmojiRun> EmojiRuns(const QString& plain) {
  std::vector<EmojiRun> runs;
  if (EmojiFamily().isEmpty()) {
    if (!plain.isEmpty()) runs.push_back({plain, false});
    return runs;
  }
  qsizetype textStart = 0;
  qsizetype i = 0;
  while (i < plain.size()) {
    // A surrogate pair counts as one character of width 2. A high surrogate at the very end counts
    // as width 1.
    const qsizetype width = plain.at(i).isHighSurrogate() && i + 1 < plain.size() ? 2 : 1;
    if (i + width < plain.size() && plain.at(i + width) == QChar(0xFE0F)) {
      if (i > textStart) runs.push_back({plain.mid(textStart, i - textStart), false});
      runs.push_back({plain.mid(i, width + 1), true});
      i += width + 1;
      textStart = i;
    } else {
      i += width;
    }
  }
  if (plain.size() > textStart) runs.push_back({plain.mid(textStart), false});
  return runs;
}

QString EmojiMarkup(const QString& plain) {
  const QString open = QStringLiteral("<span style=\"font-family:'%1'\">").arg(EmojiFamily());
  QString markup;
  for (const EmojiRun& run : EmojiRuns(plain)) {
    // Only the text runs are HTML-escaped. Emoji runs are wrapped in a span naming the emoji
    // family.
    markup += run.IsEmoji ? open + run.Text + QStringLiteral("</span>") : run.Text.toHtmlEscaped();
  }
  return markup;
}

}  // namespace zentorra::app

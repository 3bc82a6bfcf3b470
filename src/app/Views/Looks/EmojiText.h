#pragma once
// Status symbols as colour emoji. Qt picks a glyph from the first font that has it, and Inter has
// plain glyphs for some symbols ("⚠" among them) even where the text asks for the emoji form with
// U+FE0F; so texts that are symbols alone are drawn with the colour emoji font first, and mixed
// texts mark their emoji sequences for it.

#include <vector>

#include <QFont>
#include <QString>

namespace zentorra::app {

// `base` with the colour emoji family in front of its own (unchanged where none is installed).
QFont WithEmojiFirst(const QFont& base);

// Rich text for a label: `plain`, escaped, with each character followed by U+FE0F set in the
// colour emoji family.
QString EmojiMarkup(const QString& plain);

// A piece of a mixed text and whether it is an emoji sequence (a character followed by U+FE0F).
struct EmojiRun {
  QString Text;
  bool IsEmoji = false;
};
// `plain` cut into its emoji sequences and the texts between them, in order, for painting each
// emoji with WithEmojiFirst and the rest in the text's own font. One text run where no emoji font
// is installed.
std::vector<EmojiRun> EmojiRuns(const QString& plain);

}  // namespace zentorra::app

// Texts cut to what can be seen: never more than the width needs, never inside a character or a
// grapheme, and marked where they were cut.

#include <gtest/gtest.h>

#include "app/Views/BoundedText.h"

namespace zentorra::app {
namespace {

const QString kEllipsis(QChar(0x2026));

TEST(BoundedText, VisiblePrefixKeepsWhatAWidthCanShowAndWholeGraphemes) {
  const QString filler(163, u'a');  // with a width of 100, the cut falls at 164
  const QString smile = QString::fromUtf8("\U0001F600");
  const struct {
    const char* Case;
    QString Text;
    int Width;
    qsizetype Expected;
  } cases[] = {
      {"short text", QStringLiteral("short"), 100, 5},
      {"no width", QString(1000, u'a'), 0, 64},
      {"long text", QString(16 << 20, u'a'), 100, 164},
      {"cut inside a surrogate pair", filler + smile + QString(100, u'b'), 100, 165},
      {"cut between a letter and its accent", filler + QStringLiteral("e\u0301") + QString(100, u'b'), 100, 165},
      {"cut inside an emoji sequence", filler + QStringLiteral("\u26A0\uFE0F") + QString(100, u'b'), 100, 165},
  };
  for (const auto& c : cases) {
    const QString prefix = VisiblePrefix(c.Text, c.Width);
    EXPECT_EQ(prefix.size(), c.Expected) << c.Case;
    EXPECT_TRUE(c.Text.startsWith(prefix)) << c.Case;
  }
}

TEST(BoundedText, AbbreviatedEndsInAnEllipsisOnlyWhereItCut) {
  EXPECT_EQ(Abbreviated(QStringLiteral("whole"), 5), QStringLiteral("whole"));
  EXPECT_EQ(Abbreviated(QStringLiteral("whole text"), 5), QStringLiteral("whole") + kEllipsis);
  EXPECT_EQ(Abbreviated(QStringLiteral("abcd") + QString::fromUtf8("\U0001F600") + u'z', 5),
            QStringLiteral("abcd") + QString::fromUtf8("\U0001F600") + kEllipsis);
  const QString huge(16 << 20, u'p');
  EXPECT_EQ(Abbreviated(huge, 4000).size(), 4001);
}

}  // namespace
}  // namespace zentorra::app

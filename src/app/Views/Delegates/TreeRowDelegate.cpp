/*
 * Paints a tree row from left to right in one pass: the selected background, the status symbol
 * from a cached picture, the name, then the size information. Each column starts where the one
 * before it actually ended. Every row gets the same height, computed from the font alone.
 */
#include "app/Views/Delegates/TreeRowDelegate.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/Views/Delegates/RowPainting.h"
#include "app/Views/ItemModels/RowRoles.h"
#include "app/Views/Looks/ColorText.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Looks/WindowStyles.h"

namespace zentorra::app {
namespace {
constexpr int kSymbolPixelSize = 11;
constexpr int kInfoPixelSize = 12;
constexpr int kSpacing = 6;
constexpr int kInfoMargin = 4;
constexpr int kRowHeight = 28;
}  // namespace

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* row = index.data(RowObjectRole).value<const FileSystemNodeItem*>();
  // A row without its object paints nothing, not even the selected background.
  if (!row) return;
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  PaintItemBackground(*painter, option.rect, selected, option.state.testFlag(QStyle::State_MouseOver));

  const QFont base = RowFont(option.font, kDefaultFontPixelSize);
  QRect rest = option.rect.adjusted(2, 0, 0, 0);
  const int symbolWidth = DrawSymbol(*painter, rest, row->StatusIcon().View(),
                                      WithEmojiFirst(RowFont(base, kSymbolPixelSize)), ColorFromText(row->StatusColor().View()));
  // The name starts after the symbol's drawn width. For example, a 14 px symbol at left + 2 puts
  // the name at left + 22, and an empty symbol (width 0) puts it at left + 8.
  rest.setLeft(rest.left() + symbolWidth + kSpacing);

  const TextLook name = NameTextLook(selected);
  const int nameWidth = DrawRowText(*painter, rest, row->Name(),
                                    RowFont(base, 0, name.Bold ? QFont::Bold : QFont::Normal), name.Color, name.Opacity);
  // The information is set 10 px (6 + 4) after the name's drawn width.
  rest.setLeft(rest.left() + nameWidth + kSpacing + kInfoMargin);

  const TextLook info = MetaTextLook(selected);
  DrawRowText(*painter, rest, row->DisplayInfo(),
              RowFont(base, kInfoPixelSize, info.Bold ? QFont::Bold : QFont::Normal), info.Color, info.Opacity);
}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics metrics(RowFont(option.font, kDefaultFontPixelSize, QFont::Bold));
  // The height is measured with the bold font, because the name can turn bold, so selecting a row
  // never changes its height. For example, a 24 px font height gives 32, and any font height under
  // 20 keeps 28.
  return {0, std::max(kRowHeight, metrics.height() + 8)};
}

}  // namespace zentorra::app

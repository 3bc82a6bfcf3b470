#include "app/Views/Delegates/AclEntryDelegate.h"

#include <algorithm>
#include <vector>

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include "app/Views/Delegates/RowPainting.h"
#include "app/Views/ItemModels/AclEntryListModel.h"
#include "app/Views/Looks/ColorText.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {
namespace {

constexpr QMargins kMargin{0, 2, 0, 2};
constexpr QMargins kPadding{6, 4, 6, 4};
constexpr int kBorder = 1;
constexpr int kAccountGap = 8;
constexpr int kNoteGap = 15;
constexpr int kNotePixelSize = 12;
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;
// The account and the rights wrap, so no one line bounds them, and a row lays them out at every paint:
// each keeps less of a long text than a label does.
constexpr qsizetype kMaxWrappedLength = 1024;

int ContentWidth(int boxWidth) { return boxWidth - 2 * kBorder - kPadding.left() - kPadding.right(); }
// A note quotes the other side's rights, which a loaded snapshot may make of any length: past half the
// row it is elided, so the account and the rights keep room to show.
int MaxNoteWidth(int boxWidth) { return std::max(1, ContentWidth(boxWidth) / 2); }

// Where the parts of one row go inside a box of a given width.
struct AclRowLayout {
  QFont Account, Rights, Note, NoteEmoji;
  QString AccountText, RightsText;
  std::vector<EmojiRun> NoteRuns;  // its emoji ("⚠️", "ℹ️") in the colour emoji font, not Inter's plain glyphs
  std::vector<int> NoteRunWidths;
  QRect AccountRect, RightsRect;  // relative to the content's top left
  int NoteWidth = 0;
  int ContentHeight = 0;

  AclRowLayout(const AclEntryDisplay& row, const QFont& base, int boxWidth)
      : Account(RowFont(base, kDefaultFontPixelSize, QFont::DemiBold)),
        Rights(RowFont(base, kDefaultFontPixelSize)),
        Note(RowFont(base, kNotePixelSize, QFont::Bold)),
        NoteEmoji(WithEmojiFirst(Note)),
        AccountText(BoundedLabel(row.Identity.View(), kMaxWrappedLength)),
        RightsText(AclEntryListModel::RightsText(row, kMaxWrappedLength)),
        NoteRuns(EmojiRuns(VisibleText(row.Note, MaxNoteWidth(boxWidth)))) {
    const QFontMetrics accountMetrics(Account);
    const QFontMetrics rightsMetrics(Rights);
    const int contentWidth = ContentWidth(boxWidth);
    for (const EmojiRun& run : NoteRuns) {
      NoteRunWidths.push_back(QFontMetrics(NoteFont(run)).horizontalAdvance(run.Text));
      NoteWidth += NoteRunWidths.back();
    }
    NoteWidth = std::min(NoteWidth, MaxNoteWidth(boxWidth));
    const int flowWidth = std::max(1, contentWidth - NoteWidth - kNoteGap);
    const int accountWidth = accountMetrics.horizontalAdvance(AccountText);
    const int rightsWidth = rightsMetrics.horizontalAdvance(RightsText);
    if (accountWidth + kAccountGap + rightsWidth + 2 <= flowWidth) {
      const int line = std::max(accountMetrics.height(), rightsMetrics.height());
      // A pixel to spare: the advances are rounded, and a rect cut to them can lose the last letter.
      AccountRect = {0, 0, accountWidth + 1, line};
      RightsRect = {accountWidth + kAccountGap, 0, rightsWidth + 1, line};
    } else {  // the rights move to a line of their own, and each text wraps inside the flow's width
      AccountRect = accountMetrics.boundingRect(QRect(0, 0, flowWidth, 1 << 20), kWrapFlags, AccountText);
      RightsRect = rightsMetrics.boundingRect(QRect(0, AccountRect.bottom() + 1, flowWidth, 1 << 20), kWrapFlags,
                                              RightsText);
    }
    ContentHeight = std::max({AccountRect.bottom(), RightsRect.bottom(), QFontMetrics(Note).height() - 1}) + 1;
  }

  const QFont& NoteFont(const EmojiRun& run) const { return run.IsEmoji ? NoteEmoji : Note; }
};

int BoxWidth(const QStyleOptionViewItem& option) {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  return view ? view->viewport()->width() : option.rect.width();
}

}  // namespace

void AclEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* row = index.data(RowObjectRole).value<const AclEntryDisplay*>();
  if (!row) return;
  const QRect box = option.rect.marginsRemoved(kMargin);
  const AclRowLayout layout(*row, option.font, box.width());
  const QColor text = ColorFromText(row->TextColor());

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter->fillPath(outline, ColorFromText(row->BackgroundColor()));
  painter->setPen(QPen(ColorFromText(row->BorderColor()), kBorder));
  painter->drawPath(outline);
  painter->restore();

  const QRect content = box.marginsRemoved(kPadding + QMargins(kBorder, kBorder, kBorder, kBorder));
  painter->save();
  painter->setPen(text);
  painter->setFont(layout.Account);
  painter->drawText(layout.AccountRect.translated(content.topLeft()), kWrapFlags, layout.AccountText);
  painter->setFont(layout.Rights);
  painter->drawText(layout.RightsRect.translated(content.topLeft()), kWrapFlags, layout.RightsText);
  painter->restore();
  // The runs fill the note's width from its left; the one that reaches past it is elided there.
  int noteLeft = content.right() - layout.NoteWidth + 1;
  const int noteRight = content.right() + 1;
  for (std::size_t i = 0; i < layout.NoteRuns.size() && noteLeft < noteRight; ++i) {
    const EmojiRun& run = layout.NoteRuns[i];
    const int width = std::min(layout.NoteRunWidths[i], noteRight - noteLeft);
    DrawRowText(*painter, QRect(noteLeft, content.top(), width, content.height()), run.Text, layout.NoteFont(run), text,
                1.0, Qt::ElideRight);
    noteLeft += width;
  }
}

QSize AclEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* row = index.data(RowObjectRole).value<const AclEntryDisplay*>();
  if (!row) return {};
  const int width = BoxWidth(option);
  const AclRowLayout layout(*row, option.font, width);
  // No width of its own: a list row spans the viewport, so no horizontal scroll bar appears.
  return {0, layout.ContentHeight + kPadding.top() + kPadding.bottom() + 2 * kBorder + kMargin.top() +
                     kMargin.bottom()};
}

}  // namespace zentorra::app

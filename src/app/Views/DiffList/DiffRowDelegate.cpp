/*
 * Paints a difference row in three columns: the status symbol; a middle column holding the kind
 * symbol and relative path above the difference badge, side badge and absolute path; and two
 * style-drawn buttons at the right. It also tracks hover and press on those buttons. RowMetrics
 * holds the sizes for one base font and is rebuilt only when that font changes. ButtonRect places
 * both buttons from those metrics and from text widths measured once per button font. Painting,
 * hit-testing and PaintButton all go through ButtonRect, so what is drawn and what is clicked
 * always match. A command runs only when a left press and the following release land on the same
 * button of the same row.
 */
#include "app/Views/DiffList/DiffRowDelegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "app/Views/Delegates/RowPainting.h"
#include "app/Views/ItemModels/RowRoles.h"
#include "app/Views/Looks/ColorText.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/BoundedText.h"
#include "app/Views/Text/QtText.h"

namespace zentorra::app {
namespace {

// This space is kept inside every row around its content. The right margin also sets where the
// Open Folder button ends.
constexpr QMargins kRowMargin{10, 8, 10, 8};
constexpr int kSymbolPixelSize = 18;
constexpr int kSymbolGap = 15;
constexpr int kKindPixelSize = 16;
constexpr int kPathPixelSize = 14;
constexpr int kPathLineSpacing = 8;
constexpr int kDetailLineTop = 4;
constexpr int kDetailSpacing = 10;
constexpr int kBadgePixelSize = 11;
constexpr int kAbsolutePathPixelSize = 12;
constexpr int kButtonPixelSize = 12;
constexpr QMargins kButtonPadding{10, 6, 10, 6};
constexpr int kButtonSpacing = 8;
constexpr int kColumnGap = 10;
constexpr QRgb kKindColor = 0xFFE2B93B;
constexpr QRgb kButtonBackground = 0xFFF0F4F8;
// Under the pointer: the style's own hover is a shade too faint to see on this background.
constexpr QRgb kButtonHoverBackground = 0xFFC4D8F0;
constexpr QRgb kFocusFrameColor = 0xFF0078D4;  // the accent of the window's primary buttons
constexpr int kFocusFrameWidth = 2;

}  // namespace

// The sizes every row shares, from the fonts alone.
struct DiffRowDelegate::RowMetrics {
  QFont Symbol, Kind, Path, Badge, AbsolutePath, Button;
  int PathLine = 0, BadgeHeight = 0, DetailLine = 0, ButtonHeight = 0, Height = 0;

  explicit RowMetrics(const QFont& base)
      : Symbol(WithEmojiFirst(RowFont(base, kSymbolPixelSize))),
        Kind(WithEmojiFirst(RowFont(base, kKindPixelSize))),
        Path(RowFont(base, kPathPixelSize)),
        Badge(RowFont(base, kBadgePixelSize, QFont::Bold)),
        AbsolutePath(RowFont(base, kAbsolutePathPixelSize)),
        Button(RowFont(base, kButtonPixelSize)) {
    // The path line fits the taller of the kind symbol and the bold path font, so a path turning
    // bold when selected does not change the line.
    PathLine = std::max(QFontMetrics(Kind).height(), QFontMetrics(RowFont(Path, 0, QFont::Bold)).height());
    // A badge is 6 px taller than its text. The side badge is drawn 2 px shorter than this and
    // centred in the detail line.
    BadgeHeight = QFontMetrics(Badge).height() + 4 + 2;
    DetailLine = std::max(BadgeHeight, QFontMetrics(AbsolutePath).height());
    ButtonHeight = QFontMetrics(Button).height() + kButtonPadding.top() + kButtonPadding.bottom();
    // Content height is the tallest of the two stacked lines, a button, or the symbol. For
    // example, PathLine 20, DetailLine 19, ButtonHeight 28 and symbol 24 give max(43, 28, 24) =
    // 43, so Height = 8 + 43 + 8 = 59.
    const int content = std::max({PathLine + kDetailLineTop + DetailLine, ButtonHeight, QFontMetrics(Symbol).height()});
    Height = kRowMargin.top() + content + kRowMargin.bottom();
  }
};

namespace {

// A rounded badge with its text, in a line `lineWidth` wide; returns its width.
int PaintBadge(QPainter& painter, QPoint topLeft, int height, std::string_view utf8, int lineWidth, const QFont& font,
               const QColor& background, const QColor* border, const QColor& foreground, QMargins padding) {
  // The text is cut to the whole line's width before it is measured, so a long detail costs no
  // more to shape than a short one.
  const QString text = VisibleText(utf8, lineWidth);  // no badge is wider than its line can show
  // The width counts 2 extra px when there is a border. The box is offset by half a pixel so the
  // antialiased 1 px stroke falls on pixel centres.
  const int width = QFontMetrics(font).horizontalAdvance(text) + padding.left() + padding.right() + (border ? 2 : 0);
  const QRectF box(topLeft.x() + 0.5, topLeft.y() + 0.5, width - 1, height - 1);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, background);
  if (border) {
    painter.setPen(QPen(*border, 1));
    painter.drawPath(path);
  }
  painter.restore();
  // The text sits after the left padding and the 1 px border, and spans the badge's full height so
  // DrawRowText centres it vertically.
  const QRect textRect(topLeft.x() + padding.left() + (border ? 1 : 0), topLeft.y(),
                       width - padding.left() - padding.right(), height);
  DrawRowText(painter, textRect, text, font, foreground);
  return width;
}

// Drawn inside the row, so the rows above and below do not cover it.
void PaintFocusFrame(QPainter& painter, const QRect& rowRect) {
  // The frame is inset by half its pen width so the whole 2 px stroke stays inside the row's rect.
  const qreal inset = kFocusFrameWidth / 2.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kFocusFrameColor), kFocusFrameWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rowRect).adjusted(inset, inset, -inset, -inset), 4, 4);
  painter.restore();
}

}  // namespace

DiffRowDelegate::DiffRowDelegate(QAbstractItemView& view, RowCommandRunner& commands)
    : QStyledItemDelegate(&view), view_(view), commands_(commands) {}

DiffRowDelegate::~DiffRowDelegate() = default;

// One entry: the list has one font, and a font change only rebuilds it.
const DiffRowDelegate::RowMetrics& DiffRowDelegate::MetricsFor(const QFont& base) const {
  // The returned reference is replaced as soon as a call comes with a different font.
  if (!metrics_ || metricsFont_ != base) {
    metrics_ = std::make_unique<RowMetrics>(base);
    metricsFont_ = base;
  }
  return *metrics_;
}

// Width 0 leaves the width to the view. Every row gets the same height, so the list never measures
// rows one by one.
QSize DiffRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {0, MetricsFor(RowFont(option.font, kDefaultFontPixelSize)).Height};
}

QRect DiffRowDelegate::ButtonRect(const QRect& rowRect, Button button) const {
  // The view's font is used here because hit-testing has no style option to take a font from.
  const RowMetrics& m = MetricsFor(RowFont(view_.font(), kDefaultFontPixelSize));
  // The font is compared with the cached one, and both texts are remeasured only when it differs.
  if (buttonWidthsFont_ != m.Button) {  // the texts are fixed: measure them once per font
    const QFontMetrics metrics(m.Button);
    const int padding = kButtonPadding.left() + kButtonPadding.right();
    openWidth_ = metrics.horizontalAdvance(commands_.CommandText(Button::OpenFolder)) + padding;
    copyWidth_ = metrics.horizontalAdvance(commands_.CommandText(Button::CopyPath)) + padding;
    buttonWidthsFont_ = m.Button;
  }
  const int openWidth = openWidth_;
  const int copyWidth = copyWidth_;
  // The buttons are centred vertically in the row.
  const int top = rowRect.top() + (rowRect.height() - m.ButtonHeight) / 2;
  const int right = rowRect.right() - kRowMargin.right();
  // Open Folder is right-aligned inside the margin and Copy Path sits 8 px to its left. For
  // example, row right 799 gives right 789; openWidth 100 spans 690–789; copyWidth 80 spans
  // 602–681, leaving 682–689 as the gap.
  if (button == Button::OpenFolder) return {right - openWidth + 1, top, openWidth, m.ButtonHeight};
  if (button == Button::CopyPath) {
    return {right - openWidth - kButtonSpacing - copyWidth + 1, top, copyWidth, m.ButtonHeight};
  }
  // Button::None gets an empty rect, which contains no point.
  return {};
}

DiffRowDelegate::Button DiffRowDelegate::ButtonAt(const QRect& rowRect, const QPoint& point) const {
  // The two rects never overlap, so the order of these tests does not matter.
  if (ButtonRect(rowRect, Button::CopyPath).contains(point)) return Button::CopyPath;
  if (ButtonRect(rowRect, Button::OpenFolder).contains(point)) return Button::OpenFolder;
  return Button::None;
}

void DiffRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* row = index.data(RowObjectRole).value<const FlatDiffItemViewModel*>();
  // A row without its object paints nothing.
  if (!row) return;
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  PaintItemBackground(*painter, option.rect, selected, option.state.testFlag(QStyle::State_MouseOver));
  // The frame is drawn before the content so the texts and buttons lie over it.
  if (option.state.testFlag(QStyle::State_HasFocus)) PaintFocusFrame(*painter, option.rect);

  const RowMetrics& m = MetricsFor(RowFont(option.font, kDefaultFontPixelSize));
  const QRect content = option.rect.marginsRemoved(kRowMargin);
  const QColor statusColor = ColorFromText(row->StatusColor());

  // Column 0: the status symbol.
  const int symbolWidth = DrawSymbol(*painter, content, row->StatusIcon(), m.Symbol, statusColor);
  // Column 2: the buttons; column 1 takes what is left between.
  const QRect copyRect = ButtonRect(option.rect, Button::CopyPath);
  PaintButton(*painter, option, index, Button::CopyPath, commands_.CommandText(Button::CopyPath));
  PaintButton(*painter, option, index, Button::OpenFolder, commands_.CommandText(Button::OpenFolder));
  const int left = content.left() + symbolWidth + kSymbolGap;
  const int right = copyRect.left() - kColumnGap;
  // When the row is too narrow for a middle column, only the symbol and the buttons are shown.
  if (right <= left) return;

  // The path line and the detail line are centred together in the content height.
  const int linesTop = content.top() + (content.height() - (m.PathLine + kDetailLineTop + m.DetailLine)) / 2;
  QRect pathLine(left, linesTop, right - left, m.PathLine);
  const int kindWidth = DrawSymbol(*painter, pathLine, row->FolderIcon(), m.Kind,
                                   QColor::fromRgba(kKindColor));
  pathLine.setLeft(pathLine.left() + kindWidth + kPathLineSpacing);
  const TextLook name = NameTextLook(selected);
  DrawRowText(*painter, pathLine, row->RelativePath(),
              RowFont(m.Path, 0, name.Bold ? QFont::Bold : QFont::Normal), name.Color, name.Opacity, Qt::ElideMiddle);

  // Each detail piece is drawn only while x is still left of the column's right edge, and x
  // advances by the width each piece took.
  const int detailTop = linesTop + m.PathLine + kDetailLineTop;
  int x = left;
  if (x < right) {
    x += PaintBadge(*painter, {x, detailTop}, m.DetailLine, row->DiffDetail(), right - left, m.Badge,
                    ColorFromText(row->DiffDetailBackgroundColor()), &statusColor, statusColor, {6, 2, 6, 2});
    x += kDetailSpacing;
  }
  if (x < right) {
    // The side badge is 2 px shorter than the difference badge and centred in the detail line.
    const int sideHeight = m.BadgeHeight - 2;
    x += PaintBadge(*painter, {x, detailTop + (m.DetailLine - sideHeight) / 2}, sideHeight,
                    row->PathTargetBadge(), right - left, m.Badge, ColorFromText(row->PathTargetBadgeColor()), nullptr,
                    Qt::white, {4, 2, 4, 2});
    x += kDetailSpacing;
  }
  // The absolute path takes whatever is left, elided in the middle so the file name stays visible.
  if (x < right) {
    const TextLook meta = MetaTextLook(selected);
    DrawRowText(*painter, QRect(x, detailTop, right - x, m.DetailLine), row->AbsolutePath(),
                RowFont(m.AbsolutePath, 0, meta.Bold ? QFont::Bold : QFont::Normal), meta.Color, meta.Opacity,
                Qt::ElideMiddle);
  }
}

void DiffRowDelegate::PaintButton(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  Button button, const QString& text) const {
  const QRect rect = ButtonRect(option.rect, button);
  // The state comes from the hover and press fields, so only the row and button under the pointer
  // or pressed look different.
  const QStyle::State state = ButtonState(index, button);
  const RowMetrics& m = MetricsFor(RowFont(option.font, kDefaultFontPixelSize));
  // Every row's buttons look alike, so each look is drawn by the style once and then copied.
  const QString key = QStringLiteral("button|") + text + u'|' + QString::number(state.toInt()) + u'|' +
                      m.Button.key() + u'|' + QString::number(rect.width()) + u'x' + QString::number(rect.height());
  // The pixel ratio is part of the cache key, so screens with different scaling each get their own
  // picture.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The style draws each look once per text, state, font, size and ratio. After that, every row
  // copies the cached pixmap.
  const QPixmap picture = CachedPicture(key, ratio, [&] { return rect.size(); }, [&](QPainter& drawing, QSize size) {
    QStyleOptionButton look;
    look.initFrom(option.widget);
    look.rect = QRect(QPoint(0, 0), size);
    look.text = text;
    look.state = state;
    // The pale hover colour applies only while the button is not pressed. A pressed button keeps
    // the normal background and is shown as sunken.
    const bool hovered = state.testFlag(QStyle::State_MouseOver) && !state.testFlag(QStyle::State_Sunken);
    look.palette.setColor(QPalette::Button, QColor::fromRgba(hovered ? kButtonHoverBackground : kButtonBackground));
    look.palette.setColor(QPalette::ButtonText, QColor::fromRgba(WindowColors::Text));
    look.fontMetrics = QFontMetrics(m.Button);
    drawing.setFont(m.Button);
    // Without a widget, the application's style is used.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &look, &drawing, option.widget);
  });
  painter.drawPixmap(rect.topLeft(), picture);
}

bool DiffRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick) {
    // Any event other than a press, release or double-click goes to the default handling.
    return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Only the left button works the painted buttons, so a right click still reaches the context
  // menu.
  if (mouse->button() != Qt::LeftButton) return false;
  const Button button = ButtonAt(option.rect, mouse->position().toPoint());
  if (type == QEvent::MouseButtonRelease) {
    // A command runs only when the release lands on the same button of the same row as the press.
    // A press on Copy Path released over Open Folder runs nothing.
    const bool clicked = button != Button::None && pressedIndex_ == index && pressedButton_ == button;
    const bool wasPressed = pressedButton_ != Button::None;
    EndPress();
    if (clicked) commands_.RunCommand(index, button);
    // A release that ends a pending press is consumed even without a click, so it does not change
    // the selection.
    return clicked || wasPressed;
  }
  // A double-click is treated as a new press: any earlier press is ended first.
  EndPress();
  if (button == Button::None) return false;
  // A press on a button belongs to the button: the row's selection stays as it is.
  pressedIndex_ = index;
  pressedButton_ = button;
  // The row is repainted so the button shows as sunken.
  view_.viewport()->update(option.rect);
  return true;
}

void DiffRowDelegate::EndPress() {
  if (pressedButton_ == Button::None) return;
  // The row is repainted only if the pressed index is still in the model.
  if (pressedIndex_.isValid()) view_.viewport()->update(view_.visualRect(pressedIndex_));
  pressedIndex_ = QPersistentModelIndex();
  pressedButton_ = Button::None;
}

void DiffRowDelegate::SetHover(const QModelIndex& index, Button button) {
  // An unchanged hover causes no repaint and no cursor change, which matters since this runs on
  // every pointer move.
  if (hoverIndex_ == index && hoverButton_ == button) return;
  QWidget& viewport = *view_.viewport();
  if (hoverIndex_.isValid()) viewport.update(view_.visualRect(hoverIndex_));
  // An index is kept only while a button is under the pointer. A pointer elsewhere on the row
  // clears the hover.
  hoverIndex_ = button == Button::None ? QPersistentModelIndex() : QPersistentModelIndex(index);
  hoverButton_ = button;
  if (hoverIndex_.isValid()) viewport.update(view_.visualRect(hoverIndex_));
  // The hand cursor shows over a button, and the viewport's own cursor returns everywhere else.
  if (button == Button::None) viewport.unsetCursor();
  else viewport.setCursor(Qt::PointingHandCursor);
}

QStyle::State DiffRowDelegate::ButtonState(const QModelIndex& index, Button button) const {
  // Both buttons are always enabled and raised. Hover adds MouseOver and a press adds Sunken, and
  // a button that is both hovered and pressed gets both.
  QStyle::State state = QStyle::State_Enabled | QStyle::State_Raised;
  if (hoverIndex_ == index && hoverButton_ == button) state |= QStyle::State_MouseOver;
  if (pressedIndex_ == index && pressedButton_ == button) state |= QStyle::State_Sunken;
  return state;
}

}  // namespace zentorra::app

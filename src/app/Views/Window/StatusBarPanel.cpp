// The status bar: progress, the status text, the skipped count and the export and cancel buttons.

#include <algorithm>
#include <cstdint>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "Helpers/TextFormat.h"
#include "Resources/AppStrings.h"
#include "app/Views/Looks/ControlLook.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/ElidedLabel.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app {
namespace {

QPushButton* StatusButton(std::string_view text, QRgb background, int horizontalPadding, bool handCursor) {
  auto* button = new QPushButton(ToQString(text));
  button->setAccessibleName(button->text());
  const QColor color = QColor::fromRgba(background);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #FFFFFF; font-weight: bold; border: none;"
                                       " border-radius: 4px; padding: 4px %2px; }"
                                       "QPushButton:hover { background: %3; }"
                                       "QPushButton:pressed { background: %4; }"
                                       "QPushButton:disabled { background: %5; color: #E0E0E0; }")
                            .arg(CssColor(background))
                            .arg(horizontalPadding)
                            .arg(color.lighter(110).name(), color.darker(115).name(),
                                 CssColor(QColor(color).darker(140).rgba())));
  if (handCursor) button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The bar keeps room for every item, shown or hidden, and for the skipped count with the largest
// count there can be: its minimum width never changes, so no item that appears can widen the
// window. Only the status text gives way.
class StatusBarFrame final : public QFrame {
 public:
  void Track(const QWidget* statusText, const QLabel* skippedCount) {
    statusText_ = statusText;
    skippedCount_ = skippedCount;
  }

  QSize minimumSizeHint() const override {
    const QLayout* row = layout();
    if (!row || !statusText_ || !skippedCount_) return QFrame::minimumSizeHint();
    const QMargins margins = row->contentsMargins();
    int width = margins.left() + margins.right();
    int items = 0;
    for (int i = 0; i < row->count(); ++i) {
      const QWidget* item = row->itemAt(i)->widget();
      if (!item) continue;
      ++items;
      if (item == statusText_) {
        width += item->minimumSizeHint().width();
      } else if (item == skippedCount_) {
        width += WidestSkippedCountWidth();
      } else {
        width += item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize()).width();
      }
    }
    width += row->spacing() * std::max(0, items - 1);
    return {width, QFrame::minimumSizeHint().height()};
  }

 private:
  // Asked at every change of the status text (the label's geometry changes with it), so the
  // widest count is laid out once per font, not each time.
  int WidestSkippedCountWidth() const {
    if (widestFor_ != skippedCount_->font() || widestWidth_ < 0) {
      QLabel widest;
      widest.setFont(skippedCount_->font());
      widest.setTextFormat(Qt::RichText);
      widest.setText(EmojiMarkup(ToQString(FormatMessage(AppStrings::UiSkipCount(), {std::int64_t{2147483647}}))));
      widestFor_ = skippedCount_->font();
      widestWidth_ = widest.sizeHint().width();
    }
    return std::max(widestWidth_, skippedCount_->sizeHint().width());
  }

  const QWidget* statusText_ = nullptr;
  const QLabel* skippedCount_ = nullptr;
  mutable QFont widestFor_;
  mutable int widestWidth_ = -1;
};

}  // namespace

QFrame* BuildStatusBar(MainWindowControls& c) {
  auto* bar = new StatusBarFrame;
  SetBoxLook(*bar, QStringLiteral("StatusBar"), {WindowColors::StatusBar, 0, 0, 0});
  bar->setFixedHeight(46);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(15, 0, 15, 0);
  row->setSpacing(15);

  c.Progress = new QProgressBar;
  c.Progress->setFixedSize(150, 6);
  c.Progress->setTextVisible(false);
  c.Progress->setMinimum(0);
  c.Progress->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,60); border: none;"
                                           " border-radius: 3px; }"
                                           "QProgressBar::chunk { background: #FFFFFF; border-radius: 3px; }"));
  row->addWidget(c.Progress, 0, Qt::AlignVCenter);

  // The status text gives way to the items at the right, which keep their natural sizes.
  c.StatusText = new ElidedLabel;
  SetTextLook(*c.StatusText, 0xFFFFFFFF, -1, 14);
  row->addWidget(c.StatusText, 1, Qt::AlignVCenter);

  c.ExportDiffLog = StatusButton(AppStrings::UiExportDiffLog(), 0xFF4CAF50, 10, true);
  row->addWidget(c.ExportDiffLog, 0, Qt::AlignVCenter);
  c.SkippedCount = new QLabel;
  c.SkippedCount->setTextFormat(Qt::RichText);
  SetTextLook(*c.SkippedCount, 0xFFFFCDD2, QFont::Bold);
  row->addWidget(c.SkippedCount, 0, Qt::AlignVCenter);
  c.ExportErrorLog = StatusButton(AppStrings::UiExportErrorLog(), 0xFFFF9800, 10, true);
  row->addWidget(c.ExportErrorLog, 0, Qt::AlignVCenter);
  c.Cancel = StatusButton(AppStrings::UiCancel(), 0xFFD32F2F, 15, false);
  row->addWidget(c.Cancel, 0, Qt::AlignVCenter);

  bar->Track(c.StatusText, c.SkippedCount);
  c.StatusBar = bar;
  return bar;
}

}  // namespace zentorra::app

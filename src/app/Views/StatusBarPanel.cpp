// The status bar: progress, the status text, the skipped count and the export and cancel buttons.

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "Resources/AppStrings.h"
#include "app/Views/ControlLook.h"
#include "app/Views/QtText.h"
#include "app/Views/WindowParts.h"
#include "app/Views/WindowStyles.h"

namespace zentorra::app {
namespace {

// Flat coloured button with white bold text; its accessible name is its label, and the hover,
// pressed and disabled states use lighter, darker and much darker shades of `background`.
QPushButton* StatusButton(std::string_view text, QRgb background, int horizontalPadding, bool handCursor) {
  auto* button = new QPushButton(ToQString(text));
  button->setAccessibleName(button->text());
  const QColor color = QColor::fromRgba(background);
  // For the export button's 0xFF4CAF50 the brightest channel, 175, becomes about 192 on hover
  // (lighter 110), about 152 when pressed (darker 115) and about 125 when disabled (darker 140).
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

}  // namespace

// Fills the status bar members of `c` and returns the bar; each widget is added to the bar's
// layout, which parents it to the bar, in left-to-right order.
QFrame* BuildStatusBar(MainWindowControls& c) {
  auto* bar = new QFrame;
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

  c.StatusText = new QLabel;
  SetTextLook(*c.StatusText, 0xFFFFFFFF, -1, 14);
  // A long status text is cut at the buttons rather than pushing them out of the window.
  c.StatusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Under the Ignored policy the label could shrink to zero width; this floor keeps at least 50
  // pixels of text showing.
  c.StatusText->setMinimumWidth(50);
  row->addWidget(c.StatusText, 1, Qt::AlignVCenter);

  c.ExportDiffLog = StatusButton(AppStrings::UiExportDiffLog(), 0xFF4CAF50, 10, true);
  row->addWidget(c.ExportDiffLog, 0, Qt::AlignVCenter);
  c.SkippedCount = new QLabel;
  // Rich text, so the count may carry markup; its colour is a light red in bold.
  c.SkippedCount->setTextFormat(Qt::RichText);
  SetTextLook(*c.SkippedCount, 0xFFFFCDD2, QFont::Bold);
  row->addWidget(c.SkippedCount, 0, Qt::AlignVCenter);
  c.ExportErrorLog = StatusButton(AppStrings::UiExportErrorLog(), 0xFFFF9800, 10, true);
  row->addWidget(c.ExportErrorLog, 0, Qt::AlignVCenter);
  // Cancel gets wider padding, 15 pixels a side, and keeps the arrow cursor unlike the export
  // buttons.
  c.Cancel = StatusButton(AppStrings::UiCancel(), 0xFFD32F2F, 15, false);
  row->addWidget(c.Cancel, 0, Qt::AlignVCenter);

  c.StatusBar = bar;
  return bar;
}

}  // namespace zentorra::app

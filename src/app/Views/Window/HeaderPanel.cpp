// The header: the title, the view-mode boxes, the legend and the two command panels.

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Resources/AppStrings.h"
#include "app/Views/Looks/ControlLook.h"
#include "app/Views/Looks/EmojiText.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app {
namespace {

// Returns the box without a parent; the layout it is added to gives it one. Its accessible name is
// copied from the box's own text.
QCheckBox* ViewModeBox(std::string_view text, QRgb color) {
  auto* box = new QCheckBox(ToQString(text));
  box->setAccessibleName(box->text());
  SetTextLook(*box, color, QFont::Bold);
  return box;
}

// Fills controls.LegendLabels in the order of `entries`. The array in MainWindowControls holds
// five pointers, so the two counts must stay equal or the writes run past its end.
QFrame* BuildLegend(MainWindowControls& controls) {
  auto* legend = new QFrame;
  SetBoxLook(*legend, QStringLiteral("Legend"), {0xFFFFF3E0, 0xFFE2E8F0, 1, 4});
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(12);
  const struct {
    std::string_view Text;
    QRgb Color;
  } entries[] = {
      {AppStrings::UiLegend(), 0xFF555555}, {AppStrings::UiMatch(), 0xFF008000},
      {AppStrings::UiMismatch(), 0xFFFF0000}, {AppStrings::UiMissing(), 0xFFFF8C00},
      {AppStrings::UiExtra(), 0xFF0000FF},
  };
  int i = 0;
  for (const auto& entry : entries) {
    auto* label = new QLabel(EmojiMarkup(ToQString(entry.Text)));
    // Shown as rich text so that the markup from EmojiMarkup is laid out rather than printed,
    // while the accessible name keeps the plain text for screen readers.
    label->setTextFormat(Qt::RichText);
    label->setAccessibleName(ToQString(entry.Text));
    SetTextLook(*label, entry.Color, QFont::DemiBold);
    row->addWidget(label, 0, Qt::AlignVCenter);
    controls.LegendLabels[i++] = label;
  }
  controls.Legend = legend;
  return legend;
}

// The title takes column 0 with all the stretch, which pushes the view-mode boxes and the legend
// to the right edge of the row.
QWidget* BuildTitleRow(MainWindowControls& controls) {
  auto* titleRow = new QWidget;
  auto* grid = new QGridLayout(titleRow);
  grid->setContentsMargins(0, 0, 0, 0);
  controls.Title = new QLabel(ToQString(AppStrings::UiTitle()));
  SetTextLook(*controls.Title, WindowColors::Text, QFont::Bold, 20);
  grid->addWidget(controls.Title, 0, 0, Qt::AlignVCenter);
  grid->setColumnStretch(0, 1);

  auto* right = new QHBoxLayout;
  right->setSpacing(15);
  controls.ShowOnlyDiff = ViewModeBox(AppStrings::UiShowOnlyDiff(), 0xFF1565C0);
  controls.ShowOnlyDiffFolders = ViewModeBox(AppStrings::UiShowOnlyDiffFolders(), 0xFF0277BD);
  right->addWidget(controls.ShowOnlyDiff, 0, Qt::AlignVCenter);
  right->addWidget(controls.ShowOnlyDiffFolders, 0, Qt::AlignVCenter);
  right->addWidget(BuildLegend(controls), 0, Qt::AlignVCenter);
  grid->addLayout(right, 0, 1, Qt::AlignVCenter);
  return titleRow;
}

// The source panel sits in column 0 and the destination panel in column 2, both with the same
// stretch, so they share the width evenly. Horizontal spacing is zero, so the empty column 1 with
// its 15-pixel minimum is the only gap between them.
QWidget* BuildCommandRow(MainWindowControls& controls) {
  auto* commandRow = new QWidget;
  auto* grid = new QGridLayout(commandRow);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->addWidget(BuildCommandPanel(controls.Source, {QStringLiteral("SourcePanel"), WindowColors::SourcePanel,
                                                      WindowColors::SourceHeading,
                                                      ToQString(AppStrings::UiSourceHeader()),
                                                      ToQString(AppStrings::UiScan())}),
                  0, 0);
  grid->setColumnMinimumWidth(1, 15);
  grid->addWidget(BuildCommandPanel(controls.Dest, {QStringLiteral("DestPanel"), WindowColors::DestPanel,
                                                    WindowColors::DestHeading, ToQString(AppStrings::UiDestHeader()),
                                                    ToQString(AppStrings::UiCompare())}),
                  0, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  return commandRow;
}

}  // namespace

// Records the header in controls.Header after building the title row and the command row. The
// caller must raise the header above the widget placed after it, or the shadow is drawn underneath
// that widget.
QFrame* BuildHeader(MainWindowControls& controls) {
  auto* header = new QFrame;
  SetBoxLook(*header, QStringLiteral("Header"), {0xFFF8F9FA, 0, 0, 0});
  auto* stack = new QVBoxLayout(header);
  stack->setContentsMargins(15, 15, 15, 15);
  stack->setSpacing(10);
  stack->addWidget(BuildTitleRow(controls));
  stack->addWidget(BuildCommandRow(controls));

  // The shadow falls over the top of the result area; the window raises the header above it.
  auto* shadow = new QGraphicsDropShadowEffect(header);
  shadow->setOffset(0, 2);
  shadow->setBlurRadius(8);
  shadow->setColor(QColor::fromRgba(0x15000000));
  header->setGraphicsEffect(shadow);
  controls.Header = header;
  return header;
}

}  // namespace zentorra::app

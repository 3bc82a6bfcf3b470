// A command panel: its heading, the path box with Browse, and Load, Save and the panel's action.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Resources/AppStrings.h"
#include "app/Views/Looks/ControlLook.h"
#include "app/Views/Looks/WindowStyles.h"
#include "app/Views/Text/QtText.h"
#include "app/Views/Window/WindowParts.h"

namespace zentorra::app {
namespace {

// A button named for screen readers by its text and, where the same text appears in both panels,
// described by the panel it belongs to.
QPushButton* PanelButton(const QString& text, const QString& panel) {
  auto* button = new QPushButton(text);
  button->setAccessibleName(text);
  button->setAccessibleDescription(panel);
  return button;
}

}  // namespace

QFrame* BuildCommandPanel(CommandPanelControls& controls, const CommandPanelLook& look) {
  auto* panel = new QFrame;
  SetBoxLook(*panel, look.Name, {look.Background, 0, 0, 5});
  auto* stack = new QVBoxLayout(panel);
  stack->setContentsMargins(10, 10, 10, 10);
  stack->setSpacing(5);

  controls.Heading = new QLabel(look.Heading);
  SetTextLook(*controls.Heading, look.HeadingColor, QFont::DemiBold);
  stack->addWidget(controls.Heading);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  controls.PathLabel = new QLabel(ToQString(AppStrings::UiPath()));
  grid->addWidget(controls.PathLabel, 0, 0, Qt::AlignVCenter);
  grid->setColumnMinimumWidth(0, 0);
  controls.PathBox = new QLineEdit;
  controls.PathBox->setAccessibleName(look.Heading + u' ' + controls.PathLabel->text());
  controls.PathLabel->setBuddy(controls.PathBox);
  controls.Browse = PanelButton(ToQString(AppStrings::UiBrowse()), look.Heading);

  // Margins as the layout's spacing: 5 right of the label and of the box, 5 below the first row.
  auto* pathRow = new QHBoxLayout;
  pathRow->setContentsMargins(0, 0, 0, 5);
  pathRow->setSpacing(5);
  pathRow->addWidget(controls.PathBox, 1);
  pathRow->addWidget(controls.Browse);
  grid->addLayout(pathRow, 0, 1, 1, 2);
  grid->setHorizontalSpacing(5);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  buttons->addStretch(1);
  controls.Load = PanelButton(ToQString(AppStrings::UiLoad()), look.Heading);
  controls.Save = PanelButton(ToQString(AppStrings::UiSave()), look.Heading);
  controls.Action = PanelButton(look.ActionText, look.Heading);
  AddStyleClass(*controls.Action, QStringLiteral("accent"));
  buttons->addWidget(controls.Load);
  buttons->addWidget(controls.Save);
  buttons->addWidget(controls.Action);
  grid->addLayout(buttons, 1, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  stack->addLayout(grid);

  controls.Panel = panel;
  return panel;
}

}  // namespace zentorra::app

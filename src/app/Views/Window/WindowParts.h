#pragma once
// The builders of the window's three rows. Each creates its controls with their fixed texts,
// sizes and colours, records them in the controls set, and returns the row's root; bindings and
// click handlers are attached afterwards by the window.

#include <QRgb>
#include <QString>

#include "app/Views/Window/MainWindowControls.h"

namespace zentorra::app {

class FailureBoundary;

// The look and texts that set the source and destination command panels apart.
struct CommandPanelLook {
  QString Name;  // scopes the panel's style sheet
  QRgb Background;
  QRgb HeadingColor;
  QString Heading;
  QString ActionText;
};

QFrame* BuildHeader(MainWindowControls& controls);
QFrame* BuildCommandPanel(CommandPanelControls& controls, const CommandPanelLook& look);
QWidget* BuildResultArea(MainWindowControls& controls, FailureBoundary& boundary);
QFrame* BuildStatusBar(MainWindowControls& controls);

}  // namespace zentorra::app

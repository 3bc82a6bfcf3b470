#include "app/Views/Looks/WindowStyles.h"

#include <QStyle>
#include <QWidget>

namespace zentorra::app {

TextLook NameTextLook(bool selected) noexcept { return {QColor::fromRgba(WindowColors::Text), 1.0, selected}; }

TextLook MetaTextLook(bool selected) noexcept {
  return {QColor::fromRgba(WindowColors::Text), selected ? 0.8 : 0.6, selected};
}

QColor SelectedItemBackground(bool underPointer) noexcept {
  return QColor::fromRgba(underPointer ? WindowColors::SelectedRowUnderPointer : WindowColors::SelectedRow);
}

QString WindowStyleSheet() {
  // A style sheet that styles a button's background must style all its states, or the default
  // look comes back in the state it leaves out.
  // A tree paints a selected row's indent and arrow itself, from its palette, which knows no
  // pointer; the item rules give that part the delegates' colours, under the pointer too.
  return QStringLiteral(R"(
QPushButton[styleClass~="accent"] {
  background: #0078D4; color: #FFFFFF; border: 1px solid #0067B8; border-radius: 4px; padding: 5px 14px;
}
QPushButton[styleClass~="accent"]:hover { background: #1A86D9; }
QPushButton[styleClass~="accent"]:pressed { background: #006CBE; }
QPushButton[styleClass~="accent"]:disabled { background: #C8C8C8; border-color: #C8C8C8; color: #7A7A7A; }
QTreeView::item:selected { background: %1; }
QTreeView::item:selected:hover { background: %2; }
)")
      .arg(SelectedItemBackground(false).name(), SelectedItemBackground(true).name());
}

void AddStyleClass(QWidget& widget, const QString& styleClass) {
  QStringList classes = widget.property("styleClass").toString().split(u' ', Qt::SkipEmptyParts);
  if (classes.contains(styleClass)) return;
  classes.append(styleClass);
  widget.setProperty("styleClass", classes.join(u' '));
  // A dynamic property change is not seen by a style sheet already applied.
  widget.style()->unpolish(&widget);
  widget.style()->polish(&widget);
}

}  // namespace zentorra::app

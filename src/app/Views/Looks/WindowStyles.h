#pragma once
// The look of the window: its colours, the application style sheet (the `accent` class of the two
// primary buttons, matched through the "styleClass" dynamic property), and what the row delegates
// paint: a row's name and its other texts, plain or selected, and a selected item's background.

#include <QColor>
#include <QString>

class QWidget;

namespace zentorra::app {

namespace WindowColors {
inline constexpr QRgb Background = 0xFFF9F9F9;
inline constexpr QRgb Text = 0xFF222222;
inline constexpr QRgb SelectedRow = 0xFFBBDEFB;
inline constexpr QRgb SelectedRowUnderPointer = 0xFF90CAF9;
inline constexpr QRgb Frame = 0xFFCCCCCC;
inline constexpr QRgb SourcePanel = 0xFFF0F4F8;
inline constexpr QRgb SourceHeading = 0xFF1A365D;
inline constexpr QRgb DestPanel = 0xFFFDF8F5;
inline constexpr QRgb DestHeading = 0xFF7B341E;
inline constexpr QRgb StatusBar = 0xFF2B579A;
}  // namespace WindowColors

// The size of texts that state none, in pixels.
inline constexpr int kDefaultFontPixelSize = 14;

// How a row text of a style class is painted.
struct TextLook {
  QColor Color;
  qreal Opacity = 1.0;
  bool Bold = false;
};
// A row's name; bold when the row's item is selected.
TextLook NameTextLook(bool selected) noexcept;
// A row's other texts (sizes, paths), fainter than its name; bold when selected.
TextLook MetaTextLook(bool selected) noexcept;
// The background of a selected tree or list item, stronger under the pointer.
QColor SelectedItemBackground(bool underPointer) noexcept;

// The style sheet of the whole window.
QString WindowStyleSheet();
// Adds a style class to a widget (its "styleClass" property, which the style sheet matches with ~=).
void AddStyleClass(QWidget& widget, const QString& styleClass);

}  // namespace zentorra::app

#include "app/Views/Text/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

#include "app/Views/Text/BoundedText.h"

namespace zentorra::app {
namespace {

constexpr QChar kEllipsis(0x2026);

// Screen readers announce the label as static text, as they would a QLabel.
QAccessibleInterface* AccessibleElidedLabel(const QString& className, QObject* object) {
  if (className != QLatin1String("zentorra::app::ElidedLabel") || !object || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
}

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(AccessibleElidedLabel);
    return true;
  }();
  (void)factoryInstalled;
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  const QString whole = BoundedLabel(text_, kWholeTextLimit);
  setToolTip(whole);
  setAccessibleName(whole);
  updateGeometry();
  update();
}

QString ElidedLabel::ShownText() const {
  const int width = contentsRect().width();
  return fontMetrics().elidedText(VisibleText(text_, width), Qt::ElideRight, width);
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // Measured no wider than a screen could show.
  constexpr int kWidestUseful = 4096;
  const int width = metrics.horizontalAdvance(VisibleText(text_, kWidestUseful));
  return QSize(std::min(width, kWidestUseful), metrics.height()).grownBy(contentsMargins());
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // A pixel to spare: the elider measures in fractions and gives nothing at the rounded width.
  return QSize(metrics.horizontalAdvance(kEllipsis) + 1, metrics.height()).grownBy(contentsMargins());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}

}  // namespace zentorra::app

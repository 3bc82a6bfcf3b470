#pragma once
// A one-line label that gives way: narrower than its text, it shows the start of the text with "…"
// at its end, and keeps the whole text in its tooltip and accessible name. Its minimum width is
// that of "…" alone, so a long text never widens the window that holds it.

#include <QString>
#include <QWidget>

namespace zentorra::app {

class ElidedLabel final : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The whole text, as given.
  const QString& text() const noexcept { return text_; }
  void setText(const QString& text);

  // The text as painted at the current width.
  QString ShownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Past this many characters the tooltip and the accessible name end in "…": a tooltip or a
  // screen reader given a path of millions of characters would hold the window up.
  static constexpr qsizetype kWholeTextLimit = 4000;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace zentorra::app

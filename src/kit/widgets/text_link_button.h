#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <functional>

// A line of text that reacts to a click: one or more runs, each in its own
// colour and optionally underlined. Without a tap handler it shows the same
// text, ignores clicks and keeps the ordinary cursor.
class TextLinkButton final : public QAbstractButton {
  Q_OBJECT
 public:
  struct Span {
    QString text;
    QColor color;
    bool underline = false;
  };

  explicit TextLinkButton(QList<Span> spans, QWidget* parent = nullptr);

  void setSpans(QList<Span> spans);
  const QList<Span>& spans() const { return _spans; }
  void setOnTap(std::function<void()> onTap);
  // Pixel size and weight (100..900) of every run.
  void setTextStyle(double pixelSize, int weight = 400);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QList<Span> _spans;
  std::function<void()> _onTap;
  bool _focusedBefore = false;
};

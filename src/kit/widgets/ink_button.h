#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMarginsF>
#include <functional>
#include <optional>

class QPainter;
class QPainterPath;

// A tappable box: an optional fill, an optional border and rounded, pill or
// circular corners, with a hover and press highlight. Without a tap handler it
// is disabled: no highlight, no reaction, and it keeps the colours it was given.
// Content laid inside ignores the pointer so every tap lands on the button.
class InkButton : public QAbstractButton {
  Q_OBJECT
 public:
  using Callback = std::function<void()>;
  enum class Shape { rounded, pill, circle };

  struct Decoration {
    std::optional<QColor> fill;
    std::optional<QColor> border;
    double borderWidth = 0;
    Shape shape = Shape::rounded;
    double radius = 0;
    // Space outside the decorated box, still inside the widget.
    QMarginsF margin;
  };

  explicit InkButton(QWidget* parent = nullptr);

  void setOnTap(Callback onTap);
  bool hasOnTap() const { return static_cast<bool>(_onTap); }
  const Decoration& decoration() const { return _decoration; }
  // The decorated box inside the margin.
  QRectF boxRect() const;

 protected:
  void setDecoration(const Decoration& decoration);
  // A busy button ignores taps until it is no longer busy.
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  static void passPointerThrough(QWidget* content);
  // Text laid on a button takes the button's text role; this colours it in every state.
  static void setContentColor(QWidget* content, const QColor& color);

  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _refreshEnabled();
  QPainterPath _shapePath() const;
  QPainterPath _shapePath(const QRectF& box) const;
  // The keyboard-focus ring, inside the button's shape.
  void _paintFocusRing(QPainter& painter) const;

  Callback _onTap;
  Decoration _decoration;
  bool _busy = false;
  bool _tappable = false;
  bool _focusedBefore = false;
};

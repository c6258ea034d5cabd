/*
 * Decides when a focused control shows its ring, and paints it. An application-wide event filter
 * records whether the last input was a press or a key, and showsRing combines that flag with the
 * control's own focus. Until watchInput has run with an application in place, focus alone decides.
 * refuseWindowFocus stands apart from this: it works on a flag its caller keeps.
 */
#include "kit/widgets/keyboard_focus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "core/constants/theme.h"

namespace {
class InputWatch final : public QObject {
 public:
  using QObject::QObject;
  bool pointerLast = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
        _setPointerLast(true);
        break;
      case QEvent::KeyPress: {
        // A modifier alone (Shift before a click) is no use of the keyboard.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
          _setPointerLast(false);
        }
        break;
      }
      default: break;
    }
    // The base filter returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
  }

 private:
  void _setPointerLast(bool value) {
    if (pointerLast == value) return;
    pointerLast = value;
    // The control that has the keyboard shows or drops its ring at once.
    if (QWidget* focused = QApplication::focusWidget()) focused->update();
  }
};

// The application owns the watch; the QPointer turns null when it is deleted, so later calls see
// no watch instead of a dangling one.
QPointer<InputWatch>& watch() {
  static QPointer<InputWatch> installed;
  return installed;
}
}  // namespace

namespace KeyboardFocus {

bool refuseWindowFocus(QWidget& control, const QFocusEvent& event, bool& reachedBefore) {
  // A refusal leaves reachedBefore false, so the next window activation is refused too, until
  // focus arrives for another reason.
  if (event.reason() == Qt::ActiveWindowFocusReason && !reachedBefore) {
    control.clearFocus();
    return true;
  }
  reachedBefore = true;
  return false;
}

bool isEnter(const QKeyEvent& event) {
  return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && event.modifiers() == Qt::NoModifier;
}

void watchInput() {
  if (watch() || qApp == nullptr) return;
  watch() = new InputWatch(qApp);
  qApp->installEventFilter(watch());
}

bool showsRing(const QWidget& control) { return control.hasFocus() && !(watch() && watch()->pointerLast); }

void drawRing(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kFocusRing), 2));
  // Inset by half the pen's width, which keeps the stroke inside the box.
  painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

void drawRingOnFill(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  // Whole, however faded the fill under it was drawn.
  painter.setOpacity(1.0);
  drawRing(painter, box, radius);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor::fromRgba(AppColors::kWhite), 1));
  const double inner = qMax(0.0, radius - 2.5);
  painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
  painter.restore();
}

}  // namespace KeyboardFocus

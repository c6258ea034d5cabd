#include "kit/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWheelEvent>

namespace {
bool takesWheelForItsValue(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) != nullptr || qobject_cast<const QAbstractSpinBox*>(object) != nullptr;
}

QPointer<WheelGuard>& installed() {
  static QPointer<WheelGuard> guard;
  return guard;
}
}  // namespace

void WheelGuard::install() {
  if (installed() || qApp == nullptr) return;
  installed() = new WheelGuard(qApp);
  qApp->installEventFilter(installed());
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !takesWheelForItsValue(watched)) return false;
  auto* control = static_cast<QWidget*>(watched);
  const auto* wheel = static_cast<QWheelEvent*>(event);
  // Qt hands a wheel event on to the parents only while it is the original
  // one; this one is handed on by hand, up to the first widget that takes it.
  event->ignore();
  QWidget* under = control->isWindow() ? nullptr : control->parentWidget();
  for (; under != nullptr; under = under->parentWidget()) {
    if (!takesWheelForItsValue(under)) {
      QWheelEvent passed(under->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                         wheel->inverted(), wheel->source(), wheel->pointingDevice());
      passed.ignore();
      QCoreApplication::sendEvent(under, &passed);
      if (passed.isAccepted()) {
        event->accept();
        break;
      }
    }
    if (under->isWindow()) break;
  }
  return true;
}

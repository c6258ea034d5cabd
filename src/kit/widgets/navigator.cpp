/*
 * Keeps screens in a stacked widget whose last entry is the one shown. Pushing saves the covered
 * screen's keyboard focus and popping gives it back; changes of the top are announced through
 * topChanged.
 */
#include "kit/widgets/navigator.h"

#include <QApplication>
#include <QStackedWidget>

namespace {
Navigator* _root = nullptr;
}

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), _stack(stack) {
  // The first navigator becomes the root; later ones do not displace it while it lives.
  if (_root == nullptr) _root = this;
}

Navigator::~Navigator() {
  if (_root == this) _root = nullptr;
}

Navigator* Navigator::root() { return _root; }

void Navigator::push(QWidget* screen) {
  if (QWidget* below = top()) {
    // Remembered so that coming back puts the keyboard where the user left it.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && below->isAncestorOf(focused)) {
      _focusBelow.insert(below, focused);
      focused->clearFocus();
    }
  }
  _stack->addWidget(screen);
  _stack->setCurrentWidget(screen);
  emit topChanged(screen);
}

void Navigator::pushReplacement(QWidget* screen) {
  QWidget* old = top();
  push(screen);
  if (old != nullptr) {
    // push has just saved the old screen's focus; the entry must go, as its key is about to be a
    // dead pointer.
    _focusBelow.remove(old);
    _stack->removeWidget(old);
    old->deleteLater();
  }
}

void Navigator::pushAndRemoveAll(QWidget* screen) {
  QList<QWidget*> old;
  // Collected before the push, so the new screen is not among those removed.
  for (int i = 0; i < _stack->count(); ++i) old << _stack->widget(i);
  push(screen);
  for (QWidget* w : old) {
    _focusBelow.remove(w);
    _stack->removeWidget(w);
    w->deleteLater();
  }
}

bool Navigator::pop() {
  if (_stack->count() <= 1) return false;
  QWidget* old = top();
  // Hiding the focused screen would hand focus to the first field of the next one.
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && old->isAncestorOf(focused))
    focused->clearFocus();
  _focusBelow.remove(old);
  _stack->removeWidget(old);
  old->deleteLater();
  _stack->setCurrentIndex(_stack->count() - 1);
  QWidget* shown = top();
  // take also drops the entry, and the pointer is null if the field was destroyed while covered.
  const QPointer<QWidget> focus = _focusBelow.take(shown);
  if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
  emit topChanged(shown);
  return true;
}

QWidget* Navigator::top() const { return _stack->count() > 0 ? _stack->widget(_stack->count() - 1) : nullptr; }

int Navigator::depth() const { return _stack->count(); }

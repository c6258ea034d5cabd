#include "kit/widgets/focus_fence.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

#include "kit/widgets/loading_overlay_widget.h"

// One watcher for every fence: it sees each key and each change of focus in
// the application once, and asks the fence that holds the window concerned.
class FocusKeeper final : public QObject {
 public:
  static FocusKeeper& instance() {
    static QPointer<FocusKeeper> keeper;
    if (!keeper) {
      keeper = new FocusKeeper(qApp);
      qApp->installEventFilter(keeper);
    }
    return *keeper;
  }

  void add(FocusFence* fence) {
    _fences.removeAll(nullptr);
    _fences.append(fence);
  }
  const QList<QPointer<FocusFence>>& fences() const { return _fences; }

  // On a later turn, once the layers have come or gone: the keyboard goes back
  // to restore when the layer now on top lets it, else into that layer if it
  // is elsewhere.
  void settleSoon(QWidget* window, QWidget* restore) {
    if (window == nullptr) return;
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window), restore = QPointer<QWidget>(restore)] {
      if (window) _settle(window, restore);
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  void _settle(QWidget* window, QWidget* restore);

  QList<QPointer<FocusFence>> _fences;
  // A control of the page behind whose focus was turned away before it knew of it.
  QPointer<QWidget> _heldBack;
};

namespace {

// Where the layer stands in its window's stacking: the index of its ancestor among the window's children.
qsizetype _stackingOf(const QWidget* layer, const QWidget* window) {
  const QWidget* top = layer;
  while (top->parentWidget() != nullptr && top->parentWidget() != window) top = top->parentWidget();
  return top->parentWidget() == window ? window->children().indexOf(const_cast<QWidget*>(top)) : -1;
}

// A live card or its pager that the doctor sees in window: shown, and not scrolled out of its viewport.
bool _liveOnShow(const QWidget* live, const QWidget* window) {
  if (!live->isVisible() || live->window() != window) return false;
  QRect shown(live->mapTo(window, QPoint(0, 0)), live->size());
  for (const QWidget* up = live->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
  }
  return !shown.isEmpty();
}

QWidget* _deepestProxy(QWidget* widget) {
  QWidget* proxy = nullptr;
  for (QWidget* next = widget->focusProxy(); next != nullptr; next = next->focusProxy()) proxy = next;
  return proxy;
}

// What Tab may stop on, as Qt decides it: shown, enabled, taking focus by Tab
// (a compound control through its focus proxy), and not entered through itself.
bool _takesTab(QWidget* widget, bool forward) {
  if (widget->isWindow() || !widget->isVisible() || !widget->isEnabled()) return false;
  QWidget* proxy = _deepestProxy(widget);
  const QWidget* taker = proxy != nullptr ? proxy : widget;
  if (!taker->isEnabled() || (taker->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
  return proxy == nullptr || !(forward ? proxy->isAncestorOf(widget) : widget->isAncestorOf(proxy));
}

bool _isTabMove(Qt::FocusReason reason) { return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason; }

}  // namespace

FocusFence* FocusFence::of(QWidget* layer) {
  if (auto* fence = layer->findChild<FocusFence*>(QString(), Qt::FindDirectChildrenOnly)) return fence;
  return new FocusFence(layer);
}

FocusFence::FocusFence(QWidget* layer) : QObject(layer), _layer(layer), _window(layer->window()) {
  layer->installEventFilter(this);
  FocusKeeper::instance().add(this);
  // A layer built hidden may give one of its controls the keyboard before it
  // shows (its window being active): where the keyboard was goes back to then.
  if (QWidget* focused = _window->focusWidget(); focused != nullptr && !layer->isAncestorOf(focused)) _before = focused;
  if (layer->isVisible()) {
    _up = true;
    _before = _window->focusWidget();
    FocusKeeper::instance().settleSoon(_window, nullptr);
  }
}

FocusFence::~FocusFence() {
  // Gone while up (its window closing, or deleted without being hidden): the keyboard goes back.
  if (_up) FocusKeeper::instance().settleSoon(_window, _before);
}

FocusFence* FocusFence::holding(const QWidget* window) {
  if (window == nullptr) return nullptr;
  FocusFence* top = nullptr;
  for (const QPointer<FocusFence>& fence : FocusKeeper::instance().fences()) {
    if (!fence || !fence->_layer) continue;
    const QWidget* layer = fence->_layer;
    if (layer == window || layer->window() != window || !layer->isVisible()) continue;
    if (top == nullptr) {
      top = fence;
      continue;
    }
    const QWidget* topLayer = top->_layer;
    // A layer inside another stands above it; otherwise the window's stacking decides.
    if (topLayer->isAncestorOf(layer)) {
      top = fence;
    } else if (!layer->isAncestorOf(topLayer) && _stackingOf(layer, window) >= _stackingOf(topLayer, window)) {
      top = fence;
    }
  }
  return top;
}

bool FocusFence::admits(const QWidget* widget) const {
  if (widget == nullptr || !_layer) return false;
  if (widget == _layer || _layer->isAncestorOf(widget)) return true;
  const QWidget* window = _layer->window();
  // Another window (a menu, a list popped up from the layer) is not the page behind.
  if (widget->window() != window) return true;
  for (const QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (live == _layer || _layer->isAncestorOf(live)) continue;
    if ((live == widget || live->isAncestorOf(widget)) && _liveOnShow(live, window)) return true;
  }
  if (!_opening.isEmpty() && widget->isVisible()) {
    const QPoint centre = widget->mapTo(window, widget->rect().center());
    if (_opening.contains(_layer->mapFrom(window, centre))) return true;
  }
  return false;
}

QList<QWidget*> FocusFence::stops() const {
  QList<QWidget*> stops;
  if (!_layer) return stops;
  QWidget* window = _layer->window();
  for (QWidget* widget = window->nextInFocusChain(); widget != nullptr && widget != window;
       widget = widget->nextInFocusChain()) {
    if (widget->window() == window && _takesTab(widget, true) && admits(widget)) stops << widget;
  }
  return stops;
}

QWidget* FocusFence::_next(QWidget* from, bool forward) const {
  QWidget* window = _layer->window();
  QWidget* start = from != nullptr && from->window() == window ? from : window;
  for (QWidget* widget = forward ? start->nextInFocusChain() : start->previousInFocusChain();
       widget != nullptr && widget != start;
       widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
    if (widget->window() == window && _takesTab(widget, forward) && admits(widget)) return widget;
  }
  return nullptr;
}

QWidget* FocusFence::_resumePoint() const {
  if (_resume && _resume->isVisible() && _resume->isEnabled() && admits(_resume)) return _resume;
  return _layer;
}

bool FocusFence::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _layer) return false;
  // A tour's layer moves to the window its next step is in.
  if (event->type() == QEvent::ParentChange) _window = _layer->window();
  if (event->type() == QEvent::Show && !_up) {
    _up = true;
    QWidget* focused = _window ? _window->focusWidget() : nullptr;
    if (focused == nullptr || !_layer->isAncestorOf(focused)) _before = focused;
    FocusKeeper::instance().settleSoon(_window, nullptr);
  } else if (event->type() == QEvent::Hide && _up) {
    _up = false;
    // The focus is still where it was; Qt moves it on once the layer is hidden.
    QWidget* focused = _window ? _window->focusWidget() : nullptr;
    const bool hadKeyboard = focused != nullptr && (focused == _layer || _layer->isAncestorOf(focused));
    const bool canReturn = _before && _before->window() == _window && _before->isVisible() && _before->isEnabled();
    if (hadKeyboard && !canReturn) {
      // Nothing had the keyboard before the layer came (or that control is
      // gone): nothing has it after. Qt would hand it to the next control in
      // the window, one the doctor never went to (the side menu's Home), where
      // a Space acts. A layer still up under this one takes it on the next turn.
      focused->clearFocus();
    }
    FocusKeeper::instance().settleSoon(_window, hadKeyboard ? _before.data() : nullptr);
  }
  return false;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
  const bool focusIn = type == QEvent::FocusIn;
  const bool focusAway = type == QEvent::FocusOut || type == QEvent::FocusAboutToChange;
  if ((!key && !focusIn && !focusAway) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (focusAway) {
    if (widget != _heldBack) return false;
    // It loses a focus it was never told it had.
    if (type == QEvent::FocusOut) _heldBack = nullptr;
    return true;
  }
  FocusFence* fence = FocusFence::holding(widget->window());
  if (fence == nullptr) return false;

  if (focusIn) {
    if (fence->admits(widget)) {
      if (fence->_layer->isAncestorOf(widget)) fence->_resume = widget;
      return false;
    }
    // Turned away before the control hears of it: a field of the page behind
    // would otherwise open its suggestions or take the next key.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    QWidget* to = _isTabMove(reason) ? fence->_next(widget, reason == Qt::TabFocusReason) : nullptr;
    if (to == nullptr) to = fence->_resumePoint();
    _heldBack = widget;
    to->setFocus(reason);
    return true;
  }

  // A key goes to the focused control, then up through its parents while none takes it.
  QWidget* focused = widget->window()->focusWidget();
  if (focused != nullptr && fence->admits(focused) && (widget == focused || widget->isAncestorOf(focused))) {
    return false;
  }
  if (fence->admits(widget)) return false;
  // Nothing in the layer has the keyboard yet: it goes there, and this key goes nowhere.
  if (type == QEvent::KeyPress && (focused == nullptr || !fence->admits(focused))) {
    fence->_resumePoint()->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

void FocusKeeper::_settle(QWidget* window, QWidget* restore) {
  FocusFence* fence = FocusFence::holding(window);
  QWidget* current = window->focusWidget();
  QWidget* to = nullptr;
  if (restore != nullptr && restore->window() == window && restore->isVisible() && restore->isEnabled() &&
      (fence == nullptr || fence->admits(restore))) {
    to = restore;
  } else if (fence != nullptr && (current == nullptr || !current->isVisible() || !fence->admits(current))) {
    to = fence->_resumePoint();
  }
  if (to != nullptr && to != current) to->setFocus(Qt::OtherFocusReason);
}

#include "kit/widgets/loading_overlay_widget.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <utility>
#include <QVariantAnimation>

#include "core/constants/theme.h"

namespace {
const char* const kAboveLoading = "ovraAboveLoading";
}  // namespace

LoadingOverlayWidget::LoadingOverlayWidget(QWidget* window) : QWidget(window), _window(window) {
  setObjectName(QStringLiteral("loading_overlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  // Clicks go to whatever lies under the pointer, where the filter below
  // decides; so a control kept above loading can still be pressed.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  QWidget::setVisible(false);
  window->installEventFilter(this);
  qApp->installEventFilter(this);

  _spin = new QVariantAnimation(this);
  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(1200);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _angle = value.toDouble();
    update();
  });
  LoadingOverlay::setPresenter(this);
}

LoadingOverlayWidget::~LoadingOverlayWidget() { LoadingOverlay::setPresenter(nullptr); }

namespace {
QList<QPointer<QWidget>>& keptAbove() {
  static QList<QPointer<QWidget>> widgets;
  return widgets;
}

bool isKeptAbove(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (widget->property(kAboveLoading).toBool()) return true;
  }
  return false;
}

// The press that closes a popup (a calendar, a menu) is the popup's, and acts
// on nothing else: on a control kept above, it closes the popups and acts on
// the control, so that a live patient's Resume answers the first click.
class PopupPassThrough final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease) {
      if (watched->isWindowType() && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) _letClosedGo();
      return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    // The platform's press reaches a window first, before any widget sees it.
    if (!watched->isWindowType() || QApplication::activePopupWidget() == nullptr) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    for (QWidget* popup : QApplication::topLevelWidgets()) {
      if (popup->isVisible() && popup->windowType() == Qt::Popup && popup->geometry().contains(global)) return false;
    }
    QWindow* target = nullptr;
    for (const QPointer<QWidget>& live : std::as_const(keptAbove())) {
      QWidget* window = live ? live->window() : nullptr;
      if (window == nullptr || !window->isVisible() || window->windowHandle() == nullptr) continue;
      const QPoint local = window->mapFromGlobal(global);
      if (!window->rect().contains(local) || !isKeptAbove(window->childAt(local))) continue;
      target = window->windowHandle();
      break;
    }
    if (target == nullptr) return false;
    while (QWidget* popup = QApplication::activePopupWidget()) {
      // Not pressed again by Qt once closed: this press is delivered here.
      popup->setAttribute(Qt::WA_NoMouseReplay);
      // While it held the pointer the window system sent it the release too,
      // maybe already: deleted on the loop's next turn, the popup would take
      // its window with it and that release would be dropped, leaving the live
      // control pressed and unclicked. It goes once the release is through.
      const bool deletes = popup->testAttribute(Qt::WA_DeleteOnClose);
      popup->setAttribute(Qt::WA_DeleteOnClose, false);
      popup->close();
      if (popup == QApplication::activePopupWidget()) {
        popup->setAttribute(Qt::WA_DeleteOnClose, deletes);
        return false;
      }
      if (deletes) _closed.append(popup);
    }
    if (watched == target) return false;
    // A popup that holds the pointer got the press: it goes to the window beneath instead.
    const QPointF local = target->mapFromGlobal(press->globalPosition());
    QMouseEvent again(type, local, local, press->globalPosition(), press->button(), press->buttons(), press->modifiers(),
                      press->pointingDevice());
    again.setTimestamp(press->timestamp());
    QCoreApplication::sendEvent(target, &again);
    return true;
  }

 private:
  // Deleted after the event being delivered, as a close would have done.
  void _letClosedGo() {
    for (const QPointer<QWidget>& popup : std::exchange(_closed, {})) {
      if (popup) popup->deleteLater();
    }
  }

  QList<QPointer<QWidget>> _closed;
};
}  // namespace

void LoadingOverlayWidget::keepAbove(QWidget* widget) {
  static const bool passing = [] {
    qApp->installEventFilter(new PopupPassThrough(qApp));
    return true;
  }();
  Q_UNUSED(passing)
  widget->setProperty(kAboveLoading, true);
  keptAbove().removeAll(nullptr);
  keptAbove().append(widget);
}

QList<QWidget*> LoadingOverlayWidget::keptAboveWidgets() {
  QList<QWidget*> widgets;
  for (const QPointer<QWidget>& widget : std::as_const(keptAbove())) {
    if (widget) widgets.append(widget.data());
  }
  return widgets;
}

void LoadingOverlayWidget::applyStyle() {
  _indicatorColor = QColor::fromRgba(AppColors::kWhite);
  _boxColor = QColor(0, 0, 0, qRound(255 * 0.9));
  update();
}

void LoadingOverlayWidget::setVisible(bool visible) {
  if (visible == isVisible()) return;
  if (visible) {
    // The focus is left alone: taking it would end the doctor's edit of a
    // field (its caret, selection and editing-finished handling) mid-word.
    setGeometry(_window->rect());
    QWidget::setVisible(true);
    raise();
    _spin->start();
  } else {
    _spin->stop();
    _progress = -1;
    _status.clear();
    QWidget::setVisible(false);
  }
}

void LoadingOverlayWidget::setProgress(double fraction, const QString& status) {
  _progress = fraction;
  _status = status;
  update();
}

void LoadingOverlayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFontMetrics metrics(font());
  const int statusHeight = !_status.isEmpty() ? metrics.height() + 8 : 0;
  const int statusWidth = statusHeight > 0 ? metrics.horizontalAdvance(_status) : 0;
  const int boxWidth = qMax(kIndicatorSize, statusWidth) + 2 * kBoxPadding;
  const int boxHeight = kIndicatorSize + statusHeight + 2 * kBoxPadding;
  const QRectF box(QPointF(width() / 2.0 - boxWidth / 2.0, height() / 2.0 - boxHeight / 2.0), QSizeF(boxWidth, boxHeight));
  painter.setPen(Qt::NoPen);
  painter.setBrush(_boxColor);
  painter.drawRoundedRect(box, 5, 5);

  const QRectF ring(box.center().x() - kIndicatorSize / 2.0, box.top() + kBoxPadding, kIndicatorSize, kIndicatorSize);
  QPen pen(_indicatorColor, 3, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (statusHeight > 0) {
    painter.drawText(QRectF(box.left(), ring.bottom() + 8, box.width(), metrics.height()), Qt::AlignCenter, _status);
  }
  if (showsProgress()) {
    painter.drawArc(ring.adjusted(2, 2, -2, -2), 90 * 16, -qRound(_progress * 360 * 16));
    return;
  }
  // Two rings turning against each other.
  painter.drawArc(ring.adjusted(2, 2, -2, -2), qRound(_angle * 16), 100 * 16);
  painter.drawArc(ring.adjusted(2, 2, -2, -2), qRound((_angle + 180) * 16), 100 * 16);
  painter.drawArc(ring.adjusted(9, 9, -9, -9), qRound(-_angle * 16), 100 * 16);
  painter.drawArc(ring.adjusted(9, 9, -9, -9), qRound((-_angle + 180) * 16), 100 * 16);
}

bool LoadingOverlayWidget::_isBeneath(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !_window) return false;
  if (widget == _window) return true;
  if (!_window->isAncestorOf(widget)) return false;
  for (QWidget* up = widget; up != nullptr && up != _window; up = up->parentWidget()) {
    if (up->property(kAboveLoading).toBool()) return false;
  }
  // A card raised over the overlay after it showed (a carousel, a tour) stays usable.
  QWidget* layer = widget;
  while (layer->parentWidget() != _window) layer = layer->parentWidget();
  const QObjectList& layers = _window->children();
  return layers.indexOf(layer) < layers.indexOf(this);
}

bool LoadingOverlayWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) {
    setGeometry(_window->rect());
    return false;
  }
  if (!isVisible() || watched == this) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
      // While loading, nothing beneath the overlay may act on input.
      return _isBeneath(watched);
    default:
      return false;
  }
}

#include "kit/widgets/loading_overlay_widget.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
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
}  // namespace

void LoadingOverlayWidget::keepAbove(QWidget* widget) {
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

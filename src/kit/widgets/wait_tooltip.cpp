/*
 * Shows a short message box next to an anchor widget for a limited time. The box is a child of the
 * anchor's window and filters the anchor's events, so it can extend past the anchor and vanish
 * when the anchor is left or hidden. ensureVisible places the box, shows it and restarts the
 * timer; timeout, leaving and hiding all lead to dismiss. A change of message or font while
 * visible places it again, as both decide its size.
 */
#include "kit/widgets/wait_tooltip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "core/constants/theme.h"
#include "kit/widgets/field_style.h"

namespace {
constexpr double kPaddingH = 12;
constexpr double kPaddingV = 8;
constexpr double kRadius = 6;
constexpr int kGap = 6;
constexpr int kMaxTextWidth = 420;
}  // namespace

WaitTooltip::WaitTooltip(QWidget* anchor) : QWidget(anchor->window()), _anchor(anchor) {
  setObjectName(QStringLiteral("wait_tooltip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  // Ends the display rather than delaying it: the timeout calls dismiss.
  _showTimer = new QTimer(this);
  _showTimer->setSingleShot(true);
  _showTimer->setInterval(kShowMs);
  connect(_showTimer, &QTimer::timeout, this, &WaitTooltip::dismiss);
  // The window, not the anchor, is the parent, so the anchor's end has to be followed separately.
  connect(anchor, &QObject::destroyed, this, &QObject::deleteLater);
  anchor->installEventFilter(this);
  setPixelSize(14);
}

void WaitTooltip::setMessage(const QString& message) {
  if (message == _message) return;
  _message = message;
  if (isVisible()) _place();
  update();
}

void WaitTooltip::setPixelSize(double pixelSize) {
  setFont(fieldFont(pixelSize));
  if (isVisible()) _place();
}

void WaitTooltip::ensureVisible() {
  if (!_anchor || !_anchor->isVisible()) return;
  _place();
  show();
  raise();
  _showTimer->start();
}

void WaitTooltip::dismiss() {
  _showTimer->stop();
  hide();
}

QSize WaitTooltip::sizeHint() const {
  const QFontMetrics metrics(font());
  const QRect text = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, _message);
  return {qCeil(text.width() + 2 * kPaddingH), qCeil(text.height() + 2 * kPaddingV)};
}

void WaitTooltip::_place() {
  if (!_anchor) return;
  QWidget* host = parentWidget();
  const QSize size = sizeHint();
  const QPoint anchorTop = _anchor->mapTo(host, QPoint(_anchor->width() / 2, 0));
  int left = anchorTop.x() - size.width() / 2;
  // The inner maximum keeps the upper bound from falling below the lower, which std::clamp
  // forbids: in a 300 wide window a 320 wide box gets left = 6.
  left = std::clamp(left, kGap, std::max(kGap, host->width() - size.width() - kGap));
  // Below the anchor: above it sits the resend countdown, which the
  // tooltip would cover. Above only when the window has no room below.
  int top = _anchor->mapTo(host, QPoint(0, _anchor->height())).y() + kGap;
  if (top + size.height() > host->height() - kGap) top = anchorTop.y() - size.height() - kGap;
  setGeometry(left, top, size.width(), size.height());
}

bool WaitTooltip::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event still reaches the anchor.
  if (watched == _anchor && (event->type() == QEvent::Hide || event->type() == QEvent::Leave)) dismiss();
  return QWidget::eventFilter(watched, event);
}

void WaitTooltip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.fillPath(box, QColor::fromRgba(AppColors::kWaitTooltipBackground));
  painter.setPen(QColor::fromRgba(AppColors::kWhite));
  painter.drawText(QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV),
                   Qt::AlignCenter | Qt::TextWordWrap, _message);
}

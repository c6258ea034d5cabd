/*
 * Shows short-lived messages over a window: cards that slide in from above the top edge, and plain
 * or alert text bars that appear in place. SnackHost registers itself as the snack presenter and
 * keeps one slot for cards and one for text bars; a new message deletes the one in its slot.
 * Frames also delete themselves when they time out, are closed or are swiped away, so the host
 * tests its pointers before it repositions them after a window resize.
 */
#include "shared/widgets/snack_host.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/responsive.h"
#include "shared/widgets/snackbar_content.h"
#include "shared/widgets/update_snackbar_content.h"

SnackBarFrame::SnackBarFrame(const SnackRequest& request, QWidget* window) : QWidget(window) {
  _content = new SnackbarContent(request, _scale(), this);
  connect(_content, &SnackbarContent::closeRequested, this, &SnackBarFrame::_closeNow);
  _setUp(_content, request.durationMs);
}

SnackBarFrame::SnackBarFrame(const ActionSnackRequest& request, QWidget* window) : QWidget(window) {
  _actionContent = new UpdateSnackbarContent(request, _scale(), this);
  connect(_actionContent, &UpdateSnackbarContent::closeRequested, this, &SnackBarFrame::_closeNow);
  _setUp(_actionContent, request.durationMs);
}

void SnackBarFrame::_closeNow() {
  // The cross closes at once, without the slide.
  _dismissing = true;
  hide();
  // The signal comes from a child of this frame, so deletion waits for the event loop instead of
  // destroying the sender while it is still emitting.
  deleteLater();
}

void SnackBarFrame::_setUp(QWidget* body, int durationMs) {
  setObjectName(QStringLiteral("snackbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  _body = body;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body);

  // Only configured here: showAnimated() starts it together with the slide, so the slide-in counts
  // towards durationMs.
  _lifetime = new QTimer(this);
  _lifetime->setSingleShot(true);
  _lifetime->setInterval(durationMs);
  connect(_lifetime, &QTimer::timeout, this, &SnackBarFrame::dismiss);

  _slide = new QPropertyAnimation(this, "pos", this);
  _slide->setDuration(kSlideMs);
  _slide->setEasingCurve(QEasingCurve::OutCirc);
}

double SnackBarFrame::_scale() const { return Responsive::fromSize(parentWidget()->size()).scale; }

// The resting place at the top right, in the window's coordinates. With a window 1000 wide and a
// scale of 1, the width is 400, x is 1000 - 400 - 1 = 599 and y is 24. The height is taken for
// that width because wrapped text grows taller as it narrows.
QRect SnackBarFrame::targetGeometry() const {
  const double windowWidth = parentWidget()->width();
  const double s = _scale();
  const int width = qRound(0.4 * windowWidth);
  const int height = _body->hasHeightForWidth() ? _body->heightForWidth(width) : _body->sizeHint().height();
  return QRect(qRound(windowWidth - 0.4 * windowWidth - s), qRound(24 * s), width, qMax(height, _body->minimumSizeHint().height()));
}

void SnackBarFrame::place() {
  // A resize must not pull the frame away from a running slide or from the pointer, nor bring back
  // one that is leaving.
  if (_slide->state() == QAbstractAnimation::Running || _dragging || _dismissing) return;
  setGeometry(targetGeometry());
}

void SnackBarFrame::showAnimated() {
  const QRect target = targetGeometry();
  // Starts just above the window: with a top of 24 and a height of 60, bottom() is 83, so moving
  // up by 84 puts the top at -60.
  setGeometry(target.translated(0, -(target.bottom() + 1)));
  show();
  raise();
  _slide->stop();
  _slide->setStartValue(pos());
  _slide->setEndValue(target.topLeft());
  _slide->start();
  _lifetime->start();
}

void SnackBarFrame::dismiss() {
  // A second call would connect the deletion again and restart the slide.
  if (_dismissing) return;
  _dismissing = true;
  _lifetime->stop();
  _slide->stop();
  _slide->setEasingCurve(QEasingCurve::InCirc);
  // Starts from the current position, so a dismissal during the slide-in does not jump.
  _slide->setStartValue(pos());
  _slide->setEndValue(QPoint(x(), -(height() + 1)));
  // Connected only on the way out; the end of the slide-in must not delete the frame.
  connect(_slide, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  _slide->start();
}

void SnackBarFrame::mousePressEvent(QMouseEvent* event) {
  _dragging = true;
  // Global coordinates, because the frame moves under the pointer and local ones would shift with
  // it.
  _pressGlobal = event->globalPosition().toPoint();
  event->accept();
}

void SnackBarFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  const QRect target = targetGeometry();
  // Measured from the resting place, not from the last position, so small moves do not add up to
  // an error; y stays as it is.
  move(target.x() + event->globalPosition().toPoint().x() - _pressGlobal.x(), y());
}

void SnackBarFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging) return;
  _dragging = false;
  const int dx = event->globalPosition().toPoint().x() - _pressGlobal.x();
  const QRect target = targetGeometry();
  // With a width of 400, a drag of less than 100 in either direction snaps back, and 100 or more
  // dismisses.
  if (std::abs(dx) < width() / 4) {
    move(target.topLeft());
    return;
  }
  // Swiped away sideways, in either direction.
  _dismissing = true;
  _lifetime->stop();
  _slide->stop();
  _slide->setDuration(kSlideMs / 4);
  _slide->setEasingCurve(QEasingCurve::OutCubic);
  _slide->setStartValue(pos());
  // Both ends lie fully outside the window: its right edge, or one frame width to the left of it.
  _slide->setEndValue(QPoint(dx > 0 ? parentWidget()->width() : -width(), y()));
  connect(_slide, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  _slide->start();
}

PlainSnackFrame::PlainSnackFrame(const QString& text, int durationMs, QWidget* window, Style style)
    : QWidget(window), _style(style) {
  setObjectName(QStringLiteral("plain_snackbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  _label = new QLabel(text, this);
  // Markup in the text is shown as typed instead of being rendered as rich text.
  _label->setTextFormat(Qt::PlainText);
  _label->setWordWrap(true);
  QPalette palette = _label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  _label->setPalette(palette);
  layout->addWidget(_label);
  // The frame is the timer's context, so nothing fires if it is deleted earlier.
  QTimer::singleShot(durationMs, this, &QObject::deleteLater);
}

QString PlainSnackFrame::text() const { return _label->text(); }

// Spans the window less 16 on each side, so a width of 800 gives 768. Alerts sit at the top, other
// texts at the bottom, where the top edge depends on the wrapped height and must be computed after
// it.
void PlainSnackFrame::place() {
  const QWidget* window = parentWidget();
  const int margin = 16;
  const int width = window->width() - 2 * margin;
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  const int top = _style == Style::alert ? margin : window->height() - margin - height;
  setGeometry(margin, top, width, height);
}

void PlainSnackFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(path, _style == Style::alert ? QColor::fromRgba(AppColors::kError) : QColor(0x32, 0x32, 0x32));
}

SnackHost::SnackHost(QWidget* window) : QObject(window), _window(window) {
  window->installEventFilter(this);
  setSnackPresenter(this);
}

SnackHost::~SnackHost() {
  // Another presenter may have registered since, and it must stay in place.
  if (snackPresenter() == this) setSnackPresenter(nullptr);
}

void SnackHost::showSnack(const SnackRequest& request) {
  if (!_window) return;
  hideCurrentSnack();
  _current = new SnackBarFrame(request, _window);
  _current->showAnimated();
}

void SnackHost::showPlainSnack(const QString& text, int durationMs) {
  if (!_window) return;
  // Plain and alert messages share this slot and replace each other; a card in _current stays.
  delete _plain.data();
  _plain = new PlainSnackFrame(text, durationMs, _window);
  _plain->place();
  _plain->show();
  _plain->raise();
}

void SnackHost::showAlertSnack(const QString& title, const QString& text, int durationMs) {
  if (!_window) return;
  delete _plain.data();
  _plain = new PlainSnackFrame(title + QLatin1Char('\n') + text, durationMs, _window, PlainSnackFrame::Style::alert);
  _plain->place();
  _plain->show();
  _plain->raise();
}

void SnackHost::showActionSnack(const ActionSnackRequest& request) {
  if (!_window) return;
  hideCurrentSnack();
  _current = new SnackBarFrame(request, _window);
  _current->showAnimated();
}

void SnackHost::hideCurrentSnack() {
  // The newest call wins: the one showing goes at once.
  delete _current.data();
  _current = nullptr;
}

bool SnackHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) {
    if (_current) _current->place();
    if (_plain) _plain->place();
  }
  // The filter only observes: the window still handles its own resize.
  return QObject::eventFilter(watched, event);
}

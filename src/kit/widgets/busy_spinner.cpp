/*
 * Draws an arc from a single number, a phase that an endlessly looping animation runs from 0 to 1.
 * The animation's value handler stores the phase and requests a repaint, and painting derives the
 * arc's start and length from it. Show and hide events start and stop the animation, so a hidden
 * spinner causes no repaints.
 */
#include "kit/widgets/busy_spinner.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

BusySpinner::BusySpinner(const QSizeF& box, double strokeWidth, const QColor& color, QWidget* parent)
    : QWidget(parent), _color(color), _strokeWidth(strokeWidth) {
  setFixedSize(qMax(1, qRound(box.width())), qMax(1, qRound(box.height())));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _cycle = new QVariantAnimation(this);
  _cycle->setStartValue(0.0);
  _cycle->setEndValue(1.0);
  _cycle->setDuration(kCycleMs);
  _cycle->setLoopCount(-1);
  connect(_cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _phase = value.toDouble();
    update();
  });
}

bool BusySpinner::isSpinning() const { return _cycle->state() == QAbstractAnimation::Running; }

void BusySpinner::showEvent(QShowEvent* event) {
  _cycle->start();
  QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event) {
  _cycle->stop();
  QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = _strokeWidth / 2;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // The arc breathes between a short and a long sweep while the whole turns.
  const double sweep = 20 + 250 * (0.5 - 0.5 * qCos(2 * M_PI * _phase));
  // Phase 0 gives a 20 degree arc starting at 90 (the top), phase 0.5 gives 270 degrees from -270.
  // At phase 1 the start is -270 with 20 degrees again, the same place as phase 0, so the loop has
  // no jump.
  const double start = 90 - 360 * _phase - 180 * (0.5 - 0.5 * qCos(2 * M_PI * _phase));
  painter.setPen(QPen(_color, _strokeWidth, Qt::SolidLine, Qt::FlatCap));
  painter.drawArc(ring, qRound(start * 16), qRound(-sweep * 16));
}

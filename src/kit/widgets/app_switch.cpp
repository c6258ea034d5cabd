/*
 * Paints a two-state switch and reports clicks without changing its own state.
 */
#include "kit/widgets/app_switch.h"

#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppSwitch::sizeHint() const { return QSize(qRound(design::w(46)), qRound(design::w(26))); }

// QAbstractButton calls this on a click to flip the state; here the checked state stays as it was
// until setChecked is called.
void AppSwitch::nextCheckState() { emit switched(!isChecked()); }

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(isChecked() ? AppColors::kPrimaryButton : AppColors::kSessionGrey));
  painter.drawRoundedRect(track, radius, radius);
  const double inset = track.height() * 0.12;
  const double thumb = track.height() - 2 * inset;
  // On a 46 by 26 widget the track spans 1 to 45, the inset is 2.88 and the thumb 18.24, so x is
  // 3.88 when off and 23.88 when on.
  const double x = isChecked() ? track.right() - inset - thumb : track.left() + inset;
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  painter.drawEllipse(QRectF(x, track.top() + inset, thumb, thumb));
}

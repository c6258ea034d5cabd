/*
 * Decides what one day of the session calendar shows and paints it as a pill. A spec is worked out
 * first from the day, the session list, the shown month and today, with the status colours already
 * resolved into it. The cell keeps that spec, so painting needs no session data and no current
 * date. To change what a day shows, change the spec rules; the paint code only maps a kind to
 * colours, outline width and side markers.
 */
#include "features/patients/screens/patient_right_panel/month_cell_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

// Case is ignored, so "completed" and "COMPLETED" match alike. An unknown status, or a scheduled
// session for today or later, falls through to the dark colour, which is also the fill of a
// session pill, so its marker stands out only by its divider and mark.
QColor sessionStatusColor(const QString& status, const QDate& day, const QDate& today) {
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return QColor::fromRgba(AppColors::kScheduleCompleted);
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QColor::fromRgba(AppColors::kSchedulePartial);
  if (upper == QLatin1String("MISSED")) return QColor::fromRgba(AppColors::kScheduleGrey90);
  if (upper == QLatin1String("INPROGRESS")) return QColor::fromRgba(AppColors::kScheduleBlue90);
  if (upper == QLatin1String("SCHEDULED") && day < today) return QColor::fromRgba(AppColors::kScheduleGrey90);
  return QColor::fromRgba(AppColors::kScheduleDark);
}

// Order matters: a day outside the shown month returns before its sessions are looked at, so
// sessions on the leading and trailing days never show.
MonthCellSpec monthCellSpecFor(const QDate& day, const QList<PatientCalendarNewSession>& sessions, int shownMonth,
                               const QDate& today) {
  MonthCellSpec spec;
  if (day.month() != shownMonth) {
    spec.kind = MonthCellSpec::Kind::otherMonth;
    return spec;
  }
  // With no sessions in the whole list, past days are not greyed and isToday stays false, so today
  // gets no special outline either.
  if (sessions.isEmpty()) {
    spec.kind = MonthCellSpec::Kind::empty;
    return spec;
  }
  // These pointers refer into the caller's list and are used only before this function returns.
  QList<const PatientCalendarNewSession*> onDay;
  for (const PatientCalendarNewSession& session : sessions) {
    if (session.scheduledDate() == day) onDay << &session;
  }
  if (onDay.isEmpty()) {
    spec.kind = day < today ? MonthCellSpec::Kind::greyed : MonthCellSpec::Kind::empty;
    spec.isToday = day == today;
    return spec;
  }
  spec.kind = MonthCellSpec::Kind::session;
  spec.isToday = day == today;
  // The count covers the whole day, but colours are kept for the first two sessions in list order:
  // three sessions give a count of 3 and two markers.
  spec.sessionCount = static_cast<int>(onDay.size());
  spec.firstColor = sessionStatusColor(onDay.first()->status, day, today);
  if (onDay.size() >= 2) spec.secondColor = sessionStatusColor(onDay.at(1)->status, day, today);
  return spec;
}

MonthCellWidget::MonthCellWidget(const QDate& date, MonthCellSpec spec, QWidget* parent)
    : QWidget(parent), _date(date), _spec(std::move(spec)) {
  setObjectName(QStringLiteral("calendar_cell_") + date.toString(QStringLiteral("yyyy-MM-dd")));
  // Mouse events pass through the cell to what lies beneath, so taps have to be handled outside
  // it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MonthCellWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double outline = qMax(1.0, design::r(1.2));
  const double inset = _spec.kind == MonthCellSpec::Kind::otherMonth ? design::w(9) : design::w(4);
  // The pill leaves room for its outline and is capped at 40 design units. With one unit per pixel
  // the outline is 1.2, so a cell 40 high gives 40 - 2.4 - 4 = 33.6, while one 60 high gives 40.
  const double height = qMin(double(this->height()) - 2 * outline - design::h(4), design::h(40));
  QRectF pill(inset, (this->height() - height) / 2.0, width() - 2 * inset, height);
  const double radius = pill.height() / 2.0;

  QColor fill;
  QColor border;
  QColor text;
  double borderWidth = outline;
  switch (_spec.kind) {
    case MonthCellSpec::Kind::otherMonth:
      fill = QColor::fromRgba(AppColors::kScheduleOtherMonthFill);
      border = QColor::fromRgba(AppColors::kScheduleFaintOutline);
      text = QColor::fromRgba(AppColors::kScheduleOtherMonthText);
      break;
    case MonthCellSpec::Kind::greyed:
      fill = QColor::fromRgba(AppColors::kScheduleGreyedFill);
      border = QColor::fromRgba(AppColors::kScheduleFaintOutline);
      text = QColor::fromRgba(AppColors::kScheduleGreyedText);
      break;
    case MonthCellSpec::Kind::empty:
      fill = QColor::fromRgba(AppColors::kWhite);
      border = QColor::fromRgba(_spec.isToday ? AppColors::kScheduleTodayEmptyOutline : AppColors::kScheduleCellOutline);
      text = QColor::fromRgba(AppColors::kScheduleDark);
      if (_spec.isToday) borderWidth = 2 * outline;
      break;
    case MonthCellSpec::Kind::session:
      fill = QColor::fromRgba(AppColors::kScheduleDark);
      border = QColor::fromRgba(_spec.isToday ? AppColors::kScheduleTodayOutline : AppColors::kScheduleCellOutline);
      text = QColor::fromRgba(AppColors::kWhite);
      if (_spec.isToday) borderWidth = 2 * outline;
      break;
  }
  // The outline sits outside the pill's edge.
  painter.setPen(Qt::NoPen);
  // The larger shape in the border colour goes down first and the fill covers its middle, leaving
  // a ring. Growing the radius by the same amount keeps the ring evenly wide round the ends.
  painter.setBrush(border);
  const double grow = borderWidth;
  painter.drawRoundedRect(pill.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
  painter.setBrush(fill);
  painter.drawRoundedRect(pill, radius, radius);

  if (_spec.kind == MonthCellSpec::Kind::session) {
    QPainterPath clip;
    clip.addRoundedRect(pill, radius, radius);
    // The limit of a third keeps the middle free for the day number even with two markers: a pill
    // 90 by 40 gets min(44, 30) = 30 on each side.
    const double markerWidth = qMin(pill.height() * 1.1, pill.width() / 3.0);
    // Loaded at the first session cell painted and then shared by all cells, rather than parsed on
    // each paint.
    static QSvgRenderer mark(assetResourcePath(QStringLiteral("assets/images/ic_brand_mark.svg")));
    const auto drawMarker = [&](const QColor& colour, bool left) {
      const QRectF area = left ? QRectF(pill.left(), pill.top(), markerWidth, pill.height())
                               : QRectF(pill.right() - markerWidth, pill.top(), markerWidth, pill.height());
      // Save and restore confine the clip and the divider pen to this marker. The clip rounds the
      // marker's outer corners to the pill's shape.
      painter.save();
      painter.setClipPath(clip);
      painter.fillRect(area, colour);
      painter.setPen(QPen(QColor::fromRgba(AppColors::kScheduleMarkerDivider), qMax(1.0, design::r(1))));
      const double x = left ? area.right() : area.left();
      painter.drawLine(QPointF(x, area.top() + area.height() * 0.2), QPointF(x, area.bottom() - area.height() * 0.2));
      const double icon = qMin(area.width(), area.height()) * 0.55;
      // The mark is nudged towards the middle of the pill, away from the rounded end: right in the
      // left marker, left in the right one.
      const QPointF centre = area.center() + QPointF(left ? icon * 0.08 : -icon * 0.08, 0);
      mark.render(&painter, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon));
      painter.restore();
    };
    drawMarker(_spec.firstColor, true);
    if (_spec.secondColor) drawMarker(*_spec.secondColor, false);
  }

  QFont font = this->font();
  // The floor of 8 pixels keeps the number readable at small window scales.
  font.setPixelSize(qMax(8, qRound(design::sp(14))));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(text);
  painter.drawText(pill, Qt::AlignCenter, QString::number(_date.day()));
}

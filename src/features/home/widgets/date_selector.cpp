/*
 * Paints the schedule's selected day as a pill and opens the calendar popup on a left click. The
 * text comes from PatientScheduleController: _refresh runs once at construction and again on each
 * selectedDateChanged, stores the label, and asks for a new layout and a repaint. The popup is
 * held through a QPointer, so popup() gives null once it has been destroyed.
 */
#include "features/home/widgets/date_selector.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/utils/design_scale.h"
#include "features/home/widgets/schedule_calendar_popup.h"
#include "state/home/patient_schedule_controller.h"

namespace {
constexpr QRgb kFill = 0xFFF3F4F6;
constexpr QRgb kSelectorText = 0xFF111827;
}  // namespace

DateSelector::DateSelector(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedule_date_selector"));
  setCursor(Qt::PointingHandCursor);
  design::follow(this, [this] {
    QFont font = this->font();
    font.setPixelSize(qRound(design::sp(14)));
    font.setWeight(QFont::Medium);
    setFont(font);
    // sizeHint measures text with this font, so the layout has to ask for it again.
    updateGeometry();
  });
  connect(&PatientScheduleController::to(), &PatientScheduleController::selectedDateChanged, this,
          &DateSelector::_refresh);
  _refresh();
}

void DateSelector::_refresh() {
  _label = PatientScheduleController::to().dayLabel();
  // QWidget has no text property, so this creates a dynamic one that makes the painted label
  // readable from outside.
  setProperty("text", _label);
  updateGeometry();
  update();
}

QSize DateSelector::sizeHint() const {
  // Wide enough for the longest label, so the arrows stay put from day to day.
  const int text = qMax(fontMetrics().horizontalAdvance(QStringLiteral("Wed, May 30")),
                        fontMetrics().horizontalAdvance(_label));
  // At a scale of 1 the text starts at 14 + 14 + 8 = 36, so of the 70 extra units 34 remain after
  // it for the down arrow, which is centred 20 from the right edge.
  return {text + qRound(design::w(70)), qRound(design::h(38))};
}

void DateSelector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kFill));
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  const QColor ink = QColor::fromRgba(kSelectorText);
  // Calendar glyph.
  const double g = design::r(14);
  const QRectF sheet(design::w(14), (height() - g) / 2, g, g);
  painter.setPen(QPen(ink, 1.4));
  // Holds for the arrow as well: with a brush set, its open path would be filled as a triangle.
  // The pen above also colours the label.
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(sheet, 2, 2);
  painter.drawLine(QPointF(sheet.left(), sheet.top() + g * 0.32), QPointF(sheet.right(), sheet.top() + g * 0.32));
  painter.drawText(QRectF(sheet.right() + design::w(8), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _label);
  // Down arrow.
  const double ax = width() - design::w(20);
  const double ay = height() / 2.0;
  QPainterPath arrow;
  arrow.moveTo(ax - 4, ay - 2);
  arrow.lineTo(ax, ay + 2);
  arrow.lineTo(ax + 4, ay - 2);
  painter.drawPath(arrow);
}

void DateSelector::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the pill, so a press that is dragged off it opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) showCalendar();
}

void DateSelector::showCalendar() { _popup = ScheduleCalendarPopup::openBeside(this); }

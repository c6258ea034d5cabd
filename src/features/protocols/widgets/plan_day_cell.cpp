/*
 * Paints one calendar day from a spec fixed at construction, so another look needs a new cell.
 * paintEvent first works out the room left by label, margin and markers, then draws label, shape,
 * session marks, day number and assessment markers in that order, all but the label placed from
 * the shape's rectangle. The dark badge at the end is a separate small widget for the legends.
 */
#include "features/protocols/widgets/plan_day_cell.h"

#include <QPainter>
#include <QSvgRenderer>

#include "core/constants/theme.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

PlanDayCell::PlanDayCell(const QDate& date, PlanDayCellSpec spec, QWidget* parent)
    : QWidget(parent), _date(date), _spec(std::move(spec)) {
  setMinimumHeight(qRound(design::h(44)));
}

void PlanDayCell::paintEvent(QPaintEvent*) {
  if (_spec.shape == PlanDayCellSpec::Shape::none) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor dark = QColor::fromRgba(AppColors::kScheduleDark);
  const double labelHeight = _spec.label.isEmpty() ? 0 : design::h(16);
  // At scale 1 a 44 high cell with label and bottom margin gives 44 - 16 - 8 - 2 = 18, and the top
  // lands at 16 + (28 - 18) / 2 - 4 = 17. A 72 high one has 46 to spare and stops at the full 40.
  const double pillHeight = qMin(design::h(40), height() - labelHeight - (_spec.bottomMargin ? design::h(8) : 0) - 2);
  const double markerSpace = design::w(10);
  // A marker takes 10 units from its side and later stands in the middle of that strip. In a cell
  // 100 wide at scale 1, a marker before moves the pill's left edge from 4 to 14 and is drawn at
  // 9.
  const double left = design::w(4) + (_spec.markerBefore ? markerSpace : 0);
  const double right = width() - design::w(4) - (_spec.markerAfter ? markerSpace : 0);
  const double top = labelHeight + (height() - labelHeight - pillHeight) / 2.0 - (_spec.bottomMargin ? design::h(4) : 0);

  if (!_spec.label.isEmpty()) {
    QFont small = font();
    small.setPixelSize(qMax(7, qRound(design::sp(11))));
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(dark);
    painter.drawText(QRectF(0, 0, width(), labelHeight), Qt::AlignCenter, _spec.label);
  }

  QRectF shape;
  if (_spec.shape == PlanDayCellSpec::Shape::circle) {
    const double centre = (left + right) / 2.0;
    shape = QRectF(centre - pillHeight / 2, top, pillHeight, pillHeight);
  } else {
    // Never narrower than it is high, so in a very narrow cell the pill turns into a circle.
    shape = QRectF(left, top, qMax(pillHeight, right - left), pillHeight);
  }
  const double radius = pillHeight / 2.0;
  const bool filled = _spec.sessionCount > 0;
  // A circle takes its colours from greyed alone. A greyed pill has the past-day fill, with a
  // white number if it holds sessions and a dark one if not. Other pills are dark when they hold
  // sessions, else transparent, with the outline left to outlinedWhenFree.
  QColor fill = Qt::transparent;
  QColor text = dark;
  QPen outline(Qt::NoPen);
  if (_spec.shape == PlanDayCellSpec::Shape::circle) {
    // A review day without sessions.
    fill = _spec.greyed ? QColor::fromRgba(ProtocolColors::kGreyedCircle) : QColor::fromRgba(AppColors::kWhite);
    text = _spec.greyed ? QColor(0, 0, 0, 128) : dark;
    if (!_spec.greyed) outline = QPen(dark, qMax(1.0, design::r(1)));
  } else if (_spec.greyed) {
    fill = QColor::fromRgba(ProtocolColors::kPastDay);
    text = filled ? QColor::fromRgba(AppColors::kWhite) : dark;
  } else {
    if (_spec.outlinedWhenFree || filled) outline = QPen(dark, qMax(1.0, design::r(1)));
    fill = filled ? dark : QColor(Qt::transparent);
    text = filled ? QColor::fromRgba(AppColors::kWhite) : dark;
  }
  painter.setPen(outline);
  painter.setBrush(fill);
  painter.drawRoundedRect(shape, radius, radius);

  // Three or more sessions still fill the pill but get no marks.
  if (filled && _spec.shape == PlanDayCellSpec::Shape::pill && (_spec.sessionCount == 1 || _spec.sessionCount == 2)) {
    // Loaded at the first pill that needs it and then shared by all cells.
    static QSvgRenderer mark(assetResourcePath(QStringLiteral("assets/images/ic_session_mark.svg")));
    const double size = design::r(12.5);
    const double inset = design::w(8);
    const QPen divider(QColor::fromRgba(AppColors::kScheduleMarkerDivider), qMax(1.0, design::r(1)));
    // The right mark mirrors the left one, each with its divider 4 units towards the number. The
    // divider leaves out a quarter of the pill's height at both ends, so it covers the middle
    // half.
    const auto drawMark = [&](bool atLeft) {
      const double x = atLeft ? shape.left() + inset : shape.right() - inset - size;
      mark.render(&painter, QRectF(x, shape.center().y() - size / 2, size, size));
      painter.setPen(divider);
      const double lineX = atLeft ? x + size + design::w(4) : x - design::w(4);
      painter.drawLine(QPointF(lineX, shape.top() + pillHeight * 0.25), QPointF(lineX, shape.bottom() - pillHeight * 0.25));
    };
    drawMark(true);
    if (_spec.sessionCount == 2) drawMark(false);
  }

  // Font and pen are set anew, since the label and the dividers may have changed them.
  QFont font = this->font();
  font.setPixelSize(qMax(8, qRound(design::sp(14))));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(text);
  painter.drawText(shape, Qt::AlignCenter, QString::number(_date.day()));

  // Assessment markers: a dark line with a dot at each end.
  const auto drawMarker = [&](double x) {
    // At most 60 units, or what the label leaves: a 72 high cell with a label at scale 1 gives 56,
    // starting at 16. The line runs between the dots' centres, so the dots' outer edges mark the
    // full length.
    const double length = qMin(design::h(60), double(height()) - labelHeight);
    const double y0 = labelHeight + (height() - labelHeight - length) / 2.0;
    const double dot = design::r(7.5);
    painter.setPen(QPen(dark, qMax(1.0, design::r(1.5))));
    painter.drawLine(QPointF(x, y0 + dot / 2), QPointF(x, y0 + length - dot / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark);
    painter.drawEllipse(QPointF(x, y0 + dot / 2), dot / 2, dot / 2);
    painter.drawEllipse(QPointF(x, y0 + length - dot / 2), dot / 2, dot / 2);
  };
  if (_spec.markerBefore) drawMarker(shape.left() - markerSpace / 2);
  if (_spec.markerAfter) drawMarker(shape.right() + markerSpace / 2);
}

namespace {
class DarkBadge final : public QWidget {
 public:
  DarkBadge(const QString& assetPath, QWidget* parent) : QWidget(parent), _svg(assetResourcePath(assetPath)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kScheduleDark));
    painter.drawEllipse(QRectF(rect()));
    // An inset of 22 % on every side leaves the picture the middle 56 %: on a 30 pixel badge that
    // is 16.8 pixels.
    const QRectF inner = QRectF(rect()).adjusted(width() * 0.22, height() * 0.22, -width() * 0.22, -height() * 0.22);
    _svg.render(&painter, inner);
  }

 private:
  QSvgRenderer _svg;
};
}  // namespace

QWidget* makeDarkBadge(const QString& assetPath, double designSize, QWidget* parent) {
  auto* badge = new DarkBadge(assetPath, parent);
  // Both sides use the height unit, which keeps the badge round when width and height scale
  // differently.
  design::follow(badge, [badge, designSize] {
    const int size = qRound(design::h(designSize));
    badge->setFixedSize(size, size);
  });
  return badge;
}

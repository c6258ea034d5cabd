/*
 * Paints one calendar day from the look it was given: a rounded box first, then up to two logo
 * strips at its edges, then the day number on top. The look is set once at construction and only
 * read here. Every size is taken from the design scale during the paint itself, so a repaint is
 * enough to pick up a new scale.
 */
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_day_cell.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

namespace {
// The SVG is parsed once, on the first call, and the renderer is then shared by all cells.
// SourceIn keeps the fill only where the logo already left opacity, so the logo has to be rendered
// first.
QImage _tintedMark(int size, const QColor& tint) {
  static QSvgRenderer mark(assetResourcePath(QStringLiteral("assets/images/ic_brand_mark.svg")));
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  mark.render(&painter, QRectF(0, 0, size, size));
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), tint);
  return image;
}
}  // namespace

ScheduleDayCell::ScheduleDayCell(const QDate& date, ScheduleDayLook look, QWidget* parent)
    : QWidget(parent), _date(date), _look(std::move(look)) {
  setObjectName(QStringLiteral("day_cell_") + date.toString(QStringLiteral("yyyy-MM-dd")));
}

void ScheduleDayCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = design::r(3);
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  const double radius = design::r(8);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  painter.fillPath(shape, _look.fill);
  if (_look.outline) {
    painter.setPen(QPen(*_look.outline, qMax(1.0, design::r(_look.outlineWidth))));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
  }

  // A strip takes at most 2/7 of the box, so two leave the number at least 3/7: a box 70 wide
  // gives strips of up to 20 and 30 between them.
  const double markWidth = qMin(box.width() / 3.5, design::r(26));
  const int logo = qMax(6, qRound(design::r(_look.bareMarks ? 12.5 : 15)));
  // Markers past the second are ignored. With bareMarks set, their colours go unused and just
  // their number counts.
  for (int i = 0; i < qMin(2, int(_look.markers.size())); ++i) {
    const bool left = i == 0;
    const QRectF area = left ? QRectF(box.left(), box.top(), markWidth, box.height())
                             : QRectF(box.right() - markWidth, box.top(), markWidth, box.height());
    painter.save();
    // The clip rounds the strips' outer corners; save() and restore() keep it from reaching the
    // number.
    painter.setClipPath(shape);
    if (!_look.bareMarks) painter.fillRect(area, _look.markers[i]);
    const QColor divider = _look.bareMarks ? _look.markTint : QColor(Qt::white);
    painter.setPen(QPen(divider, qMax(1.0, design::r(1))));
    const double x = left ? area.right() : area.left();
    painter.drawLine(QPointF(x, area.top() + area.height() * 0.25), QPointF(x, area.bottom() - area.height() * 0.25));
    const QImage mark = _tintedMark(logo, _look.bareMarks ? _look.markTint : QColor(Qt::white));
    painter.drawImage(QPointF(area.center().x() - logo / 2.0, area.center().y() - logo / 2.0), mark);
    painter.restore();
  }

  QFont font = this->font();
  font.setPixelSize(qMax(8, qRound(design::sp(14))));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(_look.text);
  painter.drawText(box, Qt::AlignCenter, QString::number(_date.day()));
}

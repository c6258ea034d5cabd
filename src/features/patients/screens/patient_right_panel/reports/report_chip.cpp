/*
 * Draws a rounded chip button whose kind sets its icon, colours, outline and click area. sizeHint
 * and paintEvent use the same font, icon size and paddings, so a change to one needs the same
 * change in the other or captions get cut. The close cross has one rectangle that serves both
 * drawing and hit testing.
 */
#include "features/patients/screens/patient_right_panel/reports/report_chip.h"

#include <QPainter>
#include <QtMath>
#include <QPainterPath>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"

namespace {
// Keeps fractions, since painting is antialiased; sizeHint rounds up at the end.
double chipPx(double units) { return qMax(1.0, design::w(units)); }
}  // namespace

ReportChip::ReportChip(Kind kind, const QString& text, bool chosen, QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _chosen(chosen) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // A click on a chip leaves the keyboard focus where it was, for instance in a text field.
  setFocusPolicy(Qt::NoFocus);
}

QFont ReportChip::_font() const {
  const double size = _kind == Kind::symptom ? 13 : 14;
  return fieldFont(qMax(8.0, design::sp(size)), _kind == Kind::addWide ? 500 : 400);
}

double ReportChip::_iconSize() const { return qMax(10.0, design::w(_kind == Kind::symptom ? 14 : 18)); }

// Adds both paddings, icon, gap and caption. At scale 1 an option with a 50 pixel caption needs 24
// + 18 + 6 + 50 = 98 pixels. The height grows beyond its base value when the font is tall.
QSize ReportChip::sizeHint() const {
  const QFontMetricsF metrics(_font());
  const double padX = chipPx(_kind == Kind::addWide ? 24 : 12);
  const double gap = chipPx(6);
  const double height = qMax(chipPx(_kind == Kind::addWide ? 44 : 36), metrics.height() + chipPx(12));
  const double width = padX * 2 + _iconSize() + gap + metrics.horizontalAdvance(text());
  return QSize(qCeil(width), qCeil(height));
}

// Measured from the right edge: at scale 1, a chip 120 wide and 36 high has its 14 pixel cross at
// x 94, y 11.
QRectF ReportChip::_closeRect() const {
  const double icon = _iconSize();
  return QRectF(width() - chipPx(12) - icon, (height() - icon) / 2, icon, icon);
}

// QAbstractButton asks this before accepting a press. A symptom chip reacts just at its cross,
// widened by 4 pixels on each side, so clicking its caption does nothing.
bool ReportChip::hitButton(const QPoint& pos) const {
  if (_kind == Kind::symptom) return _closeRect().adjusted(-4, -4, 4, 4).contains(pos);
  return rect().contains(pos);
}

void ReportChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The chosen look exists for options and domains; other kinds ignore the flag.
  const bool chosen = _chosen && (_kind == Kind::option || _kind == Kind::domain);
  QColor fill = QColor::fromRgba(AppColors::kWhite);
  QColor outline = QColor::fromRgba(AppColors::kReportOutline);
  double outlineWidth = 1.0;
  QColor textColour = QColor::fromRgba(AppColors::kReportChipText);
  Qt::PenStyle penStyle = Qt::SolidLine;
  if (chosen) {
    textColour = QColor::fromRgba(AppColors::kBlack);
    outlineWidth = 1.2;
    outline = _kind == Kind::domain ? QColor::fromRgba(AppColors::kReportChosen) : QColor::fromRgba(AppColors::kBlack);
    if (_kind == Kind::domain) fill = QColor::fromRgba(AppColors::kReportChosenFill);
  }
  if (_kind == Kind::symptom) {
    fill = QColor::fromRgba(AppColors::kReportCardBand);
    textColour = QColor::fromRgba(AppColors::kBlack);
  }
  if (_kind == Kind::add || _kind == Kind::addWide) penStyle = Qt::DashLine;
  if (_kind == Kind::addWide) textColour = QColor(0, 0, 0, 128);

  // A pen is centred on its path, so the box shrinks by half the outline width to keep the line
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2);
  const double radius = box.height() / 2;
  painter.setPen(QPen(outline, outlineWidth, penStyle));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);

  const double icon = _iconSize();
  const double padX = chipPx(_kind == Kind::addWide ? 24 : 12);
  double x = padX;
  const QRectF iconRect(x, (height() - icon) / 2, icon, icon);
  const auto drawPlus = [&](const QRectF& r, const QColor& colour) {
    painter.setPen(QPen(colour, qMax(1.5, icon / 10), Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    const double a = r.width() * 0.32;
    painter.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
  };
  if (_kind == Kind::option || _kind == Kind::domain) {
    if (chosen) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(AppColors::kReportChosen));
      painter.drawEllipse(iconRect.adjusted(1, 1, -1, -1));
      painter.setPen(QPen(QColor::fromRgba(AppColors::kWhite), qMax(1.5, icon / 9), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(iconRect.left() + icon * 0.28, iconRect.top() + icon * 0.52);
      tick.lineTo(iconRect.left() + icon * 0.44, iconRect.top() + icon * 0.67);
      tick.lineTo(iconRect.left() + icon * 0.72, iconRect.top() + icon * 0.36);
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(tick);
    } else {
      painter.setPen(QPen(QColor::fromRgba(AppColors::kReportChipIdle), qMax(1.2, icon / 12)));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(iconRect.adjusted(2, 2, -2, -2));
    }
    x += icon + chipPx(6);
  } else if (_kind == Kind::add || _kind == Kind::addWide) {
    drawPlus(iconRect, textColour);
    x += icon + chipPx(6);
  }

  painter.setFont(_font());
  painter.setPen(textColour);
  // A symptom chip has no leading icon, so its caption runs from the padding to just before the
  // cross. For the others the extra pixel makes up for rounding, which could otherwise shorten a
  // caption at the hinted size.
  const double textRight = _kind == Kind::symptom ? _closeRect().left() - chipPx(4) : width() - padX + 1;
  // The width stops at 0 when the chip is squeezed narrower than its icon and paddings.
  const QRectF textRect(x, 0, qMax(0.0, textRight - x), height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(_font()).elidedText(text(), Qt::ElideRight, qFloor(textRect.width())));

  if (_kind == Kind::symptom) {
    const QRectF close = _closeRect();
    painter.setPen(QPen(QColor::fromRgba(AppColors::kReportChipText), qMax(1.5, icon / 10), Qt::SolidLine, Qt::RoundCap));
    const double a = close.width() * 0.28;
    const QPointF c = close.center();
    painter.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
    painter.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
  }
}

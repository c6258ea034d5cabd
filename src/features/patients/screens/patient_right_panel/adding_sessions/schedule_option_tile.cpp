/*
 * Draws one option as a framed tile with a tick box, a label and, when recommended, a note below
 * the frame. sizeHint() and paintEvent() rely on the same frame height and note font, so a change
 * to either must reach both or the note no longer fits its room. The selected state comes in at
 * construction and a click leaves it as it is.
 */
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_option_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "core/utils/design_scale.h"

namespace {
constexpr QRgb kTickGreen = 0xFF08A045;
constexpr QRgb kTileDark = 0xFF18292E;
constexpr QRgb kFrame = 0xFFD9D9D9;
constexpr QRgb kTileMuted = 0xFF565656;
constexpr double kFrameHeight = 40;
constexpr double kNoteHeight = 18;
const QString kScheduleTileRecommended = QStringLiteral("Recommended");

// Text never goes below 8 pixels, however small the scale: a scaled size of 6.4 still gives 8.
QFont scheduleTileLabelFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(qMax(8, qRound(design::sp(14))));
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont scheduleTileNoteFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(qMax(8, qRound(design::sp(11))));
  font.setWeight(QFont::Medium);
  return font;
}
}  // namespace

ScheduleOptionTile::ScheduleOptionTile(const QString& label, bool selected, bool recommended, double designWidth,
                                       QWidget* parent)
    : QAbstractButton(parent), _selected(selected), _recommended(recommended), _designWidth(designWidth) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // sizeHint() reads the current scale, so running this callback again is all it takes to refit
  // the tile.
  design::follow(this, [this] { setFixedSize(sizeHint()); });
}

// The label isn't measured, so the design width has to leave room for it; only the note can widen
// the tile.
QSize ScheduleOptionTile::sizeHint() const {
  double width = design::w(_designWidth);
  double height = design::h(kFrameHeight);
  if (_recommended) {
    // The note keeps the readable minimum where the window's units shrink
    // below it: the tile grows to hold it whole.
    const QFontMetricsF note(scheduleTileNoteFont(font()));
    width = std::max(width, note.horizontalAdvance(kScheduleTileRecommended) + 2);
    // With a scale factor of 0.5 and a note 13 pixels high, this is 20 + max(9, 13) = 33.
    height += std::max(design::h(kNoteHeight), note.height());
  }
  // Rounding up keeps a fractional size from cutting the note.
  return QSize(qCeil(width), qCeil(height));
}

void ScheduleOptionTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double frameHeight = design::h(kFrameHeight);
  // The half-pixel offset puts the 1-pixel outline on whole pixels: a tile 100 wide has its frame
  // from 0.5 to 99.5, and the stroke covers 0 to 100.
  const QRectF frame = QRectF(0.5, 0.5, width() - 1.0, frameHeight - 1.0);
  painter.setPen(QPen(QColor::fromRgba(_selected ? kTileDark : kFrame), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(frame, design::r(8), design::r(8));

  const double box = design::r(18);
  const QRectF tick(frame.left() + design::w(10), frame.center().y() - box / 2, box, box);
  painter.setPen(QPen(QColor::fromRgba(kTickGreen), qMax(1.0, design::r(1.5))));
  painter.setBrush(_selected ? QColor::fromRgba(kTickGreen) : QColor(Qt::white));
  painter.drawRoundedRect(tick, design::r(4), design::r(4));
  if (_selected) {
    QPainterPath mark;
    mark.moveTo(tick.left() + box * 0.22, tick.top() + box * 0.52);
    mark.lineTo(tick.left() + box * 0.43, tick.top() + box * 0.72);
    mark.lineTo(tick.left() + box * 0.78, tick.top() + box * 0.3);
    painter.setPen(QPen(Qt::white, qMax(1.5, design::r(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
  }

  painter.setFont(scheduleTileLabelFont(font()));
  painter.setPen(QColor::fromRgba(kTileDark));
  // The label starts 8 units after the tick box, and taking 12 off the width ends it 4 units
  // before the frame's right edge.
  painter.drawText(QRectF(tick.right() + design::w(8), frame.top(), frame.right() - tick.right() - design::w(12),
                          frame.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
  if (_recommended) {
    painter.setFont(scheduleTileNoteFont(font()));
    painter.setPen(QColor::fromRgba(kTileMuted));
    // The note gets whatever lies below the frame, which is the height sizeHint() added for it.
    painter.drawText(QRectF(0, frameHeight, width(), height() - frameHeight), Qt::AlignCenter, kScheduleTileRecommended);
  }
}

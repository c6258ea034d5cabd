/*
 * Draws and measures the tick-box tile, and holds the tick box painter and the submit button that
 * other protocol widgets use too. A tap only runs onTap: the tile does not tick itself, so its
 * owner must answer with setSelected. sizeHint and paintEvent repeat the same fonts and offsets,
 * and a change to one has to be made in the other or text will be cut off.
 */
#include "features/protocols/widgets/protocol_option_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/constants/theme.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/app_button.h"

void paintProtocolTickBox(QPainter& painter, const QRectF& box, bool ticked) {
  // Saved and restored so that the caller's pen, brush and hints survive the call.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor green = QColor::fromRgba(ProtocolColors::kTick);
  const double radius = box.width() * 0.18;
  if (ticked) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawRoundedRect(box, radius, radius);
    QPen tick(QColor::fromRgba(ProtocolColors::kTickMark), qMax(1.5, box.width() * 0.14));
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    QPainterPath path;
    // The points are shares of the box, so the tick scales with it. In a box of 20 it runs from
    // (4.4, 10.4) down to (8.4, 14.4) and up to (15.6, 6).
    path.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    path.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    // drawPath would otherwise fill the area between the two strokes with the brush left from the
    // box.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  } else {
    painter.setPen(QPen(green, qMax(1.0, box.width() * 0.1)));
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    painter.drawRoundedRect(box, radius, radius);
  }
  painter.restore();
}

ProtocolOptionTile::ProtocolOptionTile(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setCursor(Qt::PointingHandCursor);
  // Layouts neither stretch nor squeeze the tile, so sizeHint alone decides its size.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProtocolOptionTile::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  // A repaint is enough: selection plays no part in sizeHint.
  update();
}

namespace {
const QString kOptionTileRecommended = QStringLiteral("Recommended");

QFont optionTileLabelFont(const QFont& base) {
  QFont font = base;
  // The floor keeps the text readable, and the size above zero, at small scales.
  font.setPixelSize(qMax(8, qRound(design::sp(16))));
  font.setWeight(QFont::Medium);
  return font;
}

QFont optionTileNoteFont(const QFont& base) {
  QFont font = optionTileLabelFont(base);
  font.setPixelSize(qMax(7, qRound(design::sp(12))));
  return font;
}
}  // namespace

QSize ProtocolOptionTile::sizeHint() const {
  double height = design::h(kFrameHeight);
  const QFontMetricsF note(optionTileNoteFont(font()));
  // The note is read at the readable minimum, which a narrow window's units
  // no longer hold: the tile grows to keep it whole.
  if (_params.recommended == Recommended::underFrame) height += std::max(design::h(22), note.height() + design::h(2));
  double width = design::w(_params.width);
  // Where the label starts, as in paintEvent: tick box 20, gap 12, and 14 more inside a frame, so
  // 46 or 32 at scale 1.
  const double beforeLabel = design::h(20) + design::w(12) + (_params.framed ? design::w(14) : 0);
  if (!_params.framed) {
    // Without a frame the given width is ignored and the label decides, so a caller can pass 0.
    width = beforeLabel + QFontMetricsF(optionTileLabelFont(font())).horizontalAdvance(_params.label) + design::w(4);
  } else if (_params.recommended == Recommended::underFrame) {
    width = std::max(width, note.horizontalAdvance(kOptionTileRecommended) + 1);
  } else if (_params.recommended == Recommended::endOfLine) {
    // The given width is a minimum here. At scale 1, a label of 60 and a note of 80 need 46 + 60 +
    // 12 + 80 + 16 = 214, which replaces a width of 110. A framed tile without a note keeps its
    // given width whatever the label's length.
    width = std::max(width, beforeLabel + QFontMetricsF(optionTileLabelFont(font())).horizontalAdvance(_params.label) +
                                design::w(12) + note.horizontalAdvance(kOptionTileRecommended) + design::w(16));
  }
  return QSize(qCeil(width), qCeil(height));
}

void ProtocolOptionTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Uses the frame's own height and not the widget's, so the extra height for a note stays free
  // below it. The half pixel inset puts a one pixel outline on whole pixels.
  const QRectF frame(0.5, 0.5, width() - 1.0, design::h(kFrameHeight) - 1.0);
  if (_params.framed) {
    painter.setPen(QPen(QColor::fromRgba(AppColors::kScheduleDark), qMax(1.0, design::r(1))));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, design::r(10), design::r(10));
  }
  const double boxSize = design::h(20);
  const double left = _params.framed ? design::w(14) : 0;
  const QRectF box(left, frame.center().y() - boxSize / 2, boxSize, boxSize);
  paintProtocolTickBox(painter, box, _selected);

  painter.setFont(optionTileLabelFont(font()));
  painter.setPen(QColor::fromRgba(_params.framed ? ProtocolColors::kTileText : AppColors::kScheduleDark));
  // Starts 12 units after the box and ends 2 units inside the frame: the 14 taken off the width
  // are that gap and those 2.
  const QRectF text(box.right() + design::w(12), frame.top(), frame.right() - box.right() - design::w(14), frame.height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, _params.label);

  if (_params.recommended == Recommended::none) return;
  painter.setFont(optionTileNoteFont(font()));
  painter.setPen(QColor::fromRgba(ProtocolColors::kRecommended));
  if (_params.recommended == Recommended::endOfLine) {
    painter.drawText(text.adjusted(0, 0, -design::w(2), 0), Qt::AlignRight | Qt::AlignVCenter, kOptionTileRecommended);
  } else {
    painter.drawText(QRectF(0, frame.bottom() + design::h(2), width(), height() - frame.bottom() - design::h(2)),
                     Qt::AlignRight | Qt::AlignVCenter, kOptionTileRecommended);
  }
}

// QWidget ignores a press by default, which would pass it to the parent and send the release there
// as well. Accepting it brings the release to this tile.
void ProtocolOptionTile::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ProtocolOptionTile::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the tile cancels the tap, and a tile without an action does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _params.onTap) {
    _params.onTap();
  }
}

// The sizes are worked out from the scale at the time of the call.
AppButton* protocolSubmitButton(std::function<void()> onTap, QWidget* parent) {
  AppButton::Params submit;
  submit.text = QStringLiteral("Submit");
  submit.width = design::w(160);
  submit.height = design::h(48);
  // The label takes the whole height: the default padding, at the window's scale, left it too little.
  submit.padding = QMarginsF(design::w(16), 0, design::w(16), 0);
  submit.color = submit.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
  submit.fontSize = design::sp(16);
  submit.onTap = std::move(onTap);
  return new AppButton(submit, parent);
}

/*
 * Paints the head picture with a coloured dot for each entry of kPlaces, and a warning line below
 * when it applies. setValues stores the qualities and the mode and asks for a repaint; paintEvent
 * then takes colours from electrodeColor and the text from statusText. Sizes start from the 378 by
 * 470 picture, scaled by the design and enlarged if the labels need it. sizeHint and paintEvent
 * share the same size helpers, so a change to one must suit the other.
 */
#include "features/home/screens/ongoing_session/brain_impedance_ui.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

namespace {
constexpr double kBoxWidth = 378;
constexpr double kBoxHeight = 470;
constexpr double kDotWidth = 33.15;
constexpr double kDotHeight = 33.37;

struct ElectrodePlace {
  const char* label;
  // The order is that of BrainImpedanceUI::Qualities, so the table and that array must change
  // together.
  int quality;  // index into the measured qualities; -1: never measured
  double left;
  double top;
};

// Edges in the coordinates of the 378 by 470 head picture.
constexpr ElectrodePlace kPlaces[] = {
    {"F7", 0, 62, 186},      {"FP1", 1, 126.54, 129.32}, {"FP2", 2, 219.7, 125.15}, {"F8", 3, 294, 183},
    {"F3", -1, 123, 209},    {"F4", -1, 223, 209},       {"A1", -1, 19, 252},       {"A2", -1, 338, 252},
};

QSvgRenderer& headPicture() {
  static QSvgRenderer renderer(QStringLiteral(":/images/img_protocol_brain_layout.svg"));
  return renderer;
}

// In these modes the stored qualities are ignored: the dots turn grey and no warning shows.
bool measuresNothing(EnumSessionState mode) { return mode == EnumSessionState::idle || mode == EnumSessionState::tdcs; }

QPointF centreOf(const ElectrodePlace& place) { return {place.left + kDotWidth / 2, place.top + kDotHeight / 2}; }

// The distance between the two closest dots, in picture units.
double nearestDots() {
  // Computed once, as the table is constant. The dots share one size, so centres lie as far apart
  // as the edges: F7 and F3 are closest, 61 across and 23 down, about 65.2 units.
  static const double nearest = [] {
    double best = kBoxWidth;
    for (const ElectrodePlace& a : kPlaces) {
      for (const ElectrodePlace& b : kPlaces) {
        // Compares addresses to skip a dot paired with itself, whose distance of 0 would win.
        if (&a == &b) continue;
        const QPointF d = centreOf(a) - centreOf(b);
        best = std::min(best, std::hypot(d.x(), d.y()));
      }
    }
    return best;
  }();
  return nearest;
}
}  // namespace

// The scale must be above zero, since _boxSize divides by a length derived from it.
BrainImpedanceUI::BrainImpedanceUI(double scale, QWidget* parent) : QWidget(parent), _scale(scale) {
  setObjectName(QStringLiteral("brain_impedance_ui"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BrainImpedanceUI::setValues(const Qualities& qualities, EnumSessionState mode) {
  if (qualities == _qualities && mode == _mode) return;
  _qualities = qualities;
  _mode = mode;
  update();
}

// The mode is checked before the quality, so even a good electrode is grey when nothing is
// measured.
QColor BrainImpedanceUI::colorFor(EnumElectrodeQuality quality, EnumSessionState mode) {
  if (measuresNothing(mode)) return QColor::fromRgba(AppColors::kSessionGrey);
  switch (quality) {
    case EnumElectrodeQuality::good:
      return QColor::fromRgba(AppColors::kSessionGreen);
    case EnumElectrodeQuality::marginal:
      return QColor::fromRgba(AppColors::kSessionAmber);
    case EnumElectrodeQuality::poor:
    case EnumElectrodeQuality::critical:
      return QColor::fromRgba(AppColors::kSessionRed);
    case EnumElectrodeQuality::unknown:
      break;
  }
  return QColor::fromRgba(AppColors::kSessionGrey);
}

QString BrainImpedanceUI::impedanceStatus(const Qualities& qualities, EnumSessionState mode) {
  if (measuresNothing(mode)) return {};
  // One electrode that is good, marginal or unknown is enough to suppress the warning: poor, poor,
  // critical, unknown gives an empty text.
  for (EnumElectrodeQuality q : qualities) {
    if (q != EnumElectrodeQuality::poor && q != EnumElectrodeQuality::critical) return {};
  }
  return kPoorConductionText;
}

QColor BrainImpedanceUI::electrodeColor(const QString& label) const {
  for (const ElectrodePlace& place : kPlaces) {
    if (label != QLatin1String(place.label)) continue;
    // Must come before the lookup: -1 cast to size_t would index far outside the array.
    if (place.quality < 0) return QColor::fromRgba(AppColors::kSessionGrey);
    return colorFor(_qualities[static_cast<size_t>(place.quality)], _mode);
  }
  // A label missing from the table gives an invalid QColor, not grey.
  return {};
}

QFont BrainImpedanceUI::_labelFont() const {
  QFont font = this->font();
  font.setPixelSize(qRound(design::sp(16 * _scale)));
  font.setWeight(QFont::DemiBold);
  return font;
}

double BrainImpedanceUI::_labelDot() const {
  const QFontMetricsF metrics(_labelFont());
  double widest = 0;
  for (const ElectrodePlace& place : kPlaces) widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(place.label)));
  // The extra 0.3 of the text height keeps the label off the rim: a 30 wide, 20 high label needs a
  // dot of 36.
  return widest + metrics.height() * 0.3;
}

QSizeF BrainImpedanceUI::_boxSize() const {
  const QSizeF design(design::w(kBoxWidth * _scale), design::h(kBoxHeight * _scale));
  // A dot holds its label; where the design's dots are too close for that, the
  // whole head grows just enough that neighbouring dots do not overlap.
  const double unit = std::min(design.width() / kBoxWidth, design.height() / kBoxHeight);
  // With a unit of 1 the closest centres are 65.2 pixels apart: a label dot of 40 leaves the size
  // alone, while one of 78 enlarges both sides by about 1.2.
  return design * std::max(1.0, _labelDot() / (nearestDots() * unit));
}

double BrainImpedanceUI::_margin() const {
  const QSizeF box = _boxSize();
  const double dot = std::min(kDotWidth * box.width() / kBoxWidth, kDotHeight * box.height() / kBoxHeight);
  // Room for dots that outgrew their place at the picture's edge.
  return std::max(0.0, (_labelDot() - dot) / 2);
}

QFont BrainImpedanceUI::_statusFont() const {
  QFont font = this->font();
  font.setPixelSize(qRound(design::sp(22 * _scale)));
  font.setWeight(QFont::DemiBold);
  return font;
}

double BrainImpedanceUI::_statusHeight() const { return design::sp(22 * _scale) * 1.5; }

QSize BrainImpedanceUI::sizeHint() const {
  const QSizeF box = _boxSize();
  const double margin = _margin();
  // The warning line is wider than the head: the view keeps room for it whole.
  const double line = QFontMetricsF(_statusFont()).horizontalAdvance(kPoorConductionText);
  // Room for the warning is counted even when none shows, so the view keeps its size when the line
  // comes and goes.
  return QSize(qCeil(std::max(box.width() + 2 * margin, line)), qCeil(box.height() + 2 * margin + _statusHeight()));
}

void BrainImpedanceUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF box = _boxSize();
  const double margin = _margin();
  // The head is centred over the room kept for the warning line.
  painter.translate((width() - box.width()) / 2, margin);
  headPicture().render(&painter, QRectF(QPointF(0, 0), box));

  const double sx = box.width() / kBoxWidth;
  const double sy = box.height() / kBoxHeight;
  painter.setFont(_labelFont());
  const double labelDot = _labelDot();
  for (const ElectrodePlace& place : kPlaces) {
    const QRectF cell(place.left * sx, place.top * sy, kDotWidth * sx, kDotHeight * sy);
    // The shorter side keeps the dot round when the two axes scale differently.
    const double d = std::max(std::min(cell.width(), cell.height()), labelDot);
    const QRectF dot(cell.center().x() - d / 2, cell.center().y() - d / 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(electrodeColor(QLatin1String(place.label)));
    painter.drawEllipse(dot);
    painter.setPen(QColor::fromRgba(AppColors::kWhite));
    painter.drawText(dot, Qt::AlignCenter, QLatin1String(place.label));
  }

  const QString status = statusText();
  if (status.isEmpty()) return;
  painter.setFont(_statusFont());
  painter.setPen(QColor::fromRgba(AppColors::kSessionRed));
  // Three box widths starting one to the left put the text's centre under the head's: for a width
  // of 100 the line runs from -100 to 200, with its middle at 50.
  const QRectF line(-box.width(), box.height() + margin, box.width() * 3, _statusHeight());
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, status);
}

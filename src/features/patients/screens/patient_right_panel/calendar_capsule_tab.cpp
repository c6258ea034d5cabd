/*
 * Paints a button as an icon and a label, with a filled pill behind them only while it is
 * selected. A click runs the onTap callback and leaves the selection alone; the owner reports the
 * new state through setSelected, which repaints. Measuring and painting share one font helper, so
 * the size hint matches the text drawn.
 */
#include "features/patients/screens/patient_right_panel/calendar_capsule_tab.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

namespace {
QFont _capsuleFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(qMax(8, qRound(design::sp(14))));
  font.setWeight(QFont::Medium);
  return font;
}
}  // namespace

CalendarCapsuleTab::CalendarCapsuleTab(Params params, QWidget* parent) : QAbstractButton(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("capsule_tab_") + _params.label.toLower());
  setText(_params.label);
  setCursor(Qt::PointingHandCursor);
  // The clicked signal covers the keyboard as well as the mouse.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_params.onTap) _params.onTap();
  });
}

void CalendarCapsuleTab::setSelected(bool selected) {
  _params.isSelected = selected;
  update();
}

QSize CalendarCapsuleTab::sizeHint() const {
  const QFontMetrics metrics(_capsuleFont(font()));
  // The 44 units hold the icon, the gap and the side room. With all scales at 1, icon and gap take
  // 16 + 6 = 22, which leaves 11 on each side of the content.
  return QSize(qRound(design::w(44)) + metrics.horizontalAdvance(_params.label), qRound(design::h(34)));
}

void CalendarCapsuleTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = area.height() / 2.0;
  if (_params.isSelected) {
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    // Square off the end that meets the other pill.
    if (!_params.curvedLeft) path = path.united([&] {
      QPainterPath square;
      // A strip one radius wide covers both rounded corners of this end, and the union turns them
      // into right angles.
      square.addRect(QRectF(area.left(), area.top(), radius, area.height()));
      return square;
    }());
    if (!_params.curvedRight) path = path.united([&] {
      QPainterPath square;
      square.addRect(QRectF(area.right() - radius, area.top(), radius, area.height()));
      return square;
    }());
    painter.fillPath(path, QColor::fromRgba(AppColors::kCapsuleSelected));
  }
  const QColor ink = _params.isSelected ? QColor::fromRgba(AppColors::kBlack) : QColor::fromRgba(AppColors::kCapsuleIdle);
  const double icon = design::r(16);
  const QFont font = _capsuleFont(this->font());
  const QFontMetricsF metrics(font);
  const double total = icon + design::w(6) + metrics.horizontalAdvance(_params.label);
  double x = (width() - total) / 2.0;
  QSvgRenderer renderer(assetResourcePath(_params.icon));
  // Sized in device pixels to stay sharp: a 16 pixel icon at ratio 2 gets a 32 by 32 image, still
  // drawn in logical units because the ratio is set on it.
  QImage tinted(QSize(qCeil(icon), qCeil(icon)) * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  tinted.setDevicePixelRatio(devicePixelRatio());
  tinted.fill(Qt::transparent);
  {
    QPainter iconPainter(&tinted);
    renderer.render(&iconPainter, QRectF(0, 0, icon, icon));
    // SourceIn keeps the alpha of the rendered icon and replaces its colour with the ink, so the
    // icon matches the label.
    iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    iconPainter.fillRect(QRectF(0, 0, icon, icon), ink);
  }
  painter.drawImage(QPointF(x, (height() - icon) / 2.0), tinted);
  x += icon + design::w(6);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _params.label);
}

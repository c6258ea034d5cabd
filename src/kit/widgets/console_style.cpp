/*
 * Replaces the geometry, hit testing and painting of scroll bars and leaves other complex controls
 * to the base style. One method computes the rectangles of the thumb and of the track before and
 * after it. Hit testing and painting both ask that method, so what is drawn and what reacts to the
 * mouse stay in step.
 */
#include "kit/widgets/console_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include "core/constants/theme.h"

// On top of the platform's own style.
ConsoleStyle::ConsoleStyle() = default;

void ConsoleStyle::install() {
  if (qobject_cast<ConsoleStyle*>(QApplication::style()) != nullptr) return;
  // The application takes ownership of the style it is given.
  QApplication::setStyle(new ConsoleStyle());
}

QRect ConsoleStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                   const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
  const bool vertical = bar->orientation == Qt::Vertical;
  const QRect whole = bar->rect;
  const int length = vertical ? whole.height() : whole.width();
  int thumb = length;
  if (bar->maximum != bar->minimum) {
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // The thumb's share of the track is the page's share of the whole content. For values 0 to
    // 900, a page of 100 and a track of 400, it is 100 * 400 / 1000 = 40. The 64-bit arithmetic
    // keeps a wide range or a large page from overflowing int.
    thumb = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
    // On a track shorter than the style's minimum thumb, the lower bound drops to the track
    // length, since qBound needs its minimum not to exceed its maximum.
    thumb = qBound(qMin(length, pixelMetric(PM_ScrollBarSliderMin, bar, widget)), thumb, length);
  }
  // The thumb travels over the track minus its own length. In the example above, position 450 is
  // half of 360, so it starts at 180 and the page areas cover 0 to 180 and 220 to 400.
  const int start =
      sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
  const auto along = [&](int from, int size) {
    return vertical ? QRect(whole.left(), whole.top() + from, whole.width(), size)
                    : QRect(whole.left() + from, whole.top(), size, whole.height());
  };
  switch (subControl) {
    case SC_ScrollBarGroove: return whole;
    case SC_ScrollBarSlider: return along(start, thumb);
    case SC_ScrollBarSubPage: return along(0, start);
    case SC_ScrollBarAddPage: return along(start + thumb, length - start - thumb);
    default: return {};
  }
}

QStyle::SubControl ConsoleStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                       const QPoint& pos, const QWidget* widget) const {
  if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
  for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
    if (subControlRect(control, option, part, widget).contains(pos)) return part;
  }
  // Arrow buttons are not tested for, as their rectangles are empty here.
  return SC_None;
}

void ConsoleStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(bar->rect, QColor::fromRgba(AppColors::kScrollTrack));
  // With nothing to scroll the track stays bare, although the thumb's rectangle still covers all
  // of it for hit testing.
  if (bar->maximum != bar->minimum) {
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
    const QRectF thumb = QRectF(subControlRect(control, bar, SC_ScrollBarSlider, widget)).adjusted(1, 1, -1, -1);
    const qreal radius = qMin(thumb.width(), thumb.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(thumb, radius, radius);
    painter->fillPath(path, QColor::fromRgba(active ? AppColors::kScrollThumbActive : AppColors::kScrollThumb));
  }
  painter->restore();
}

/*
 * Builds a popup menu whose look comes from a private proxy style. QMenu still handles the entries
 * and input, while the style answers its questions about margins and entry sizes and paints the
 * panel and the items. The window is translucent and larger than the visible box: its contents
 * margins leave room for the shadow, and boxRect gives the area inside them. The style reads
 * boxRect for both the panel and the highlight, so both follow the margins set in the constructor.
 */
#include "features/home/widgets/assistance_menu.h"

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/field_style.h"

namespace {
constexpr double kEntryHeight = 48;
constexpr double kIconSize = 16;
constexpr double kLabelSize = 12;
constexpr double kPaddingH = 16;
constexpr double kIconGap = 12;
constexpr double kRadius = 12;
constexpr double kDividerInset = 8;
// Elevation 4: a shadow a few pixels deep, fading out over the margin.
constexpr int kShadowOffsetY = 2;

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

// Draws the box and its entries; the menu itself only places them.
class _AssistanceMenuStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // With no frame and no side margins the entries reach the box's edges, so the highlight spans
    // its full width. The vertical margin keeps 6 units free above the first entry and below the
    // last.
    switch (metric) {
      case PM_MenuPanelWidth:
      case PM_MenuHMargin:
      case PM_MenuDesktopFrameWidth:
        return 0;
      case PM_MenuVMargin: return qRound(design::h(6));
      case PM_SmallIconSize: return qRound(design::r(kIconSize));
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type != CT_MenuItem) return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item == nullptr) return size;
    // A width of 1 leaves the menu's width to the other entries. The height is at least one pixel,
    // even at a scale where 9 units round to zero.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {1, qMax(1, qRound(design::h(9)))};
    const QFontMetrics metrics(fieldFont(design::sp(kLabelSize)));
    // Uses the same font, padding, icon size and gap as drawControl, and the two must change
    // together or labels get cut. At a scale of 1 a label 100 pixels wide gives 16 * 2 + 16 + 12 +
    // 100 = 160.
    const int width = qCeil(design::w(kPaddingH) * 2 + design::r(kIconSize) + design::w(kIconGap) +
                            metrics.horizontalAdvance(item->text));
    return {width, qRound(design::h(kEntryHeight))};
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // The panel painted below is the whole border. A frame from the base style would follow the
    // window's edge, outside the shadow.
    if (element == PE_FrameMenu) return;
    if (element != PE_PanelMenu) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const auto* menu = qobject_cast<const AssistanceMenu*>(widget);
    if (menu == nullptr) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = menu->boxRect();
    const double radius = design::r(kRadius);
    // The shadow: rounded rings that grow and fade, a little lower than the box.
    const int steps = AssistanceMenu::kShadowMargin - kShadowOffsetY;
    painter->setPen(Qt::NoPen);
    // Goes from the widest ring inwards, and the overlapping rings add up to a darker shadow near
    // the box. With 8 steps, ring 8 has a fade of 1/9 and an alpha that rounds to 0, while ring 1
    // has a fade of 8/9 and an alpha of 17.
    for (int i = steps; i >= 1; --i) {
      const double fade = 1.0 - double(i) / (steps + 1);
      painter->setBrush(QColor(0, 0, 0, qRound(22 * fade * fade)));
      painter->drawRoundedRect(box.adjusted(-i, -i + kShadowOffsetY, i, i + kShadowOffsetY), radius + i, radius + i);
    }
    painter->setBrush(_rgb(AppColors::kWhite));
    painter->drawRoundedRect(box, radius, radius);
    painter->restore();
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    // Nothing is drawn here, so the panel already painted stays visible in the space without
    // entries.
    if (element == CE_MenuEmptyArea) return;
    if (element != CE_MenuItem) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item == nullptr) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      const double y = rect.center().y();
      painter->setPen(QPen(_rgb(AppColors::kDivider), 1));
      painter->drawLine(QPointF(rect.left() + design::w(kDividerInset), y),
                        QPointF(rect.right() - design::w(kDividerInset), y));
      painter->restore();
      return;
    }
    // A disabled entry gets no highlight even when it is the current one.
    const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
    if (const auto* menu = qobject_cast<const AssistanceMenu*>(widget); selected && menu != nullptr) {
      // The highlight keeps to the box's rounded corners.
      QPainterPath box;
      box.addRoundedRect(QRectF(menu->boxRect()), design::r(kRadius), design::r(kRadius));
      painter->setClipPath(box);
      painter->fillRect(rect, _rgb(AppColors::kMenuHighlight));
      // Clipping ends with the highlight, so the icon and label are drawn without it.
      painter->setClipping(false);
    }
    const double icon = design::r(kIconSize);
    // The icon starts after the left padding and is centred on the entry's height. The label
    // follows one gap later, at 16 + 16 + 12 = 44 units from the entry's left edge.
    const QRectF iconBox(rect.left() + design::w(kPaddingH), rect.center().y() - icon / 2, icon, icon);
    item->icon.paint(painter, iconBox.toAlignedRect());
    painter->setFont(fieldFont(design::sp(kLabelSize)));
    painter->setPen(_rgb(AppColors::kNavUnselected));
    const QRectF label(iconBox.right() + design::w(kIconGap), rect.top(), rect.right() - iconBox.right(), rect.height());
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, item->text);
    painter->restore();
  }
};
}  // namespace

AssistanceMenu::AssistanceMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("assistance_menu"));
  // Corners and shadow are painted here, so the window itself is see-through.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* style = new _AssistanceMenuStyle;
  // setStyle does not take ownership of the style, so the menu becomes its parent and deletes it
  // along with itself.
  style->setParent(this);
  setStyle(style);
  setFont(fieldFont(design::sp(kLabelSize)));
  // With a margin of 10 and an offset of 2 this gives 10 at the sides, 8 above and 12 below: the
  // extra room goes where the lowered shadow falls.
  setContentsMargins(kShadowMargin, kShadowMargin - kShadowOffsetY, kShadowMargin, kShadowMargin + kShadowOffsetY);
}

// The widget's area less the margins set in the constructor: a window of 200 by 120 gives a box of
// 180 by 100 at (10, 8).
QRect AssistanceMenu::boxRect() const { return contentsRect(); }

void AssistanceMenu::showEvent(QShowEvent* event) {
  // Sizes follow the window at the moment the menu opens.
  setFont(fieldFont(design::sp(kLabelSize)));
  QMenu::showEvent(event);
}

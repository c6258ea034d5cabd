/*
 * Draws a circular button with a centred picture, whose place is set by hand, without a layout.
 */
#include "kit/widgets/app_icon_button.h"

#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

AppIconButton::AppIconButton(Params params, QWidget* parent) : InkButton(parent) {
  const double diameter = params.size.value_or(design::w(42));
  setOnTap(std::move(params.onTap));
  Decoration decoration;
  decoration.fill = params.backgroundColor;
  decoration.shape = Shape::circle;
  setDecoration(decoration);

  const double iconSide = qMax(0.0, diameter - 2 * design::w(kIconInset));
  _icon = new LocalSvgView(params.assetPath, iconSide, iconSide, params.iconColor, this);
  // Comes last because setDiameter uses _icon.
  setDiameter(diameter);
}

void AppIconButton::setDiameter(double diameter) {
  const int side = qMax(0, qRound(diameter));
  setFixedSize(side, side);
  // If the inset scales to 14 pixels, a diameter of 42 leaves a picture of 14 placed at 14, 14;
  // small diameters stop at zero.
  const int iconSide = qMax(0, qRound(diameter - 2 * design::w(kIconInset)));
  _icon->setFixedSize(iconSide, iconSide);
  _icon->move((side - iconSide) / 2, (side - iconSide) / 2);
}

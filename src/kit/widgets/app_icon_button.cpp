#include "kit/widgets/app_icon_button.h"

#include "core/utils/design_scale.h"
#include "kit/widgets/local_assets.h"

AppIconButton::AppIconButton(Params params, QWidget* parent) : InkButton(parent) {
  const double diameter = params.size.value_or(design::w(42));
  const int side = qMax(0, qRound(diameter));
  setFixedSize(side, side);
  setOnTap(std::move(params.onTap));
  Decoration decoration;
  decoration.fill = params.backgroundColor;
  decoration.shape = Shape::circle;
  setDecoration(decoration);

  const double inset = design::w(kIconInset);
  const double iconSide = qMax(0.0, diameter - 2 * inset);
  _icon = new LocalSvgView(params.assetPath, iconSide, iconSide, params.iconColor, this);
  _icon->move((side - _icon->width()) / 2, (side - _icon->height()) / 2);
}

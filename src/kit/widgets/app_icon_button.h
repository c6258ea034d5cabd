#pragma once

#include "core/constants/theme.h"
#include "kit/widgets/ink_button.h"

class LocalSvgView;

// A filled circle with a tinted SVG picture in it, the back button of the
// screens. Taps outside the circle do not count.
class AppIconButton final : public InkButton {
  Q_OBJECT
 public:
  struct Params {
    Callback onTap{};
    QString assetPath = QStringLiteral("assets/images/ic_back.svg");
    std::optional<double> size{};  // diameter, logical pixels; 42 w
    QColor backgroundColor = QColor::fromRgba(AppColors::kPrimaryButton);
    QColor iconColor = QColor::fromRgba(AppColors::kWhite);
  };

  explicit AppIconButton(Params params, QWidget* parent = nullptr);

  LocalSvgView* icon() const { return _icon; }
  // A new diameter, in logical pixels, with the picture inset as before.
  void setDiameter(double diameter);

  static constexpr double kIconInset = 14;  // sp

 private:
  LocalSvgView* _icon = nullptr;
};

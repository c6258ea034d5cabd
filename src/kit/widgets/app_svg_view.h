#pragma once

#include "kit/widgets/local_assets.h"

// An SVG asset drawn untinted, width w wide and height h high (design units).
class AppSvgView final : public LocalSvgView {
  Q_OBJECT
 public:
  AppSvgView(const QString& assetPath, double width, double height, QWidget* parent = nullptr);
};

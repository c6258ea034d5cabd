#pragma once

#include <QFont>
#include <QSizeF>
#include <optional>

#include "core/constants/theme.h"
#include "kit/widgets/ink_button.h"

class QHBoxLayout;
class QLabel;

// The newer button style: a box with an always drawn 2 r border, filled or not,
// and a centred label; with a leading widget the label fills the rest of the
// row, left-aligned. fontSize is in sp and radius in r (design units); width,
// height and padding are logical pixels.
class NewAppButton final : public InkButton {
  Q_OBJECT
 public:
  struct Params {
    QString label{};
    QColor color = QColor::fromRgba(AppColors::kPrimaryButton);
    std::optional<QColor> borderColor{};  // else color
    QColor textColor = QColor::fromRgba(AppColors::kWhite);
    double fontSize = 18;
    QFont::Weight fontWeight = QFont::Normal;
    std::optional<double> width{};
    std::optional<double> height{};
    double radius = 10;
    bool isFilled = true;
    Callback onTap{};
    // Owned by the button from here on; it brings its own padding.
    QWidget* leading = nullptr;
    QMarginsF padding{};
  };

  explicit NewAppButton(Params params, QWidget* parent = nullptr);

  void setParams(Params params);
  const Params& params() const { return _params; }
  QLabel* label() const { return _label; }

  static constexpr double kBorderWidth = 2;

 private:
  void _build();

  Params _params;
  // The window's factors when the params' pixel lengths were given.
  QSizeF _paramsFactors;
  QHBoxLayout* _row = nullptr;
  QLabel* _label = nullptr;
};

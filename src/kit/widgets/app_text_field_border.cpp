/*
 * Builds the setup of an outlined FloatingLabelField whose look is fixed here: callers choose
 * texts, font, line count and validator, while colours, widths and radius come from the constants
 * below and the theme. All of it happens before the base class is constructed.
 */
#include "kit/widgets/app_text_field_border.h"

#include "core/constants/theme.h"

namespace {
constexpr double kRadius = 5;
constexpr double kBorderWidth = 1;
constexpr double kFocusedBorderWidth = 1.5;
}  // namespace

AppTextFieldBorder::AppTextFieldBorder(AppTextFieldBorderParams params, QWidget* parent)
    : FloatingLabelField(_setupFrom(std::move(params)), parent) {}

FloatingLabelFieldSetup AppTextFieldBorder::_setupFrom(AppTextFieldBorderParams params) {
  FloatingLabelFieldSetup setup;
  setup.label = std::move(params.label);
  setup.hint = std::move(params.hint);
  setup.controller = params.controller;
  // Zero and negative counts become one line. Both limits get the same value, so lines = 4 asks
  // for four lines at least and at most.
  setup.minLines = qMax(1, params.lines);
  setup.maxLines = setup.minLines;
  setup.validator = std::move(params.validator);
  setup.fontSize = params.fontSize;
  setup.fontWeight = params.fontWeight;
  setup.outlined = true;
  setup.borderColor = QColor::fromRgba(AppColors::kFieldLabel);
  setup.focusedBorderColor = QColor::fromRgba(AppColors::kBlack);
  setup.borderWidth = kBorderWidth;
  setup.focusedBorderWidth = kFocusedBorderWidth;
  setup.radius = kRadius;
  setup.hoverTint = QColor::fromRgba(AppColors::kFieldHoverTint);
  return setup;
}

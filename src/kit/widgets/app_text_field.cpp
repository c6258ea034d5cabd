/*
 * Translates the short parameter list of a form field into the setup that FloatingLabelField is
 * built from; the class adds no behaviour of its own. The static _setupFrom runs in the base-class
 * initialiser, before the object exists, so it can use nothing but its parameters and the theme.
 */
#include "kit/widgets/app_text_field.h"

#include "core/constants/theme.h"

namespace {
// Radius of a coloured outline.
constexpr double kOutlineRadius = 4;
}  // namespace

AppTextField::AppTextField(AppTextFieldParams params, QWidget* parent)
    : FloatingLabelField(_setupFrom(std::move(params)), parent) {}

FloatingLabelFieldSetup AppTextField::_setupFrom(AppTextFieldParams params) {
  FloatingLabelFieldSetup setup;
  setup.label = std::move(params.label);
  setup.hint = std::move(params.hint);
  setup.controller = params.controller;
  // A fixed number of lines locks the field to it; none starts at one line and grows.
  setup.maxLines = params.maxLines;
  setup.minLines = params.maxLines.value_or(1);
  setup.fontSize = params.fontSize;
  setup.fontWeight = params.fontWeight;
  setup.obscure = params.obscure;
  setup.numeric = params.numeric;
  setup.enabled = params.enabled;
  setup.inputAction = params.inputAction;
  setup.validator = std::move(params.validator);
  setup.onChanged = std::move(params.onChanged);
  setup.onSubmitted = std::move(params.onSubmitted);
  setup.suffix = params.suffix;
  setup.contentPadding = params.contentPadding;
  setup.fillColor = params.fillColor;
  // The given colour serves both states, so focus does not change the colour of an outline.
  // Without one, the resting and focused colours differ and setup.outlined keeps its default.
  if (params.borderColor) {
    setup.outlined = true;
    setup.borderColor = *params.borderColor;
    setup.focusedBorderColor = *params.borderColor;
    setup.radius = kOutlineRadius;
  } else {
    setup.borderColor = QColor::fromRgba(AppColors::kFieldLabel);
    setup.focusedBorderColor = baseTheme().primarySwatch.primary;
  }
  return setup;
}

#pragma once

#include "kit/widgets/floating_label_field.h"

struct AppTextFieldBorderParams {
  QString label{};
  QString hint{};
  TextController* controller = nullptr;
  int lines = 1;
  FieldValidator validator{};
  double fontSize = 14;
  int fontWeight = 400;
};

// The outlined multi-line message field: grey outline while at rest, black
// and thicker while focused, tinted under the mouse.
class AppTextFieldBorder final : public FloatingLabelField {
  Q_OBJECT
 public:
  explicit AppTextFieldBorder(AppTextFieldBorderParams params, QWidget* parent = nullptr);

 private:
  static FloatingLabelFieldSetup _setupFrom(AppTextFieldBorderParams params);
};

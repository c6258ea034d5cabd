#pragma once

#include "kit/widgets/floating_label_field.h"

// Parameters of AppTextField, in the order the forms give them.
struct AppTextFieldParams {
  QString label{};
  TextController* controller = nullptr;
  // None lets the field grow with its text.
  std::optional<int> maxLines{};
  // None: a grey underline. A colour: an outline in that colour.
  std::optional<QColor> borderColor{};
  double fontSize = 14;
  int fontWeight = 400;
  QString hint{};
  bool obscure = false;
  FieldValidator validator{};
  std::function<void(const QString&)> onChanged{};
  // Shown at the end of the field, e.g. a password's eye button; the field takes it over.
  QAbstractButton* suffix = nullptr;
  std::optional<QMargins> contentPadding{};
  // False: disabled and read-only.
  bool enabled = true;
  std::optional<QColor> fillColor{};
  std::optional<TextInputAction> inputAction{};
  std::function<void(const QString&)> onSubmitted{};
  // Digits 0 to 9 only.
  bool numeric = false;
};

// The underlined text field of the sign-in, forgotten-password and
// contact-support forms. Grey label and hint, black text and cursor, dense,
// no length limit.
class AppTextField final : public FloatingLabelField {
  Q_OBJECT
 public:
  explicit AppTextField(AppTextFieldParams params, QWidget* parent = nullptr);

 private:
  static FloatingLabelFieldSetup _setupFrom(AppTextFieldParams params);
};

#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "kit/widgets/form_validation.h"

class FieldBox;
class FieldLabelLine;
class FieldMessageRoom;
class QComboBox;
class QLabel;
class TextController;

// Parameters of SelectionField, in the order the forms give them.
struct SelectionFieldParams {
  // When given, the selection is read from and written to its text.
  TextController* controller = nullptr;
  // Each option is shown as its own text and is its own value.
  QStringList options{};
  bool isRequired = false;
  bool isOptional = false;
  QString label{};
  std::function<void(const QString&)> onChanged{};
  FieldValidator validator{};
  // The selection at start when there is no controller; empty counts as none.
  std::optional<QString> initialValue{};
  std::function<void(const std::optional<QString>&)> onSaved{};
};

// A labelled drop-down form field. It validates only when its form does.
class SelectionField final : public FormFieldWidget {
  Q_OBJECT
 public:
  static inline const QString kRequiredMessage = QStringLiteral("Please select a valid option");
  static inline const QString kHint = QStringLiteral("Select");

  explicit SelectionField(SelectionFieldParams params, QWidget* parent = nullptr);

  // The controller's text (none when empty) with a controller, else the selection.
  std::optional<QString> value() const;
  bool isTouched() const { return _touched; }
  QString labelText() const;
  QComboBox* comboBox() const { return _combo; }
  FieldBox* box() const { return _box; }
  void save() override;

 protected:
  std::optional<QString> validationMessage() const override;
  void onErrorTextChanged() override;
  void applyResponsive(const Responsive& r) override;

 private:
  void _onActivated(int index);
  void _showValue();

  SelectionFieldParams _params;
  QPointer<TextController> _controller;
  bool _touched = false;
  std::optional<QString> _selected;
  FieldLabelLine* _label = nullptr;
  FieldBox* _box = nullptr;
  QComboBox* _combo = nullptr;
  QLabel* _error = nullptr;
  FieldMessageRoom* _messageRoom = nullptr;
};

#pragma once

#include <QPointer>
#include <optional>

#include "kit/widgets/form_validation.h"
#include "kit/widgets/text_input_formatter.h"

class FieldBox;
class FieldLabelLine;
class FieldMessageRoom;
class QLabel;
class QLineEdit;
class TextController;

// The kind of text a field expects; a hint for the input method.
enum class KeyboardType { text, number, phone, emailAddress };

// Parameters of NewAppTextField, in the order the forms give them.
struct NewAppTextFieldParams {
  QString label{};
  TextController* controller = nullptr;
  // Marks the label with a red " *" and validates from the start.
  bool isRequired = false;
  // Adds a length counter to the label and stops input there.
  std::optional<int> maxLength{};
  // Uses PhoneNumberFormatter when no formatters are given.
  bool isPhoneNumber = false;
  FieldValidator validator{};
  // Replaces the default formatters, even when empty.
  std::optional<TextInputFormatters> inputFormatters{};
  std::optional<KeyboardType> keyboardType{};
  // Adds an italic " (optional)" to the label.
  bool isOptional = false;
};

// The labelled, outlined one-line field of the newer forms. An optional field
// stays quiet until the user has typed into it or it started with text.
class NewAppTextField final : public FormFieldWidget {
  Q_OBJECT
 public:
  explicit NewAppTextField(NewAppTextFieldParams params, QWidget* parent = nullptr);

  QString text() const;
  TextController* controller() const;
  int currentLength() const { return _currentLength; }
  bool isTouched() const { return _touched; }
  // The label line as it reads, e.g. "Contact Number  (0/10) *".
  QString labelText() const;
  QLineEdit* lineEdit() const { return _lineEdit; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::optional<QString> validationMessage() const override;
  void onErrorTextChanged() override;
  void applyResponsive(const Responsive& r) override;

 private:
  void _onEdited();
  void _onCursorMoved();
  void _onControllerText(const QString& text);
  void _setEditorValue(const TextEditValue& value);
  void _refreshLabel();

  NewAppTextFieldParams _params;
  QPointer<TextController> _controller;
  TextInputFormatters _formatters;
  int _currentLength = 0;
  bool _touched = false;
  FieldLabelLine* _label = nullptr;
  FieldBox* _box = nullptr;
  QLineEdit* _lineEdit = nullptr;
  QLabel* _error = nullptr;
  FieldMessageRoom* _messageRoom = nullptr;
  TextEditValue _last;
  bool _settingText = false;
};

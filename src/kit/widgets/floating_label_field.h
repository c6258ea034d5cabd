#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <functional>
#include <optional>

#include "kit/widgets/form_validation.h"
#include "kit/widgets/text_input_formatter.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TextController;

// What pressing Enter in a field does.
enum class TextInputAction { next, done, newline };

// Everything a floating-label field is made of; the public fields translate
// their own parameters into this.
struct FloatingLabelFieldSetup {
  QString label{};
  QString hint{};
  TextController* controller = nullptr;
  // Lines shown: from minLines, growing with the text up to maxLines (none: no bound).
  int minLines = 1;
  std::optional<int> maxLines = 1;
  double fontSize = 14;
  int fontWeight = 400;
  bool obscure = false;
  bool numeric = false;
  bool enabled = true;
  // None: a new line in a multi-line field, done in a one-line field.
  std::optional<TextInputAction> inputAction{};
  FieldValidator validator{};
  std::function<void(const QString&)> onChanged{};
  std::function<void(const QString&)> onSubmitted{};
  QAbstractButton* suffix = nullptr;

  bool outlined = false;
  QColor borderColor{};
  QColor focusedBorderColor{};
  double borderWidth = 1;
  double focusedBorderWidth = 2;
  double radius = 0;
  std::optional<QColor> fillColor{};
  std::optional<QColor> hoverTint{};
  std::optional<QMargins> contentPadding{};
};

// A text field whose label rests inside the empty field and floats above it
// (or onto its outline) once the field has focus or text. The hint shows only
// while the label floats and the field is empty.
class FloatingLabelField : public FormFieldWidget {
  Q_OBJECT
 public:
  ~FloatingLabelField() override;

  QString text() const;
  TextController* controller() const;
  QString label() const { return _setup.label; }
  QString hint() const { return _setup.hint; }
  bool isLabelFloating() const;
  void setObscure(bool obscure);
  bool isObscure() const { return _setup.obscure; }
  bool isMultiLine() const { return _plainEdit != nullptr; }
  // The text editor inside: a QLineEdit, or a QPlainTextEdit when multi-line.
  QWidget* editor() const;
  // Lines the editor shows now.
  int visibleLines() const { return _visibleLines; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  FloatingLabelField(FloatingLabelFieldSetup setup, QWidget* parent);

  std::optional<QString> validationMessage() const override;
  void onErrorTextChanged() override;
  void applyResponsive(const Responsive& r) override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Geometry {
    QRectF container{};
    QRect editor{};
    QRect suffix{};
    QRect error{};
    int height = 0;
  };

  Geometry _geometry(int width) const;
  QMarginsF _padding() const;
  int _editorHeight() const;
  TextEditValue _editorValue() const;
  void _setEditorValue(const TextEditValue& value);
  void _onEditorEdited();
  void _onControllerText(const QString& text);
  void _onCursorMoved();
  void _submit();
  void _updateLines();
  void _relayout();
  void _refreshHint();
  QColor _borderColor() const;

  FloatingLabelFieldSetup _setup;
  QPointer<TextController> _controller;
  QLineEdit* _lineEdit = nullptr;
  QPlainTextEdit* _plainEdit = nullptr;
  QLabel* _error = nullptr;
  TextInputFormatters _formatters;
  TextEditValue _last;
  bool _settingText = false;
  bool _focusedBefore = false;
  int _visibleLines = 1;
  QFont _textFont;
  QFont _labelFont;
  QFont _floatingLabelFont;
};

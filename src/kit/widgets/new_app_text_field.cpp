/*
 * Builds a labelled one-line input whose text lives both in a line edit and in a TextController,
 * and keeps the two in step. A user's edit runs through the formatters, then updates the counter
 * and the controller, and ends with userEdited. A change made in the controller goes the other
 * way, past the formatters and without marking the field as touched. _last holds the editor's most
 * recent accepted text and cursor, which the formatters need as the state before an edit.
 */
#include "kit/widgets/new_app_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <limits>

#include "core/constants/theme.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/field_box.h"
#include "kit/widgets/field_label_line.h"
#include "kit/widgets/field_message_room.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/plain_focus_line_edit.h"
#include "kit/widgets/phone_number_formatter.h"

namespace {
constexpr double kFieldTextSize = 14;
constexpr double kFieldErrorSize = 12;
constexpr double kFieldRadius = 9;
constexpr double kFieldLabelGap = 8;
constexpr double kFieldErrorGap = 4;
const QMargins kContentPadding{12, 14, 12, 14};

// With no type given the field counts as plain text, which adds no hint.
Qt::InputMethodHints _hintsFor(std::optional<KeyboardType> type) {
  switch (type.value_or(KeyboardType::text)) {
    case KeyboardType::number: return Qt::ImhPreferNumbers;
    case KeyboardType::phone: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::emailAddress: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::text: break;
  }
  return Qt::ImhNone;
}
}  // namespace

NewAppTextField::NewAppTextField(NewAppTextFieldParams params, QWidget* parent)
    : FormFieldWidget(parent), _params(std::move(params)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A controller passed in stays the caller's, while one made here is a child of the field and
  // dies with it. Since _controller is a QPointer, it turns null if the caller's controller is
  // destroyed first.
  _controller = _params.controller != nullptr ? _params.controller : new TextController(this);
  // Given formatters win over isPhoneNumber, so an empty list turns phone formatting off;
  // maxLength is still added below in either case.
  if (_params.inputFormatters) {
    _formatters = *_params.inputFormatters;
  } else if (_params.isPhoneNumber) {
    _formatters << std::make_shared<PhoneNumberFormatter>();
  }
  // The limit applies after the other formatters, so a pasted "98765-43210" still fits ten characters.
  if (_params.maxLength) _formatters << std::make_shared<LengthLimitingFormatter>(*_params.maxLength);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _label = new FieldLabelLine({}, this);
  column->addWidget(_label);

  // White in every state, with the same light outline whatever happens.
  _box = new FieldBox(QColor::fromRgba(AppColors::kWhite), QColor::fromRgba(AppColors::kFieldOutline), this);
  auto* boxLayout = new QHBoxLayout(_box);
  _lineEdit = new PlainFocusLineEdit(_box);
  _lineEdit->setObjectName(QStringLiteral("field_editor"));
  _lineEdit->setFrame(false);
  _lineEdit->setTextMargins(0, 0, 0, 0);
  // QLineEdit cuts text at 32767 characters by default, before textEdited is emitted. Raising its
  // limit leaves the cutting to the formatters, which then see the whole of a paste.
  _lineEdit->setMaxLength(std::numeric_limits<int>::max());
  _lineEdit->setInputMethodHints(_hintsFor(_params.keyboardType));
  boxLayout->addWidget(_lineEdit);
  column->addWidget(_box);
  setFocusProxy(_lineEdit);
  // A click anywhere on the box or its label puts the keyboard in the field:
  // the box's padding is most of its height.
  _box->installEventFilter(this);
  _label->installEventFilter(this);

  _error = makeFieldErrorLabel(this);
  _messageRoom = new FieldMessageRoom(_error, this);
  column->addWidget(_messageRoom);

  connect(_lineEdit, &QLineEdit::textEdited, this, [this] { _onEdited(); });
  connect(_lineEdit, &QLineEdit::cursorPositionChanged, this, [this] { _onCursorMoved(); });
  connect(_controller, &TextController::textChanged, this, [this](const QString& text) { _onControllerText(text); });

  const QString initial = _controller->text();
  // The starting text goes in unformatted. The signals are already connected, but setText does not
  // emit textEdited, and the cursor signal is ignored while _settingText is set, so this does not
  // count as a user edit.
  _setEditorValue({initial, static_cast<int>(initial.size())});
  _currentLength = static_cast<int>(initial.size());
  _touched = !initial.isEmpty();
  _refreshLabel();
  refreshResponsive();
}

TextController* NewAppTextField::controller() const { return _controller; }

bool NewAppTextField::eventFilter(QObject* watched, QEvent* event) {
  // The press is not consumed: after moving the focus it goes on to the base class and to the
  // widget itself. A disabled editor is left alone.
  if ((watched == _box || watched == _label) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _lineEdit->isEnabled()) {
    _lineEdit->setFocus(Qt::MouseFocusReason);
  }
  return FormFieldWidget::eventFilter(watched, event);
}

QString NewAppTextField::text() const { return _lineEdit->text(); }

QString NewAppTextField::labelText() const { return _label->plainText(); }

// An empty optional means there is nothing to report. A required field is checked even before the
// first edit, an optional one once _touched is set.
std::optional<QString> NewAppTextField::validationMessage() const {
  if (!_params.isRequired && !_touched) return std::nullopt;
  if (!_params.validator) return std::nullopt;
  return _params.validator(text());
}

void NewAppTextField::onErrorTextChanged() {
  _messageRoom->setMessage(errorText());
}

void NewAppTextField::applyResponsive(const Responsive& r) {
  const double s = r.scale;
  _label->applyResponsive(r);
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  // The gap below the label is the label's own bottom margin rather than column spacing, so a
  // click there also counts as a click on the label.
  _label->setContentsMargins(0, 0, 0, qRound(kFieldLabelGap * s));
  _box->setRadius(kFieldRadius * s);
  // Each side is scaled and rounded by itself: at scale 1.25 the margins 12 and 14 become 15 and
  // 18.
  const QMargins padding(qRound(kContentPadding.left() * s), qRound(kContentPadding.top() * s),
                         qRound(kContentPadding.right() * s), qRound(kContentPadding.bottom() * s));
  _box->layout()->setContentsMargins(padding);
  _lineEdit->setFont(fieldFont(r.sp(kFieldTextSize)));
  setFieldTextColor(_lineEdit, QColor::fromRgba(AppColors::kBlack));
  QPalette palette = _lineEdit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  // A value that cannot be changed reads greyed, like its label.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(AppColors::kFieldLabel));
  _lineEdit->setPalette(palette);
  _error->setFont(fieldFont(r.sp(kFieldErrorSize)));
  // The left margin repeats the box's padding so that the message lines up with the typed text.
  _error->setContentsMargins(padding.left(), qRound(kFieldErrorGap * s), 0, 0);
  _messageRoom->refresh();
}

void NewAppTextField::_setEditorValue(const TextEditValue& value) {
  // setText moves the cursor and emits cursorPositionChanged while _last is still the old value;
  // the flag keeps _onCursorMoved out until both are set. _last is then read back from the editor,
  // which may have adjusted the cursor.
  _settingText = true;
  _lineEdit->setText(value.text);
  _lineEdit->setCursorPosition(value.cursor);
  _settingText = false;
  _last = {_lineEdit->text(), _lineEdit->cursorPosition()};
}

void NewAppTextField::_onEdited() {
  const TextEditValue before = _last;
  TextEditValue value{_lineEdit->text(), _lineEdit->cursorPosition()};
  if (!_formatters.isEmpty()) {
    // The formatters get the state before and after the edit. The editor is rewritten only when
    // they changed something, as a needless setText would clear its undo history.
    const TextEditValue formatted = applyFormatters(_formatters, before, value);
    if (formatted != value) _setEditorValue(formatted);
    value = {_lineEdit->text(), _lineEdit->cursorPosition()};
  }
  const bool changed = value.text != before.text;
  _last = value;
  // An edit the formatters turned back, such as a character beyond the limit, leaves the text as
  // it was: no touch, no controller update and no userEdited.
  if (!changed) return;
  _currentLength = static_cast<int>(value.text.size());
  _touched = true;
  _refreshLabel();
  // If the controller reports this text back, _onControllerText finds it equal to the editor's and
  // stops, so the two do not call each other in a loop.
  if (_controller) _controller->setText(value.text);
  emit userEdited();
}

void NewAppTextField::_onCursorMoved() {
  if (_settingText) return;
  // A text that differs from _last belongs to an edit _onEdited has yet to handle. Its cursor must
  // not be stored, or the formatters would get the old text with the new cursor.
  if (_lineEdit->text() == _last.text) _last.cursor = _lineEdit->cursorPosition();
}

void NewAppTextField::_onControllerText(const QString& text) {
  if (text == _lineEdit->text()) return;
  _setEditorValue({text, static_cast<int>(text.size())});
  // The counter follows the text whoever changed it; only the user touches the field.
  _currentLength = static_cast<int>(text.size());
  _refreshLabel();
}

void NewAppTextField::_refreshLabel() {
  FieldLabelLine::Parts parts;
  parts.label = _params.label;
  if (_params.maxLength) {
    // With three characters and a limit of ten this gives "  (3/10)".
    parts.counter = QStringLiteral("  (%1/%2)").arg(_currentLength).arg(*_params.maxLength);
  }
  parts.required = _params.isRequired;
  parts.optional = _params.isOptional;
  _label->setParts(parts);
}

/*
 * Builds a form field from a label, a boxed drop-down and an error line, and keeps the choice
 * either in a text controller or in the field itself. value() is the single place that decides
 * between the two, and display, saving and validation all read through it. A user's pick goes
 * through _onActivated, which stores it, refreshes the drop-down and then notifies. Text set on
 * the controller from outside comes back through _showValue.
 */
#include "kit/widgets/selection_field.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/text_controller.h"
#include "kit/widgets/field_box.h"
#include "kit/widgets/field_label_line.h"
#include "kit/widgets/field_message_room.h"
#include "kit/widgets/field_style.h"

namespace {
constexpr double kTextSize = 14;
constexpr double kSelectionErrorSize = 10;
constexpr double kSelectionRadius = 9;
constexpr double kLabelGap = 8;
constexpr double kSelectionErrorGap = 4;
constexpr double kBoxHeight = 48;
constexpr double kHorizontalPadding = 12;
constexpr double kArrowSize = 10;

// The drop-down drawn flat inside its box: the choice (or the grey hint) and a chevron.
class SelectionCombo final : public QComboBox {
 public:
  explicit SelectionCombo(QWidget* parent) : QComboBox(parent) {}
  // Set by applyResponsive to the scaled padding; the arrow's size is derived from it as well.
  double padding = kHorizontalPadding;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool empty = currentIndex() < 0;
    // The ratio recovers the scale: a padding of 18 against the base 12 is 1.5, which makes the
    // arrow 15.
    const double arrow = kArrowSize * padding / kHorizontalPadding;
    // At base size the right side gives up 12 + 10 + 6 = 28 pixels, for the padding, the arrow and
    // a gap before it, so long text is elided short of the chevron.
    const QRectF textRect = QRectF(rect()).adjusted(padding, 0, -(padding + arrow + padding / 2), 0);
    painter.setPen(empty ? QColor::fromRgba(AppColors::kFieldLabel) : QColor::fromRgba(AppColors::kBlack));
    const QString shown = empty ? placeholderText() : currentText();
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(shown, Qt::ElideRight, qRound(textRect.width())));
    const QPointF c(width() - padding - arrow / 2, height() / 2.0);
    QPainterPath chevron;
    chevron.moveTo(c.x() - arrow / 2, c.y() - arrow / 4);
    chevron.lineTo(c.x(), c.y() + arrow / 4);
    chevron.lineTo(c.x() + arrow / 2, c.y() - arrow / 4);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kFieldLabelStrong), qMax(1.0, arrow / 6), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
  }
};
}  // namespace

SelectionField::SelectionField(SelectionFieldParams params, QWidget* parent)
    : FormFieldWidget(parent), _params(std::move(params)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _controller = _params.controller;
  if (_controller) {
    // A value present at the start counts as touched, so an optional field's validator checks it
    // without any user action. With a controller, initialValue is not looked at.
    _touched = !_controller->text().isEmpty();
  } else if (_params.initialValue && !_params.initialValue->isEmpty()) {
    _selected = _params.initialValue;
    _touched = true;
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _label = new FieldLabelLine({_params.label, std::nullopt, _params.isRequired, _params.isOptional}, this);
  column->addWidget(_label);

  _box = new FieldBox(QColor::fromRgba(AppColors::kWhite), QColor::fromRgba(AppColors::kFieldOutline), this);
  auto* boxLayout = new QHBoxLayout(_box);
  // One pixel on each side keeps the drop-down from covering the box's outline.
  boxLayout->setContentsMargins(1, 1, 1, 1);
  _combo = new SelectionCombo(_box);
  _combo->setObjectName(QStringLiteral("selection_combo"));
  _combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _combo->addItems(_params.options);
  _combo->setPlaceholderText(kHint);
  QPalette palette = _combo->palette();
  palette.setColor(QPalette::Base, QColor::fromRgba(AppColors::kWhite));
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  palette.setColor(QPalette::Button, QColor::fromRgba(AppColors::kWhite));
  palette.setColor(QPalette::Text, QColor::fromRgba(AppColors::kBlack));
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kBlack));
  palette.setColor(QPalette::Highlight, QColor::fromRgba(AppColors::kFieldOutline));
  palette.setColor(QPalette::HighlightedText, QColor::fromRgba(AppColors::kBlack));
  _combo->setPalette(palette);
  _combo->view()->setPalette(palette);
  boxLayout->addWidget(_combo);
  column->addWidget(_box);
  // Focus given to the field goes on to the drop-down, which handles the keyboard.
  setFocusProxy(_combo);

  _error = makeFieldErrorLabel(this);
  _messageRoom = new FieldMessageRoom(_error, this);
  column->addWidget(_messageRoom);

  _showValue();
  // activated fires for a user's choice and not for setCurrentIndex, so _showValue can update the
  // drop-down without being taken for an edit. Picking the current option again does count as one.
  connect(_combo, &QComboBox::activated, this, [this](int index) { _onActivated(index); });
  if (_controller) connect(_controller, &TextController::textChanged, this, [this] { _showValue(); });
  // Comes last because applyResponsive uses the label, box, drop-down, error label and message
  // room.
  refreshResponsive();
}

std::optional<QString> SelectionField::value() const {
  // The controller is a guarded pointer: if it is destroyed, the field falls back to _selected,
  // which holds the user's last pick.
  if (_controller) {
    const QString text = _controller->text();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  }
  return _selected;
}

QString SelectionField::labelText() const { return _label->plainText(); }

void SelectionField::save() {
  if (_params.onSaved) _params.onSaved(value());
}

void SelectionField::_showValue() {
  const std::optional<QString> current = value();
  // Text that matches no option exactly gives index -1, so the hint is shown although value()
  // still returns that text.
  _combo->setCurrentIndex(current ? _combo->findText(*current, Qt::MatchExactly) : -1);
}

void SelectionField::_onActivated(int index) {
  if (index < 0) return;
  const QString chosen = _combo->itemText(index);
  _touched = true;
  // Stored before the notifications below, so a handler that asks for value() or isTouched()
  // already sees the new choice.
  _selected = chosen;
  if (_controller) _controller->setText(chosen);
  _showValue();
  emit userEdited();
  if (_params.onChanged) _params.onChanged(chosen);
}

std::optional<QString> SelectionField::validationMessage() const {
  const std::optional<QString> current = value();
  if (_params.isRequired) {
    // For a required field a custom validator replaces the built-in check completely and must
    // itself reject a missing choice.
    if (_params.validator) return _params.validator(current);
    if (!current || current->isEmpty()) return kRequiredMessage;
    return std::nullopt;
  }
  // An optional field is validated only once touched: left alone from an empty start it passes,
  // even if the validator would refuse an empty value.
  if (_touched && _params.validator) return _params.validator(current);
  return std::nullopt;
}

void SelectionField::onErrorTextChanged() {
  _messageRoom->setMessage(errorText());
  _box->setBorderColor(QColor::fromRgba(errorText() ? AppColors::kFieldError : AppColors::kFieldOutline));
}

void SelectionField::applyResponsive(const Responsive& r) {
  const double s = r.scale;
  _label->applyResponsive(r);
  _label->setContentsMargins(0, 0, 0, qRound(kLabelGap * s));
  _box->setRadius(kSelectionRadius * s);
  _box->setFixedHeight(qRound(kBoxHeight * s));
  // The cast holds because the constructor creates _combo as a SelectionCombo. At a scale of 1.5
  // its padding becomes 18 and the box around it 72 high.
  auto* combo = static_cast<SelectionCombo*>(_combo);
  combo->padding = kHorizontalPadding * s;
  combo->setFont(fieldFont(r.sp(kTextSize), 400, kFieldFontFamily));
  _error->setFont(fieldFont(r.sp(kSelectionErrorSize)));
  // Under the choice's text, where a text field's message starts too: a row of both reads as one.
  _error->setContentsMargins(qRound(kHorizontalPadding * s), qRound(kSelectionErrorGap * s), 0, 0);
  // Refreshed after the error label's font and margins have their new sizes.
  _messageRoom->refresh();
  // padding is a plain member, so changing it does not cause a repaint by itself.
  combo->update();
}

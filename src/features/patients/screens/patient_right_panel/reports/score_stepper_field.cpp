/*
 * Turns typed text, stepper taps and the starting value into a score within range and passes it to
 * the owner's callback as plain decimal text. Parsing goes through wholeNumber and the range
 * through clampScore, so typing and stepping agree on what a text is worth. The line edit's text
 * is the one store of the score: a step reads it back through currentValue, changes it by one and
 * writes it again in _setValue. Typing goes through _onTyped, which leaves the text alone where it
 * can.
 */
#include "features/patients/screens/patient_right_panel/reports/score_stepper_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/patients/screens/patient_right_panel/reports/report_form_parts.h"
#include "kit/widgets/field_style.h"

namespace {
// Gives nullopt for text that is no number, such as an empty line, so callers can tell it from a
// real 0.
std::optional<int> wholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok) {
    // All digits but too long for a number: far above the top anyway.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Twenty nines overflow qlonglong and fail to parse, yet still count as 5000 instead of being
    // taken for no number.
    if (digits.match(text).hasMatch()) return ScoreStepperField::kMaxScore;
    return std::nullopt;
  }
  // Clamping to one step outside the range makes the cast to int fit while an excess stays
  // visible: 7000 becomes 5001, which clampScore then brings to 5000.
  return static_cast<int>(std::clamp<qlonglong>(value, ScoreStepperField::kMinScore - 1, ScoreStepperField::kMaxScore + 1));
}

int clampScore(int value) { return std::clamp(value, ScoreStepperField::kMinScore, ScoreStepperField::kMaxScore); }
}  // namespace

// The starting text is normalised before it is shown: empty or unreadable text gives 0 and 9000
// gives 5000. None of this calls onChanged.
ScoreStepperField::ScoreStepperField(const QString& initialValue, std::function<void(const QString&)> onChanged,
                                     QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("score_stepper_field"));
  _controller = ReportFormParts::lineEdit(QStringLiteral("0"), this);
  _controller->setObjectName(QStringLiteral("score_input"));
  // The pattern also accepts an empty line, so the user can clear the score before typing a new
  // one. A minus sign is refused.
  _controller->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _controller));
  _controller->setInputMethodHints(Qt::ImhDigitsOnly);
  // An untouched score shows 0 while its entry keeps the empty text.
  _controller->setText(QString::number(clampScore(wholeNumber(initialValue).value_or(0))));
  // Keeps the digits clear of the step buttons, which lie inside the line edit at its right edge.
  _controller->setTextMargins(0, 0, qRound(design::w(24)), 0);

  auto* steppers = new QWidget(_controller);
  auto* column = new QVBoxLayout(steppers);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto stepper = [&](const QString& name, Qt::ArrowType arrow) {
    auto* button = new QToolButton(steppers);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // A click on a stepper leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    const int side = qMax(10, qRound(design::w(16)));
    button->setFixedSize(side, side);
    setFieldTextColor(button, QColor::fromRgba(AppColors::kReportStepper));
    column->addWidget(button);
    return button;
  };
  _up = stepper(QStringLiteral("score_up"), Qt::UpArrow);
  _down = stepper(QStringLiteral("score_down"), Qt::DownArrow);
  auto* inner = new QHBoxLayout(_controller);
  inner->setContentsMargins(0, 0, qRound(design::w(6)), 0);
  inner->addStretch(1);
  inner->addWidget(steppers, 0, Qt::AlignVCenter);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_controller);
  connect(_up, &QToolButton::clicked, this, &ScoreStepperField::increment);
  connect(_down, &QToolButton::clicked, this, &ScoreStepperField::decrement);
  // textEdited fires for user edits but not for setText, so the rewrites in _setValue and _onTyped
  // do not come back in here.
  connect(_controller, &QLineEdit::textEdited, this, &ScoreStepperField::_onTyped);
}

// An empty line counts as 0, so a step up from it gives 1.
int ScoreStepperField::currentValue() const { return clampScore(wholeNumber(_controller->text()).value_or(0)); }

// Reports even when the clamp leaves the score where it was: stepping up at 5000 sends 5000 again.
void ScoreStepperField::_setValue(int value) {
  const int clamped = clampScore(value);
  _controller->setText(QString::number(clamped));
  _controller->setCursorPosition(static_cast<int>(_controller->text().size()));
  if (_onChanged) _onChanged(QString::number(clamped));
}

// An empty line returns before the callback, so clearing the field reports nothing. For 007 the
// callback gets 7; for 7000 it gets 5000 and the line is rewritten to match.
void ScoreStepperField::_onTyped(const QString& text) {
  const std::optional<int> number = wholeNumber(text);
  if (!number) return;
  const int clamped = clampScore(*number);
  if (_onChanged) _onChanged(QString::number(clamped));
  // 007 stays as typed; only a number the clamp changed is rewritten.
  if (clamped != text.toLongLong()) {
    _controller->setText(QString::number(clamped));
    _controller->setCursorPosition(static_cast<int>(_controller->text().size()));
  }
}

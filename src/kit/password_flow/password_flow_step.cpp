/*
 * Builds the widgets for one step of the password flow and keeps them in line with the flow's
 * state. The step is read once, in the constructor, so another step needs another widget. Sizes go
 * through _onScale(), which applies a sizing function at once and keeps it for applyScale(). What
 * follows the flow, such as the note, the eye icons, the resend link and the wait, is set by
 * refresh(), which has to be called after construction and after each change of the flow. Buttons
 * and fields call the flow's methods and do not change the step themselves.
 */
#include "kit/password_flow/password_flow_step.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/otp_code_field.h"
#include "kit/widgets/screen_scale.h"
#include "kit/widgets/text_link_button.h"
#include "kit/widgets/wait_tooltip.h"

// The flow sends the code when its text reaches kCodeLength, so the field must have exactly that
// many cells. With fewer the code would never be sent, with more it would go too early.
static_assert(OtpCodeField::kLength == PasswordFlow::kCodeLength);

namespace {

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

// Sets the alpha to one half whatever alpha value had before; it does not multiply the two.
QColor _halfOpacity(QRgb value) {
  QColor color = _rgb(value);
  color.setAlphaF(0.5);
  return color;
}

// The note over a step: dark text in a lightly tinted box with a thin border
// and rounded corners.
class _Note final : public QLabel {
 public:
  _Note(const QColor& border, QWidget* parent) : QLabel(parent), _border(border) {
    setWordWrap(true);
    // The message can come from the backend, and QLabel would otherwise render text that looks
    // like markup as rich text.
    setTextFormat(Qt::PlainText);
    setFieldTextColor(this, _rgb(AppColors::kPrimaryButton));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // Two painters may not be active on one widget, so this block ends the first before QLabel
      // paints the text over the box.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const double radius = design::r(8);
      QPainterPath box;
      // A one-pixel pen is centred on its path, so half a pixel of inset keeps the border whole:
      // in a width of 100 the path runs from 0.5 to 99.5 and the line fills the first and the last
      // pixel.
      box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
      painter.fillPath(box, _rgb(AppColors::kInfoNoteFill));
      painter.setPen(QPen(_border, 1));
      painter.drawPath(box);
    }
    QLabel::paintEvent(event);
  }

 private:
  QColor _border;
};

// Holds the code step's grey left button. While the wait button shows (it
// lets the pointer through), entering or clicking here asks for the tooltip.
class _WaitArea final : public QWidget {
 public:
  std::function<bool()> waiting;
  std::function<void()> onAttention;

  explicit _WaitArea(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    // Both functions are assigned after construction, so an unset one counts as nothing to do.
    if (waiting && waiting() && onAttention) onAttention();
  }
  void mousePressEvent(QMouseEvent* event) override {
    QWidget::mousePressEvent(event);
    if (waiting && waiting() && onAttention) onAttention();
  }
};

QString _waitTooltipText(int seconds) {
  return QStringLiteral("Please wait %1 seconds before requesting another OTP And Closing this window.").arg(seconds);
}

}  // namespace

PasswordFlowStep::PasswordFlowStep(PasswordFlow& flow, const PasswordFlowLook& look, QWidget* parent)
    : QWidget(parent), _flow(flow), _look(look), _step(flow.step()) {
  _form = new FormValidation(this);
  // Replaces the check of the step shown before. The flow can outlive this widget, so the form is
  // held through a QPointer, and with the form gone the check fails and submits are refused.
  _flow.setFormCheck([form = QPointer<FormValidation>(_form)] { return form && form->validate(); });
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  switch (_step) {
    case PasswordFlow::Step::email:
      setObjectName(_look.names.emailStep);
      _buildEmailStep();
      break;
    case PasswordFlow::Step::otp:
      setObjectName(_look.names.otpStep);
      _buildOtpStep();
      break;
    case PasswordFlow::Step::reset:
      setObjectName(_look.names.resetStep);
      _buildResetStep();
      break;
    // Nothing is built for a hidden flow; the column stays empty.
    case PasswordFlow::Step::hidden:
      break;
  }
}

void PasswordFlowStep::applyScale() {
  // Runs in the order of registration, the same order as at construction, so a later function can
  // rely on what an earlier one has set.
  for (const auto& apply : _scalers) apply();
}

// The stored functions hold bare pointers, so a widget or layout they size must live as long as
// the step. They run again on each change of scale and must compute from design sizes, not from
// their own last result.
void PasswordFlowStep::_onScale(std::function<void()> apply) {
  apply();
  _scalers.push_back(std::move(apply));
}

// ---- Building blocks ----

void PasswordFlowStep::_addGap(double designHeight) {
  // A look can leave out a gap by giving it zero; no widget is made then.
  if (designHeight <= 0) return;
  auto* gap = new QWidget;
  // Presses on a gap pass through to the widget below it.
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  _onScale([gap, designHeight] { gap->setFixedHeight(qRound(design::h(designHeight))); });
  _column->addWidget(gap);
}

void PasswordFlowStep::_addTitle(const QString& text) {
  auto* title = new QLabel(text, this);
  title->setObjectName(_look.names.title);
  setFieldTextColor(title, _rgb(AppColors::kPrimaryButton));
  _onScale([title, size = _look.titleSize] { title->setFont(fieldFont(design::sp(size), 700)); });
  _column->addWidget(title);
}

void PasswordFlowStep::_addNote() {
  // Left without text here; refresh() fills it and hides it while the flow has no message.
  auto* note = new _Note(_look.noteBorder, this);
  note->setObjectName(_look.names.note);
  _onScale([note, size = _look.noteTextSize] {
    note->setFont(fieldFont(design::sp(size)));
    const int h = qRound(design::w(14));
    const int v = qRound(design::h(10));
    note->setContentsMargins(h, v, h, v);
  });
  _column->addWidget(note);
  _note = note;
}

// Adds one validated field to the column. With labelsAboveFields the label is a line of its own
// with a gap of 6 under it, and the field's built-in label stays empty, so the text does not
// appear twice. last picks the done or next input action, and onSubmitted must be set, since it is
// called without a check.
AppTextField* PasswordFlowStep::_addField(
    const QString& label, TextController* controller, const QString& hint, bool obscure,
    std::function<std::optional<QString>(const std::optional<QString>&)> validator, QToolButton* eye, bool last,
    std::function<void()> onSubmitted) {
  if (_look.labelsAboveFields) {
    auto* line = new QLabel(label);
    setFieldTextColor(line, _rgb(AppColors::kFieldLabelStrong));
    _onScale([line] { line->setFont(fieldFont(design::sp(14), 600)); });
    _column->addWidget(line);
    _addGap(6);
  }
  auto* field = new AppTextField({.label = _look.labelsAboveFields ? QString() : label,
                                  .controller = controller,
                                  .maxLines = 1,
                                  .hint = hint,
                                  .obscure = obscure,
                                  .validator = std::move(validator),
                                  .suffix = eye,
                                  .inputAction = last ? TextInputAction::done : TextInputAction::next,
                                  .onSubmitted = [onSubmitted = std::move(onSubmitted)](const QString&) {
                                    onSubmitted();
                                  }},
                                 this);
  // The flow's form check goes through this form, so a field that is not added here would be
  // submitted unvalidated.
  _form->add(field);
  _column->addWidget(field);
  return field;
}

QToolButton* PasswordFlowStep::_eyeButton(const QString& objectName, std::function<void()> toggle) {
  // Made without a parent, as it is passed on to the field as its suffix. It has no icon until
  // refresh() picks one.
  auto* eye = new QToolButton;
  eye->setObjectName(objectName);
  eye->setAutoRaise(true);
  // Reached with Tab after its field; a click leaves the keyboard in the field.
  eye->setFocusPolicy(Qt::TabFocus);
  eye->setCursor(Qt::PointingHandCursor);
  connect(eye, &QToolButton::clicked, this, std::move(toggle));
  _onScale([eye, size = _look.eyeSize] {
    const int side = qRound(design::w(size));
    eye->setIconSize(QSize(side, side));
  });
  return eye;
}

// Two buttons of equal width side by side.
void PasswordFlowStep::_addButtons(QWidget* left, AppButton* right) {
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(left, 1);
  row->addWidget(right, 1);
  if (_look.buttons == PasswordFlowLook::Buttons::grey) {
    _onScale([row] { row->setSpacing(qRound(design::w(20))); });
  } else {
    // Gives null when left is another kind of widget; the loop below skips it.
    auto* outlined = qobject_cast<AppButton*>(left);
    _onScale([row, outlined, right] {
      row->setSpacing(qRound(design::w(16)));
      for (AppButton* button : {outlined, right}) {
        if (button == nullptr) continue;
        // Read from the button on each run, not kept from construction, so the text, colours and
        // action that refresh() has set since survive a change of scale.
        AppButton::Params params = button->params();
        params.fontSize = design::sp(16);
        params.padding = QMarginsF(design::w(12), design::h(6), design::w(12), design::h(6));
        button->setParams(params);
        // The design height is 50, with a floor of 36 pixels: if design::h(50) comes to 25, the
        // button still gets 36.
        button->setFixedHeight(qMax(36, qRound(design::h(50))));
      }
    });
  }
  _column->addWidget(pair);
}

// A left button of the outlined row; without an action it is drawn disabled.
AppButton* PasswordFlowStep::_outlinedLeft(const QString& text, std::function<void()> onTap) {
  const QColor dark = _rgb(AppColors::kPrimaryButton);
  auto* button = new AppButton({.text = text,
                                .onTap = std::move(onTap),
                                .color = _rgb(AppColors::kWhite),
                                .borderColor = dark,
                                .textColor = dark,
                                .isFilled = false,
                                .showBorder = true});
  button->setEnabled(static_cast<bool>(button->params().onTap));
  return button;
}

// ---- Steps ----

void PasswordFlowStep::_buildEmailStep() {
  _addTitle(_look.emailTitle);
  _addGap(8);
  auto* subtitle = new QLabel(QStringLiteral("Enter your email address to receive an OTP for password reset"), this);
  subtitle->setObjectName(_look.names.subtitle);
  subtitle->setWordWrap(true);
  setFieldTextColor(subtitle, _look.subtitleColor);
  _onScale([subtitle, size = _look.subtitleSize] { subtitle->setFont(fieldFont(design::sp(size))); });
  _column->addWidget(subtitle);
  _addGap(24);

  // The only field of its step, so it counts as the last one, and submitting it does the same as
  // the Send OTP button.
  AppTextField* email =
      _addField(QStringLiteral("Email"), _flow.emailController(), QStringLiteral("Enter Email Address"), false,
                &Validation::validateEmail, nullptr, true, [this] { _flow.submitEmail(); });
  email->setObjectName(_look.names.email);
  _addGap(_look.gaps.emailToNote);
  _addNote();
  _addGap(_look.gaps.noteToEmailButtons);

  if (_look.buttons == PasswordFlowLook::Buttons::grey) {
    auto* send = new AppButton({.text = QStringLiteral("Send OTP"), .onTap = [this] { _flow.submitEmail(); }});
    send->setObjectName(_look.names.sendCode);
    auto* leave = new NewAppButton({.label = _look.leaveLabel,
                                    .textColor = _rgb(AppColors::kPrimaryButton),
                                    .fontWeight = QFont::Bold,
                                    .isFilled = false,
                                    .onTap = [this] { _flow.finish(); }});
    leave->setObjectName(_look.names.leave);
    _addButtons(leave, send);
    _onScale([send, leave] {
      // The outlined button matches its filled neighbour's box and label.
      const Responsive r = screenResponsive(send);
      NewAppButton::Params params = leave->params();
      params.fontSize = r.sp(18) / DesignScale::scaleText();
      // The neighbour's height less two margins of 5 at the current scale. With a size hint of 50
      // and a scale of 1 this gives 40; with 70 and 1.5 each margin is 7.5, rounded to 8, which
      // gives 54.
      params.height = send->sizeHint().height() - 2 * qRound(5 * r.scale);
      params.radius = 10 * r.scale / DesignScale::scaleRadius();
      leave->setParams(params);
    });
  } else {
    AppButton* leave = _outlinedLeft(_look.leaveLabel, [this] { _flow.finish(); });
    leave->setObjectName(_look.names.leave);
    auto* send = new AppButton({.text = QStringLiteral("Send OTP"), .onTap = [this] { _flow.submitEmail(); }});
    send->setObjectName(_look.names.sendCode);
    _addButtons(leave, send);
  }
}

void PasswordFlowStep::_buildOtpStep() {
  _addTitle(QStringLiteral("Enter OTP"));
  _addGap(_look.gaps.titleToNote);
  _addNote();
  _addGap(_look.gaps.noteToCode);

  _codeEntry = new OtpCodeField(_flow.otpController(), this);
  _codeEntry->setObjectName(_look.names.codeEntry);
  // The flow clears the refusal mark on each change and sends the code itself once the last cell
  // is filled, so nothing is submitted from here.
  connect(_codeEntry, &OtpCodeField::changed, this, [this](const QString& text) { _flow.codeChanged(text); });
  _column->addWidget(_codeEntry, 0, Qt::AlignHCenter);
  _addGap(10);
  // The text is fixed; refresh() shows it only while the flow reports a refused code.
  _codeError = new QLabel(QStringLiteral("Invalid OTP. Please try again."), this);
  _codeError->setObjectName(_look.names.codeError);
  _codeError->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(_codeError, _rgb(AppColors::kFieldError));
  _column->addWidget(_codeError);
  _addGap(10);
  // Starts with neither text nor action; refresh() sets both from the resend countdown.
  _resend = new TextLinkButton({}, this);
  _resend->setObjectName(_look.names.resend);
  _column->addWidget(_resend, 0, Qt::AlignHCenter);
  _addGap(24);
  _onScale([this] {
    _codeEntry->setMetrics({.cellSize = design::w(_look.codeCellSize),
                            .gap = design::w(_look.codeCellGap),
                            .fontPixelSize = design::sp(_look.codeTextSize),
                            .radius = design::r(8)});
    _codeError->setFont(fieldFont(design::sp(_look.codeErrorSize)));
    _resend->setTextStyle(design::sp(_look.resendSize), 500);
  });

  if (_look.buttons == PasswordFlowLook::Buttons::grey) {
    QWidget* waitArea = _buildWaitArea();
    // Made without an action: _refreshGreyCodeButtons() gives it one when the code is complete and
    // takes it away when it no longer is.
    _verify = new AppButton({.text = QStringLiteral("Verify OTP")});
    _verify->setObjectName(_look.names.verify);
    _addButtons(waitArea, _verify);
    _onScale([this] {
      // The tooltip is made on first use, so it may be missing here; _showWaitTooltip() sets the
      // same size when it makes it.
      if (_waitTooltip) _waitTooltip->setPixelSize(design::sp(14));
    });
  } else {
    // Its text and action follow the wait (refresh).
    _codeBack = _outlinedLeft(QStringLiteral("Back"), {});
    _codeBack->setObjectName(_look.names.codeBack);
    // Unlike the grey button, this one can be pressed with an incomplete code; submitCode() then
    // shows its message and marks the entry.
    _verify = new AppButton({.text = QStringLiteral("Verify OTP"), .onTap = [this] { _flow.submitCode(); }});
    _verify->setObjectName(_look.names.verify);
    _addButtons(_codeBack, _verify);
  }

  if (_look.focusCodeEntry) {
    _focusCodeEntrySoon();
    // A resend empties the entry, so the keyboard returns to it for the new code.
    connect(&_flow, &PasswordFlow::codeResent, this, &PasswordFlowStep::_focusCodeEntrySoon);
  }
}

QWidget* PasswordFlowStep::_buildWaitArea() {
  auto* area = new _WaitArea;
  area->setObjectName(_look.names.waitArea);
  auto* stack = new QStackedLayout(area);
  // One button is visible at a time, in the same place, so the row does not move when the wait
  // ends.
  stack->setStackingMode(QStackedLayout::StackOne);
  _wait = new AppButton(
      {.text = QString(), .color = _halfOpacity(AppColors::kMutedButton), .textColor = _halfOpacity(AppColors::kBlack)},
      area);
  _wait->setObjectName(_look.names.wait);
  // The area under it answers the pointer.
  _wait->setAttribute(Qt::WA_TransparentForMouseEvents);
  _codeBack = new AppButton({.text = QStringLiteral("Back"),
                             .onTap = [this] { _flow.backToEmail(); },
                             .color = _rgb(AppColors::kMutedButton),
                             .textColor = _rgb(AppColors::kBlack)},
                            area);
  _codeBack->setObjectName(_look.names.codeBack);
  stack->addWidget(_wait);
  stack->addWidget(_codeBack);
  // Asked at each enter or press, so the answer follows the running countdown without being
  // updated.
  area->waiting = [this] { return _flow.otpCooldown() > 0; };
  area->onAttention = [this] { _showWaitTooltip(); };
  _waitArea = area;
  return area;
}

void PasswordFlowStep::_showWaitTooltip() {
  // Made on first use, once the area sits in its window, so it is not clipped by the card.
  if (!_waitTooltip) {
    _waitTooltip = new WaitTooltip(_waitArea);
    _waitTooltip->setObjectName(_look.names.waitTooltip);
    _waitTooltip->setPixelSize(design::sp(14));
  }
  // Set at each showing, since the seconds have moved on since the last one.
  _waitTooltip->setMessage(_waitTooltipText(_flow.otpCooldown()));
  _waitTooltip->ensureVisible();
}

void PasswordFlowStep::_focusCodeEntrySoon() {
  // After the step is laid out, and only while it is on show.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && _codeEntry != nullptr) _codeEntry->editor()->setFocus(Qt::OtherFocusReason);
  });
}

void PasswordFlowStep::_buildResetStep() {
  _addTitle(QStringLiteral("Create New Password"));
  _addGap(_look.gaps.titleToNote);
  _addNote();
  _addGap(_look.gaps.noteToPasswords);

  // The button has to exist before its field, which takes it as its suffix.
  _newEye = _eyeButton(_look.names.newEye, [this] { _flow.toggleObscureNew(); });
  _newPassword = _addField(QStringLiteral("New Password"), _flow.newPasswordController(),
                           QStringLiteral("Enter new password"), _flow.obscureNew(), &Validation::validateNewPassword,
                           _newEye, false, [this] {
                             // The second field is made further down; this runs only on a later
                             // submit, and the test covers the time before.
                             if (_confirmPassword != nullptr) _confirmPassword->editor()->setFocus(Qt::TabFocusReason);
                           });
  _newPassword->setObjectName(_look.names.newPassword);
  _addGap(14);

  _confirmEye = _eyeButton(_look.names.confirmEye, [this] { _flow.toggleObscureConfirm(); });
  _confirmPassword = _addField(
      QStringLiteral("Confirm Password"), _flow.confirmPasswordController(), QStringLiteral("Confirm new password"),
      _flow.obscureConfirm(),
      [controller = QPointer<TextController>(_flow.newPasswordController())](const std::optional<QString>& text) {
        // Reads the first password when validating, not when building, so a later edit of it is
        // noticed. With the controller gone, the text is compared with an empty string.
        return Validation::validateConfirmPassword(text, controller ? controller->text() : QString());
      },
      _confirmEye, true, [this] { _flow.submitPassword(); });
  _confirmPassword->setObjectName(_look.names.confirmPassword);
  _addGap(_look.gaps.passwordsToButtons);

  AppButton* back = nullptr;
  if (_look.buttons == PasswordFlowLook::Buttons::grey) {
    // Returns to the code step with the entered code still in place, as the flow keeps it until a
    // resend or finish().
    back = new AppButton({.text = QStringLiteral("Back"),
                          .onTap = [this] { _flow.backToCode(); },
                          .color = _rgb(AppColors::kMutedButton),
                          .textColor = _rgb(AppColors::kBlack)});
  } else {
    back = _outlinedLeft(QStringLiteral("Back"), [this] { _flow.backToCode(); });
  }
  back->setObjectName(_look.names.resetBack);
  auto* submit = new AppButton({.text = QStringLiteral("Reset Password"), .onTap = [this] { _flow.submitPassword(); }});
  submit->setObjectName(_look.names.resetSubmit);
  _addButtons(back, submit);
}

// ---- Refresh ----

void PasswordFlowStep::refresh() {
  // A step has only its own widgets and the pointers of the others are null, hence the tests in
  // this method.
  if (_note != nullptr) {
    _note->setText(_flow.message());
    // A hidden label takes no room in the column, so an empty message leaves no empty box.
    _note->setVisible(!_flow.message().isEmpty());
  }
  const auto showObscure = [](AppTextField* field, QToolButton* eye, bool obscure) {
    if (field != nullptr) field->setObscure(obscure);
    if (eye != nullptr) {
      // The icon shows what a click will do: the open eye while the text is obscured, the crossed
      // one while it can be read.
      eye->setIcon(QIcon(assetResourcePath(obscure ? QStringLiteral("assets/images/ic_eye.svg")
                                                   : QStringLiteral("assets/images/ic_eye_off.svg"))));
    }
  };
  showObscure(_newPassword, _newEye, _flow.obscureNew());
  showObscure(_confirmPassword, _confirmEye, _flow.obscureConfirm());

  if (_codeEntry != nullptr) _codeEntry->setHasError(_flow.hasOtpError());
  if (_codeError != nullptr) _codeError->setVisible(_flow.hasOtpError());
  if (_resend != nullptr) {
    if (_flow.resendCooldown() > 0) {
      _resend->setSpans({{QStringLiteral("Resend OTP in %1s").arg(_flow.resendCooldown()), _look.resendWaitingColor}});
      // With no action a tap does nothing during the wait. At 42 seconds left the link reads
      // "Resend OTP in 42s", and at 0 it becomes a working link.
      _resend->setOnTap({});
    } else {
      _resend->setSpans({{QStringLiteral("Resend OTP"), _rgb(AppColors::kPrimaryButton), true}});
      _resend->setOnTap([this] { _flow.resendCode(); });
    }
  }
  // The helpers below use the code step's buttons without testing them, and only that step makes
  // them.
  if (_step != PasswordFlow::Step::otp) return;
  if (_look.buttons == PasswordFlowLook::Buttons::grey) {
    _refreshGreyCodeButtons();
  } else {
    _refreshOutlinedCodeButton();
  }
}

void PasswordFlowStep::_refreshGreyCodeButtons() {
  const int seconds = _flow.otpCooldown();
  // The cast relies on _buildWaitArea() having given the area a QStackedLayout.
  auto* stack = static_cast<QStackedLayout*>(_waitArea->layout());
  if (seconds > 0) {
    AppButton::Params params = _wait->params();
    const QString text = QStringLiteral("Wait %1s").arg(seconds);
    // A refresh can come without a new second, for instance on a typed character, so the button is
    // set again only when its text differs.
    if (params.text != text) {
      params.text = text;
      _wait->setParams(params);
    }
    stack->setCurrentWidget(_wait);
    // Set on the area because the wait button lets the pointer through and its own cursor would
    // not be used.
    _waitArea->setCursor(Qt::ForbiddenCursor);
  } else {
    stack->setCurrentWidget(_codeBack);
    _waitArea->unsetCursor();
    if (_waitTooltip) _waitTooltip->dismiss();
  }
  // Keeps the seconds in an open tooltip counting down along with the button.
  if (_waitTooltip) _waitTooltip->setMessage(_waitTooltipText(seconds));

  const bool ready = _flow.codeComplete();
  // The button is set again only when completeness changes. The parameters start afresh with just
  // the text, so the faded colours go when the last character is typed, and the action goes when
  // one is deleted.
  if (_verifyShownReady != ready) {
    AppButton::Params params{.text = QStringLiteral("Verify OTP")};
    if (ready) {
      params.onTap = [this] { _flow.submitCode(); };
    } else {
      params.color = _halfOpacity(AppColors::kMutedButton);
      params.textColor = _halfOpacity(AppColors::kBlack);
    }
    _verify->setParams(params);
    _verifyShownReady = ready;
  }
}

void PasswordFlowStep::_refreshOutlinedCodeButton() {
  const bool waiting = _flow.otpCooldown() > 0;
  // Starts from the button's own parameters, so the font size and padding set for the current
  // scale are kept.
  AppButton::Params params = _codeBack->params();
  const QString text = waiting ? QStringLiteral("Wait %1s").arg(_flow.otpCooldown()) : QStringLiteral("Back");
  // An action should be present exactly when there is no wait. A button fresh from _buildOtpStep()
  // reads "Back" but has no action: with no wait running, false != false does not hold, so the
  // method goes on and installs the action. From then on true != false returns early.
  if (params.text == text && static_cast<bool>(params.onTap) != waiting) return;
  params.text = text;
  const QColor ink = waiting ? _rgb(AppColors::kMutedButton) : _rgb(AppColors::kPrimaryButton);
  params.textColor = ink;
  params.borderColor = ink;
  if (waiting) {
    params.onTap = {};
  } else {
    params.onTap = [this] { _flow.backToEmail(); };
  }
  _codeBack->setParams(params);
  // _outlinedLeft() disabled the button for lack of an action, and setting an action here is
  // followed by enabling it explicitly.
  _codeBack->setEnabled(!waiting);
}

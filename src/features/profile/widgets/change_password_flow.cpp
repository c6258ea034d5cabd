/*
 * Runs the password change on the settings page by wiring a PasswordFlow to the doctor controller
 * and drawing its current step. The flow holds the step, the fields and the messages; this widget
 * holds just the view of one step. Each change the flow reports goes to _redraw, which replaces
 * the step's widget when the step differs and otherwise refreshes it. Window resizes take a
 * separate, delayed path that rescales the step on show.
 */
#include "features/profile/widgets/change_password_flow.h"

#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "kit/password_flow/password_flow_step.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"

namespace {

// The colour's own alpha is overwritten, so the argument alone sets the opacity: 0.25 gives the
// note's border a quarter of full strength.
QColor _dark(double alpha = 1.0) {
  QColor color = QColor::fromRgba(AppColors::kPrimaryButton);
  color.setAlphaF(alpha);
  return color;
}

// The steps as the settings page shows them.
PasswordFlowLook _settingsLook() {
  // These two names recur on the e-mail, code and reset steps, so a button is best looked up under
  // currentStepWidget(), not across the whole page.
  const QString left = QStringLiteral("pw_left_button");
  const QString right = QStringLiteral("pw_right_button");
  return {.names = {.emailStep = QStringLiteral("pw-email"),
                    .otpStep = QStringLiteral("pw-otp"),
                    .resetStep = QStringLiteral("pw-reset"),
                    .title = QStringLiteral("pw_title"),
                    .subtitle = QStringLiteral("pw_subtitle"),
                    .note = QStringLiteral("pw_status_banner"),
                    .email = QStringLiteral("pw_email"),
                    .sendCode = right,
                    .leave = left,
                    .codeEntry = QStringLiteral("pw_otp_field"),
                    .codeError = QStringLiteral("pw_otp_error"),
                    .resend = QStringLiteral("pw_resend"),
                    .codeBack = left,
                    .verify = right,
                    .wait = {},
                    .waitArea = {},
                    .waitTooltip = {},
                    .newPassword = QStringLiteral("pw_new_password"),
                    .newEye = QStringLiteral("pw_new_eye"),
                    .confirmPassword = QStringLiteral("pw_confirm_password"),
                    .confirmEye = QStringLiteral("pw_confirm_eye"),
                    .resetBack = left,
                    .resetSubmit = right},
          .emailTitle = QStringLiteral("Change Password"),
          .leaveLabel = QStringLiteral("Cancel"),
          .buttons = PasswordFlowLook::Buttons::outlined,
          .labelsAboveFields = true,
          .focusCodeEntry = true,
          .titleSize = 24,
          .subtitleColor = QColor::fromRgba(AppColors::kMutedText),
          .subtitleSize = 15,
          .noteBorder = _dark(0.25),
          .noteTextSize = 14,
          .codeCellSize = 46,
          .codeCellGap = 12,
          .codeTextSize = 20,
          .codeErrorSize = 13,
          .resendSize = 15,
          .resendWaitingColor = QColor::fromRgba(AppColors::kMutedButton),
          .eyeSize = 22,
          .gaps = {.emailToNote = 16,
                   .noteToEmailButtons = 24,
                   .titleToNote = 12,
                   .noteToCode = 20,
                   .noteToPasswords = 18,
                   .passwordsToButtons = 24}};
}

}  // namespace

ChangePasswordFlow::ChangePasswordFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("change_password_flow"));
  // The flow is a child of this widget and goes with it. The requests look the controller up at
  // each call and capture nothing.
  _flow = new PasswordFlow(
      {.requestCode = [](QString email) { return doctorController().forgotPassword(std::move(email)); },
       .verifyCode = [](QString email,
                        QString code) { return doctorController().verifyOtp(std::move(email), std::move(code)); },
       .resetPassword =
           [](QString email, QString code, QString password, QString confirmation) {
             return doctorController().resetPassword(std::move(email), std::move(code), std::move(password),
                                                     std::move(confirmation));
           }},
      {}, this);
  connect(_flow, &PasswordFlow::changed, this, &ChangePasswordFlow::_redraw);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  // The stretch stays last: _redraw inserts each step at index 0, above it, which keeps the step
  // at the top.
  _column->addStretch(1);
}

QWidget* ChangePasswordFlow::currentStepWidget() const { return _stepWidget; }

void ChangePasswordFlow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilding buttons inside a resize can delete children Qt is still walking (a show in
  // progress): the new scale is applied once the event is over, and only when it changed.
  if (_scalePending || DesignScale::windowSize() == _scaledFor) return;
  // Several resizes in one turn of the loop queue a single callback, which reads the window size
  // at the time it runs.
  _scalePending = true;
  QTimer::singleShot(0, this, [this] {
    _scalePending = false;
    // Recorded before scaling, so a resize caused by the new scale itself finds the same window
    // size and queues nothing.
    _scaledFor = DesignScale::windowSize();
    applyScale();
  });
}

void ChangePasswordFlow::applyScale() {
  if (_stepWidget) _stepWidget->applyScale();
}

void ChangePasswordFlow::start() {
  const auto& record = doctorController().doctor().data;
  // Filled before the flow starts, so the first step already has the address; without a doctor
  // record the field is emptied.
  _flow->emailController()->setText(record ? record->emailId : QString());
  _flow->start();
}

void ChangePasswordFlow::_redraw() {
  // Also true when a step is due but its widget is gone, which the QPointer shows as null.
  if (_builtStep != _flow->step() || (_flow->step() != Step::hidden && !_stepWidget)) {
    const Step previous = _builtStep;
    if (_stepWidget) {
      _stepWidget->hide();
      // Deletion waits for the event loop because the change can come from a button inside this
      // very step.
      _stepWidget->deleteLater();
    }
    // The QPointer would keep pointing at the old step until its delayed deletion, so it is
    // cleared by hand.
    _stepWidget = nullptr;
    _builtStep = _flow->step();
    if (_builtStep != Step::hidden) {
      static const PasswordFlowLook look = _settingsLook();
      auto* content = new PasswordFlowStep(*_flow, look);
      _column->insertWidget(0, content);
      // At once, not at the next turn of the loop: a step never shows half-built.
      if (isVisible()) content->show();
      _stepWidget = content;
    }
    // Sent once _stepWidget is set, so a listener can already ask for the new step; a rebuild of
    // the same step sends nothing.
    if (previous != _builtStep) emit stepChanged(_builtStep);
  }
  if (_stepWidget) _stepWidget->refresh();
}

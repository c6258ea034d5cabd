#pragma once

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "kit/password_flow/password_flow.h"

class PasswordFlowStep;
class QVBoxLayout;

// The signed-in doctor's password change on the settings page, in place of
// the profile card while it runs: the e-mail address, the e-mailed six-digit
// code, then the new password. The step, the fields and both countdowns live
// as long as the settings page does.
class ChangePasswordFlow final : public QWidget {
  Q_OBJECT
 public:
  using Step = PasswordFlow::Step;

  explicit ChangePasswordFlow(QWidget* parent = nullptr);

  Step step() const { return _flow->step(); }
  QString message() const { return _flow->message(); }
  bool hasOtpError() const { return _flow->hasOtpError(); }
  int otpCooldown() const { return _flow->otpCooldown(); }
  int resendCooldown() const { return _flow->resendCooldown(); }
  // The step on show; its object name is the step's key ("pw-email", "pw-otp", "pw-reset").
  QWidget* currentStepWidget() const;

  // "Change password": the e-mail step, with the signed-in doctor's address.
  void start();
  // Ends the flow; the e-mail address stays until the next start fills it again.
  void cancel() { _flow->finish(); }

  void applyScale();

 signals:
  void stepChanged(PasswordFlow::Step step);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Builds the step's content afresh when the step changed, then shows what changes within a step.
  void _redraw();

  PasswordFlow* _flow = nullptr;
  QVBoxLayout* _column = nullptr;
  QPointer<PasswordFlowStep> _stepWidget;
  Step _builtStep = Step::hidden;
  QSizeF _scaledFor;
  bool _scalePending = false;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

class AppButton;
class AppTextField;
class FormValidation;
class OtpCodeField;
class QLabel;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TextController;
class TextLinkButton;

// The signed-in doctor's password change on the settings page, in place of
// the profile card while it runs: the e-mail address, the e-mailed six-digit
// code, then the new password. The step, the fields and both countdowns live
// as long as the settings page does.
class ChangePasswordFlow final : public QWidget {
  Q_OBJECT
 public:
  enum class Step { hidden, email, otp, reset };

  static constexpr int kCountdownSeconds = 60;
  // The countdowns' tick and the pause after an accepted reset; tests shorten them.
  static inline int kCountdownTickMs = 1000;
  static inline int kResetDoneDelayMs = 2000;

  explicit ChangePasswordFlow(QWidget* parent = nullptr);
  ~ChangePasswordFlow() override;

  Step step() const { return _pwStep; }
  QString message() const { return _pwMessage; }
  bool hasOtpError() const { return _pwOtpError; }
  int otpCooldown() const { return _pwOtpCooldown; }
  int resendCooldown() const { return _pwResendCooldown; }
  // The step on show; its object name is the step's key ("pw-email", "pw-otp", "pw-reset").
  QWidget* currentStepWidget() const { return _stepWidget; }

  // "Change password": the e-mail step, with the signed-in doctor's address.
  void start();
  // Ends the flow; the e-mail address stays until the next start fills it again.
  void cancel();

  void applyScale();

 signals:
  void stepChanged(ChangePasswordFlow::Step step);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Parts {
    QPointer<QLabel> banner;
    QPointer<OtpCodeField> otpField;
    QPointer<QLabel> otpError;
    QPointer<TextLinkButton> resend;
    QPointer<AppButton> otpLeft;
    QPointer<AppTextField> newPassword;
    QPointer<QToolButton> newEye;
    QPointer<AppTextField> confirmPassword;
    QPointer<QToolButton> confirmEye;
  };

  QWidget* _buildPwEmailStep();
  QWidget* _buildPwOtpStep();
  QWidget* _buildPwResetStep();
  QLabel* _pwTitle(const QString& text);
  QLabel* _pwSubtitle(const QString& text);
  QLabel* _pwFieldLabel(const QString& text);
  QLabel* _pwStatusBanner();
  QWidget* _pwButtonsRow(const QString& leftLabel, std::function<void()> leftAction, std::function<void()> rightAction,
                         const QString& rightLabel, AppButton** left = nullptr);
  QToolButton* _eyeButton(const QString& objectName, bool* obscure);
  QWidget* _gap(double designHeight);
  void _onScale(std::function<void()> apply);

  QCoro::Task<void> _pwHandleEmailSubmit();
  QCoro::Task<void> _pwResendOtp();
  QCoro::Task<void> _pwHandleOtpSubmit();
  QCoro::Task<void> _pwHandlePasswordReset();
  void _pwOnOtpChanged(const QString& text);
  void _pwStartOtpCooldown();
  void _pwStartResendCooldown();
  void _startCountdown(int& seconds, QPointer<QTimer>& timer);
  void _cancelTimers();
  void _pwFocusOtpField();
  QString _email() const;

  // Builds the step's content afresh when the step changed, then shows what changes within a step.
  void _redraw();
  void _refresh();

  Step _pwStep = Step::hidden;
  QPointer<FormValidation> _pwFormKey;
  TextController* _pwEmailController = nullptr;
  TextController* _pwOtpController = nullptr;
  TextController* _pwNewController = nullptr;
  TextController* _pwConfirmController = nullptr;
  bool _pwObscureNew = true;
  bool _pwObscureConfirm = true;
  QString _pwMessage;
  bool _pwOtpError = false;
  int _pwOtpCooldown = 0;
  int _pwResendCooldown = 0;
  QPointer<QTimer> _pwOtpCooldownTimer;
  QPointer<QTimer> _pwResendCooldownTimer;

  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _stepWidget;
  Step _builtStep = Step::hidden;
  Parts _parts;
  std::vector<std::function<void()>> _scalers;
  QSizeF _scaledFor;
  bool _scalePending = false;
};

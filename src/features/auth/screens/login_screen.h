#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AppButton;
class AppTextField;
class DoctorController;
class FormValidation;
class LoginFrame;
class OtpCodeField;
class QLabel;
class QStackedLayout;
class QTimer;
class QToolButton;
class QVariantAnimation;
class TextController;
class TextLinkButton;
class WaitTooltip;

// The form the sign-in card shows.
enum class LoginState { login, forgotPasswordEmail, forgotPasswordOtp, forgotPasswordReset };

namespace login_screen {

// The sign-in card: the maker's logo and name over one of four forms, the
// sign-in form or a step of the forgotten-password flow. Everything the forms
// share lives here, so leaving for another screen and coming back keeps every
// field's text and the form on show.
class RightSection final : public QWidget {
  Q_OBJECT
 public:
  explicit RightSection(QWidget* parent = nullptr);
  ~RightSection() override;

  LoginState loginState() const { return _loginState; }
  QString infoMessage() const { return _infoMessage; }
  int otpCooldownSeconds() const { return _otpCooldownSeconds; }
  int resendCooldownSeconds() const { return _resendCooldownSeconds; }
  bool hasOtpError() const { return _hasOtpError; }
  // The form on show; its object name is the form's key.
  QWidget* currentForm() const { return _currentForm; }

  // The sign-in, run by "Login" and by Enter in the password field.
  QCoro::Task<void> login();

  // Refreshes every design-unit size for the current window.
  void applyScale();

 signals:
  void loginStateChanged(LoginState state);

 private:
  // What the current form shows that changes without a new form.
  struct Parts {
    QPointer<QLabel> infoNote;
    QPointer<QLabel> signInProblem;
    QPointer<AppTextField> passwordField;
    QPointer<QToolButton> passwordEye;
    QPointer<AppTextField> newPasswordField;
    QPointer<QToolButton> newPasswordEye;
    QPointer<AppTextField> confirmPasswordField;
    QPointer<QToolButton> confirmPasswordEye;
    QPointer<OtpCodeField> otpField;
    QPointer<QLabel> otpErrorLine;
    QPointer<TextLinkButton> resendLink;
    QPointer<QWidget> waitArea;
    QPointer<AppButton> waitButton;
    QPointer<AppButton> otpBackButton;
    QPointer<AppButton> verifyButton;
    std::optional<bool> verifyShownReady;
    QPointer<WaitTooltip> waitTooltip;
  };

  void _showForgotPasswordFlow();
  QWidget* _buildCurrentStateContent();
  QWidget* _buildLoginForm();
  QWidget* _buildForgotPasswordEmailForm();
  QWidget* _buildForgotPasswordOtpForm();
  QWidget* _buildOtpInputFields();
  QWidget* _buildForgotPasswordResetForm();

  QCoro::Task<void> _handleEmailSubmit();
  void _startOtpCooldown();
  void _startResendCooldown();
  QCoro::Task<void> _resendOtp();
  void _onOtpChanged(const QString& text);
  QCoro::Task<void> _handleOtpSubmit();
  void _setOtpError();
  void _clearOtp();
  QCoro::Task<void> _handlePasswordReset();
  void _backToLogin();
  QString _getOtpValue() const;
  bool _canVerifyOtp() const;

  // One countdown: 60 seconds, one tick a second, stops itself at 0.
  void _startCountdown(int& seconds, QPointer<QTimer>& timer);
  void _cancelCountdownTimers();
  QString _trimmedEmail() const;
  void _openContactSupport();
  void _showWaitTooltip();

  // Rebuilds the form when the state changed, then updates what it shows.
  void _redraw();
  void _switchForm();
  void _finishFade();
  void _refreshParts();
  // Runs now and again whenever the window's size changes, while the current form lives.
  void _onScale(std::function<void()> apply);
  QWidget* _gap(double designHeight);
  QLabel* _title(const QString& text, QWidget* parent);
  QToolButton* _eyeButton(const QString& objectName, bool* obscure);
  QWidget* _buttonPair(QWidget* left, QWidget* right);

  DoctorController& _doctorController;
  QPointer<FormValidation> _formKey;
  TextController* _emailController = nullptr;
  TextController* _passwordController = nullptr;
  TextController* _otpController = nullptr;
  TextController* _newPasswordController = nullptr;
  TextController* _confirmPasswordController = nullptr;
  bool _obscurePassword = true;
  bool _obscureNewPassword = true;
  bool _obscureConfirmPassword = true;
  LoginState _loginState = LoginState::login;
  QString _infoMessage;
  int _otpCooldownSeconds = 0;
  QPointer<QTimer> _otpCooldownTimer;
  bool _hasOtpError = false;
  int _resendCooldownSeconds = 0;
  QPointer<QTimer> _resendCooldownTimer;

  QStackedLayout* _switcher = nullptr;
  QPointer<QWidget> _currentForm;
  QPointer<QWidget> _fadingForm;
  QPointer<QVariantAnimation> _fade;
  std::optional<LoginState> _builtState;
  Parts _parts;
  std::vector<std::function<void()>> _headerScalers;
  std::vector<std::function<void()>> _formScalers;
  bool _buildingHeader = false;
};

}  // namespace login_screen

// The screen of a doctor who is not signed in: the card over the background
// picture, the terms and privacy links below it and the version in the corner.
class LoginScreen final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCountdownSeconds = 60;
  // The countdowns' tick and the pause before an accepted reset returns to
  // the sign-in form; tests shorten them.
  static inline int kCountdownTickMs = 1000;
  static inline int kBackToLoginDelayMs = 2000;
  static constexpr int kFormFadeMs = 150;

  explicit LoginScreen(QWidget* parent = nullptr);

  login_screen::RightSection* rightSection() const { return _card; }

 private:
  LoginFrame* _frame = nullptr;
  login_screen::RightSection* _card = nullptr;
};

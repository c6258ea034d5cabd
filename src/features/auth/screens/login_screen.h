#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/utils/one_submission.h"

class AppTextField;
class DoctorController;
class FormValidation;
class LoginFrame;
class PasswordFlow;
class PasswordFlowStep;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;
class TextController;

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

  LoginState loginState() const;
  QString infoMessage() const;
  int otpCooldownSeconds() const;
  int resendCooldownSeconds() const;
  bool hasOtpError() const;
  // The form on show; its object name is the form's key.
  QWidget* currentForm() const { return _currentForm; }

  // The sign-in, run by "Login" and by Enter in the password field; once at
  // a time.
  QCoro::Task<void> login();

  // Refreshes every design-unit size for the current window.
  void applyScale();

 signals:
  void loginStateChanged(LoginState state);

 private:
  // What the current form shows that changes without a new form.
  struct Parts {
    QPointer<QLabel> signInProblem;
    QPointer<AppTextField> passwordField;
    QPointer<QToolButton> passwordEye;
    QPointer<PasswordFlowStep> flowStep;
  };

  QWidget* _buildCurrentStateContent();
  QWidget* _buildLoginForm();
  void _openContactSupport();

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

  DoctorController& _doctorController;
  QPointer<FormValidation> _formKey;
  TextController* _emailController = nullptr;
  TextController* _passwordController = nullptr;
  bool _obscurePassword = true;
  PasswordFlow* _flow = nullptr;
  OneSubmission _signIn;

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
  static constexpr int kFormFadeMs = 150;

  explicit LoginScreen(QWidget* parent = nullptr);

  login_screen::RightSection* rightSection() const { return _card; }

 private:
  LoginFrame* _frame = nullptr;
  login_screen::RightSection* _card = nullptr;
};

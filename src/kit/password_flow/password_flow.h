#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/utils/one_submission.h"

class QTimer;
class TextController;

// A password set anew with a code the backend e-mails: the e-mail address,
// the six-character code, then the new password. The sign-in card runs it for
// a forgotten password and the settings page for a password change. This is
// its state: the step, the fields' text, the note's message, the refused
// code and the two countdowns (one before the code step may be left, one
// before another code may be asked for). A screen shows the steps
// (PasswordFlowStep) and decides what stands in their place while the flow is
// hidden.
class PasswordFlow final : public QObject {
  Q_OBJECT
 public:
  enum class Step { hidden, email, otp, reset };

  // The backend's answer object, or nothing when the request failed (the
  // failure has then been shown already).
  using Answer = std::optional<nlohmann::json>;
  struct Backend {
    std::function<QCoro::Task<Answer>(QString email)> requestCode;
    std::function<QCoro::Task<Answer>(QString email, QString code)> verifyCode;
    std::function<QCoro::Task<Answer>(QString email, QString code, QString password, QString confirmation)>
        resetPassword;
  };
  struct Options {
    // The e-mail field's text, when the screen shares it with a form of its
    // own; otherwise the flow keeps one.
    TextController* email = nullptr;
    // An accepted reset also puts the backend's message in the note.
    bool noteShowsResetAnswer = false;
  };

  static constexpr int kCodeLength = 6;
  static constexpr int kCountdownSeconds = 60;
  // The countdowns' tick, and the pause between an accepted reset and the
  // end of the flow; tests shorten them.
  static inline int kCountdownTickMs = 1000;
  static inline int kDoneDelayMs = 2000;

  PasswordFlow(Backend backend, Options options, QObject* parent = nullptr);
  ~PasswordFlow() override;

  Step step() const { return _step; }
  QString message() const { return _message; }
  bool hasOtpError() const { return _otpError; }
  int otpCooldown() const { return _otpCooldown; }
  int resendCooldown() const { return _resendCooldown; }
  bool obscureNew() const { return _obscureNew; }
  bool obscureConfirm() const { return _obscureConfirm; }
  bool codeComplete() const;

  TextController* emailController() const { return _email; }
  TextController* otpController() const { return _otp; }
  TextController* newPasswordController() const { return _newPassword; }
  TextController* confirmPasswordController() const { return _confirmPassword; }

  // The step on show validates its fields through this on every submit
  // (each field then shows its own message); true when they all pass.
  void setFormCheck(std::function<bool()> check) { _formCheck = std::move(check); }

  // The e-mail step, with an empty note; the address stays as it is.
  void start();
  // Back to hidden: both countdowns stopped, the note, the code and both new
  // passwords emptied. The address stays.
  void finish();
  void backToEmail();
  void backToCode();
  void toggleObscureNew();
  void toggleObscureConfirm();
  // The code entry changed: the refusal mark goes; a whole code is sent.
  void codeChanged(const QString& text);

  // One request of the flow at a time: another asked for while one runs is dropped.
  QCoro::Task<void> submitEmail();
  QCoro::Task<void> resendCode();
  QCoro::Task<void> submitCode();
  QCoro::Task<void> submitPassword();

 signals:
  // Anything above changed; a screen rebuilds its step when the step did.
  void changed();
  // Another code was sent and the entry emptied.
  void codeResent();

 private:
  void _startCountdown(int& seconds, QPointer<QTimer>& timer);
  void _cancelCountdowns();
  bool _formPasses() const;
  QString _trimmedEmail() const;

  Backend _backend;
  Options _options;
  TextController* _email = nullptr;
  TextController* _otp = nullptr;
  TextController* _newPassword = nullptr;
  TextController* _confirmPassword = nullptr;
  std::function<bool()> _formCheck;
  OneSubmission _request;

  Step _step = Step::hidden;
  QString _message;
  bool _otpError = false;
  // A refusal of the code may still be on screen when the code step is left.
  bool _codeRefusalShown = false;
  bool _obscureNew = true;
  bool _obscureConfirm = true;
  int _otpCooldown = 0;
  int _resendCooldown = 0;
  QPointer<QTimer> _otpCooldownTimer;
  QPointer<QTimer> _resendCooldownTimer;
};

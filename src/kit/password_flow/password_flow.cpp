/*
 * Runs a password reset from e-mail address to code to new password and holds the state a screen
 * reads. Each request is a coroutine that claims _request, awaits the backend, makes sure the flow
 * still exists and only then changes members and emits changed(). codeChanged() sends a full code
 * by itself, and an accepted reset ends in finish() after a short pause. The two countdowns are
 * timers owned by the flow that count its cooldown members down to zero.
 */
#include "kit/password_flow/password_flow.h"

#include <QTimer>
#include <utility>

#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"

using nlohmann::json;

namespace {

// The answer's "message", or fallback when it has none.
QString _messageOr(const json& answer, const QString& fallback) {
  // Anything but an object with a string under "message" gives the fallback, so get<std::string>()
  // cannot throw a type error.
  if (answer.is_object()) {
    const auto it = answer.find("message");
    if (it != answer.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return fallback;
}

}  // namespace

PasswordFlow::PasswordFlow(Backend backend, Options options, QObject* parent)
    : QObject(parent), _backend(std::move(backend)), _options(options) {
  // A controller passed in is not given a new parent here; one made here is deleted with the flow.
  _email = _options.email != nullptr ? _options.email : new TextController(this);
  _otp = new TextController(this);
  _newPassword = new TextController(this);
  _confirmPassword = new TextController(this);
}

PasswordFlow::~PasswordFlow() { _cancelCountdowns(); }

bool PasswordFlow::codeComplete() const { return _otp->text().size() == kCodeLength; }

QString PasswordFlow::_trimmedEmail() const { return _email->text().trimmed(); }

// With no check set the form does not pass, so nothing is sent unvalidated.
bool PasswordFlow::_formPasses() const { return _formCheck && _formCheck(); }

// ---- Moves between the steps ----

void PasswordFlow::start() {
  _step = Step::email;
  _message.clear();
  emit changed();
}

void PasswordFlow::finish() {
  _cancelCountdowns();
  _step = Step::hidden;
  _message.clear();
  _otpCooldown = 0;
  _resendCooldown = 0;
  _otpError = false;
  // Sent before the fields are emptied, so a screen can already leave its step; the second signal
  // below reports the emptied fields.
  emit changed();
  _otp->clear();
  _newPassword->clear();
  _confirmPassword->clear();
  emit changed();
}

void PasswordFlow::backToEmail() {
  // The countdowns run on and the typed code stays.
  _step = Step::email;
  _message.clear();
  emit changed();
}

void PasswordFlow::backToCode() {
  _step = Step::otp;
  _message.clear();
  emit changed();
}

void PasswordFlow::toggleObscureNew() {
  _obscureNew = !_obscureNew;
  emit changed();
}

void PasswordFlow::toggleObscureConfirm() {
  _obscureConfirm = !_obscureConfirm;
  emit changed();
}

// ---- Requests ----

QCoro::Task<void> PasswordFlow::submitEmail() {
  // The local lives in the coroutine until its body ends, across the co_await, and so covers the
  // whole request.
  const auto running = _request.begin();
  if (!running) co_return;
  if (!_formPasses()) {
    showError(QStringLiteral("Please enter a valid email address"));
    co_return;
  }
  QPointer<PasswordFlow> self(this);
  const Answer answer = co_await _backend.requestCode(_trimmedEmail());
  // The flow may be destroyed during the wait, so self is tested before any member is touched.
  if (!self || !answer) co_return;
  _startCountdown(_otpCooldown, _otpCooldownTimer);
  _startCountdown(_resendCooldown, _resendCooldownTimer);
  _step = Step::otp;
  _message = _messageOr(*answer, QStringLiteral("If your email is registered, you will receive an OTP shortly."));
  emit changed();
}

QCoro::Task<void> PasswordFlow::resendCode() {
  const auto running = _request.begin();
  if (!running) co_return;
  QPointer<PasswordFlow> self(this);
  const Answer answer = co_await _backend.requestCode(_trimmedEmail());
  if (!self || !answer) co_return;
  // The wait before the code step may be left keeps its own count.
  _startCountdown(_resendCooldown, _resendCooldownTimer);
  showSuccess(QStringLiteral("OTP sent successfully"));
  _otp->clear();
  _otpError = false;
  emit changed();
  emit codeResent();
}

void PasswordFlow::codeChanged(const QString& text) {
  _otpError = false;
  emit changed();
  // One verification per completion: only the change that fills the last cell sends it.
  if (text.size() == kCodeLength) submitCode();
}

QCoro::Task<void> PasswordFlow::submitCode() {
  const auto running = _request.begin();
  if (!running) co_return;
  // Taken before the wait, so the code sent is the one whose length was checked.
  const QString code = _otp->text();
  if (code.size() != kCodeLength) {
    showError(QStringLiteral("Please enter complete OTP"));
    _codeRefusalShown = true;
    _otpError = true;
    emit changed();
    co_return;
  }
  QPointer<PasswordFlow> self(this);
  const Answer answer = co_await _backend.verifyCode(_trimmedEmail(), code);
  // Tested apart from the answer, because a failed verification still has to mark the code as
  // refused, which needs a living flow.
  if (!self) co_return;
  if (!answer) {
    _codeRefusalShown = true;
    _otpError = true;
    emit changed();
    co_return;
  }
  // The refusal of an earlier code is not true of this one.
  if (std::exchange(_codeRefusalShown, false)) {
    if (SnackPresenter* snacks = snackPresenter()) snacks->hideCurrentSnack();
  }
  // Without this a later tick would take the zeroed counts below to -1.
  _cancelCountdowns();
  _step = Step::reset;
  _message = _messageOr(*answer, QStringLiteral("OTP verified successfully. You can now reset your password."));
  _otpCooldown = 0;
  _resendCooldown = 0;
  _otpError = false;
  emit changed();
}

QCoro::Task<void> PasswordFlow::submitPassword() {
  const auto running = _request.begin();
  if (!running) co_return;
  if (!_formPasses()) {
    showError(QStringLiteral("Please fill all fields correctly"));
    co_return;
  }
  QPointer<PasswordFlow> self(this);
  const Answer answer = co_await _backend.resetPassword(_trimmedEmail(), _otp->text(), _newPassword->text(),
                                                        _confirmPassword->text());
  if (!self || !answer) co_return;
  const QString done =
      _messageOr(*answer, QStringLiteral("Password reset successfully. You can now login with your new password."));
  if (_options.noteShowsResetAnswer) {
    _message = done;
    emit changed();
  }
  showSuccess(done);
  // Parented to the flow: a screen closed in the meantime is left alone.
  QTimer::singleShot(kDoneDelayMs, this, [this] { finish(); });
}

// ---- Countdowns ----

void PasswordFlow::_startCountdown(int& seconds, QPointer<QTimer>& timer) {
  seconds = kCountdownSeconds;
  emit changed();
  // A restart replaces the running timer; two of them would count the same seconds twice as fast.
  delete timer.data();
  auto* tick = new QTimer(this);
  tick->setInterval(kCountdownTickMs);
  // seconds and timer are captured by reference, so callers must pass members of the flow, not
  // locals.
  connect(tick, &QTimer::timeout, this, [this, &seconds, &timer, tick] {
    --seconds;
    emit changed();
    // Starting from 60, the sixtieth tick reaches 0 and ends the countdown.
    if (seconds <= 0) {
      tick->stop();
      // The timer is still inside its own timeout signal, so it must not be deleted directly.
      tick->deleteLater();
      if (timer == tick) timer = nullptr;
    }
  });
  timer = tick;
  tick->start();
}

void PasswordFlow::_cancelCountdowns() {
  // Each QPointer turns null by itself, so a second call deletes nothing. The counts keep their
  // values; callers zero them where needed.
  delete _otpCooldownTimer.data();
  delete _resendCooldownTimer.data();
}

#include "features/profile/widgets/change_password_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/validation.h"
#include "infrastructure/controllers/controllers.h"
#include "infrastructure/controllers/doctor_controller.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/field_style.h"
#include "shared/widgets/form_validation.h"
#include "shared/widgets/local_assets.h"
#include "shared/widgets/otp_code_field.h"
#include "shared/widgets/text_controller.h"
#include "shared/widgets/text_link_button.h"

using nlohmann::json;

namespace {

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

QColor _dark(double alpha = 1.0) {
  QColor color = _rgb(AppColors::kPrimaryButton);
  color.setAlphaF(alpha);
  return color;
}

QString _messageOr(const json& answer, const QString& fallback) {
  if (answer.is_object()) {
    const auto it = answer.find("message");
    if (it != answer.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return fallback;
}

// The status banner: the dark colour at 8 % behind the message, its border at 25 %.
class _StatusBanner final : public QLabel {
 public:
  explicit _StatusBanner(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("pw_status_banner"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setFieldTextColor(this, _dark());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const double radius = design::r(8);
      QPainterPath box;
      box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
      painter.fillPath(box, _dark(0.08));
      painter.setPen(QPen(_dark(0.25), 1));
      painter.drawPath(box);
    }
    QLabel::paintEvent(event);
  }
};

const char* _stepKey(ChangePasswordFlow::Step step) {
  switch (step) {
    case ChangePasswordFlow::Step::email:
      return "pw-email";
    case ChangePasswordFlow::Step::otp:
      return "pw-otp";
    case ChangePasswordFlow::Step::reset:
      return "pw-reset";
    case ChangePasswordFlow::Step::hidden:
      break;
  }
  return "";
}

}  // namespace

ChangePasswordFlow::ChangePasswordFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("change_password_flow"));
  _pwEmailController = new TextController(this);
  _pwOtpController = new TextController(this);
  _pwNewController = new TextController(this);
  _pwConfirmController = new TextController(this);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _column->addStretch(1);
}

ChangePasswordFlow::~ChangePasswordFlow() { _cancelTimers(); }

void ChangePasswordFlow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilding buttons inside a resize can delete children Qt is still walking (a show in
  // progress): the new scale is applied once the event is over, and only when it changed.
  if (_scalePending || DesignScale::windowSize() == _scaledFor) return;
  _scalePending = true;
  QTimer::singleShot(0, this, [this] {
    _scalePending = false;
    _scaledFor = DesignScale::windowSize();
    applyScale();
  });
}

void ChangePasswordFlow::applyScale() {
  for (const auto& apply : _scalers) apply();
}

void ChangePasswordFlow::_onScale(std::function<void()> apply) {
  apply();
  _scalers.push_back(std::move(apply));
}

QString ChangePasswordFlow::_email() const { return _pwEmailController->text().trimmed(); }

// ---- Start and end ----

void ChangePasswordFlow::start() {
  _pwStep = Step::email;
  _pwMessage.clear();
  const auto& record = doctorController().doctor().data;
  _pwEmailController->setText(record ? record->emailId : QString());
  _redraw();
}

void ChangePasswordFlow::cancel() {
  _cancelTimers();
  _pwStep = Step::hidden;
  _pwMessage.clear();
  _pwOtpCooldown = 0;
  _pwResendCooldown = 0;
  _pwOtpError = false;
  _redraw();
  _pwOtpController->clear();
  _pwNewController->clear();
  _pwConfirmController->clear();
}

// ---- Building blocks ----

QWidget* ChangePasswordFlow::_gap(double designHeight) {
  auto* gap = new QWidget;
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  QPointer<QWidget> guard(gap);
  _onScale([guard, designHeight] {
    if (guard) guard->setFixedHeight(qRound(design::h(designHeight)));
  });
  return gap;
}

QLabel* ChangePasswordFlow::_pwTitle(const QString& text) {
  auto* title = new QLabel(text);
  title->setObjectName(QStringLiteral("pw_title"));
  setFieldTextColor(title, _dark());
  QPointer<QLabel> guard(title);
  _onScale([guard] {
    if (guard) guard->setFont(fieldFont(design::sp(24), 700));
  });
  return title;
}

QLabel* ChangePasswordFlow::_pwSubtitle(const QString& text) {
  auto* subtitle = new QLabel(text);
  subtitle->setObjectName(QStringLiteral("pw_subtitle"));
  subtitle->setWordWrap(true);
  setFieldTextColor(subtitle, _rgb(AppColors::kMutedText));
  QPointer<QLabel> guard(subtitle);
  _onScale([guard] {
    if (guard) guard->setFont(fieldFont(design::sp(15)));
  });
  return subtitle;
}

QLabel* ChangePasswordFlow::_pwFieldLabel(const QString& text) {
  auto* label = new QLabel(text);
  setFieldTextColor(label, _rgb(AppColors::kFieldLabelStrong));
  QPointer<QLabel> guard(label);
  _onScale([guard] {
    if (guard) guard->setFont(fieldFont(design::sp(14), 600));
  });
  return label;
}

QLabel* ChangePasswordFlow::_pwStatusBanner() {
  auto* banner = new _StatusBanner(nullptr);
  _parts.banner = banner;
  QPointer<QLabel> guard(banner);
  _onScale([guard] {
    if (!guard) return;
    guard->setFont(fieldFont(design::sp(14)));
    const int h = qRound(design::w(14));
    const int v = qRound(design::h(10));
    guard->setContentsMargins(h, v, h, v);
  });
  return banner;
}

QWidget* ChangePasswordFlow::_pwButtonsRow(const QString& leftLabel, std::function<void()> leftAction,
                                           std::function<void()> rightAction, const QString& rightLabel,
                                           AppButton** left) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* leftButton = new AppButton({.text = leftLabel,
                                    .onTap = std::move(leftAction),
                                    .color = _rgb(AppColors::kWhite),
                                    .borderColor = _dark(),
                                    .textColor = _dark(),
                                    .isFilled = false,
                                    .showBorder = true},
                                   row);
  leftButton->setObjectName(QStringLiteral("pw_left_button"));
  leftButton->setEnabled(static_cast<bool>(leftButton->params().onTap));
  auto* rightButton = new AppButton({.text = rightLabel, .onTap = std::move(rightAction)}, row);
  rightButton->setObjectName(QStringLiteral("pw_right_button"));
  layout->addWidget(leftButton, 1);
  layout->addWidget(rightButton, 1);
  QPointer<QHBoxLayout> guard(layout);
  QPointer<AppButton> leftGuard(leftButton);
  QPointer<AppButton> rightGuard(rightButton);
  _onScale([guard, leftGuard, rightGuard] {
    if (guard) guard->setSpacing(qRound(design::w(16)));
    for (const auto& button : {leftGuard, rightGuard}) {
      if (!button) continue;
      AppButton::Params params = button->params();
      params.fontSize = design::sp(16);
      params.padding = QMarginsF(design::w(12), design::h(6), design::w(12), design::h(6));
      button->setParams(params);
      button->setFixedHeight(qMax(36, qRound(design::h(50))));
    }
  });
  if (left != nullptr) *left = leftButton;
  return row;
}

QToolButton* ChangePasswordFlow::_eyeButton(const QString& objectName, bool* obscure) {
  auto* eye = new QToolButton;
  eye->setObjectName(objectName);
  eye->setAutoRaise(true);
  eye->setFocusPolicy(Qt::TabFocus);
  eye->setCursor(Qt::PointingHandCursor);
  connect(eye, &QToolButton::clicked, this, [this, obscure] {
    *obscure = !*obscure;
    _refresh();
  });
  QPointer<QToolButton> guard(eye);
  _onScale([guard] {
    if (!guard) return;
    const int side = qRound(design::w(22));
    guard->setIconSize(QSize(side, side));
  });
  return eye;
}

// ---- Steps ----

QWidget* ChangePasswordFlow::_buildPwEmailStep() {
  auto* step = new QWidget;
  _pwFormKey = new FormValidation(step);
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_pwTitle(QStringLiteral("Change Password")));
  column->addWidget(_gap(8));
  column->addWidget(_pwSubtitle(QStringLiteral("Enter your email address to receive an OTP for password reset")));
  column->addWidget(_gap(24));
  column->addWidget(_pwFieldLabel(QStringLiteral("Email")));
  column->addWidget(_gap(6));
  auto* email = new AppTextField({.controller = _pwEmailController,
                                  .maxLines = 1,
                                  .hint = QStringLiteral("Enter Email Address"),
                                  .validator = &Validation::validateEmail,
                                  .inputAction = TextInputAction::done,
                                  .onSubmitted = [this](const QString&) { _pwHandleEmailSubmit(); }},
                                 step);
  email->setObjectName(QStringLiteral("pw_email"));
  _pwFormKey->add(email);
  column->addWidget(email);
  column->addWidget(_gap(16));
  column->addWidget(_pwStatusBanner());
  column->addWidget(_gap(24));
  column->addWidget(_pwButtonsRow(
      QStringLiteral("Cancel"), [this] { cancel(); }, [this] { _pwHandleEmailSubmit(); }, QStringLiteral("Send OTP")));
  return step;
}

QWidget* ChangePasswordFlow::_buildPwOtpStep() {
  auto* step = new QWidget;
  _pwFormKey = new FormValidation(step);
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_pwTitle(QStringLiteral("Enter OTP")));
  column->addWidget(_gap(12));
  column->addWidget(_pwStatusBanner());
  column->addWidget(_gap(20));

  auto* entry = new OtpCodeField(_pwOtpController, step);
  entry->setObjectName(QStringLiteral("pw_otp_field"));
  connect(entry, &OtpCodeField::changed, this, [this](const QString& text) { _pwOnOtpChanged(text); });
  column->addWidget(entry, 0, Qt::AlignHCenter);
  _parts.otpField = entry;
  column->addWidget(_gap(10));

  auto* error = new QLabel(QStringLiteral("Invalid OTP. Please try again."), step);
  error->setObjectName(QStringLiteral("pw_otp_error"));
  error->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(error, _rgb(AppColors::kFieldError));
  column->addWidget(error);
  _parts.otpError = error;
  column->addWidget(_gap(10));

  auto* resend = new TextLinkButton({}, step);
  resend->setObjectName(QStringLiteral("pw_resend"));
  column->addWidget(resend, 0, Qt::AlignHCenter);
  _parts.resend = resend;
  column->addWidget(_gap(24));

  AppButton* left = nullptr;
  column->addWidget(_pwButtonsRow(QStringLiteral("Back"), {}, [this] { _pwHandleOtpSubmit(); },
                                  QStringLiteral("Verify OTP"), &left));
  _parts.otpLeft = left;

  QPointer<OtpCodeField> entryGuard(entry);
  QPointer<QLabel> errorGuard(error);
  QPointer<TextLinkButton> resendGuard(resend);
  _onScale([entryGuard, errorGuard, resendGuard] {
    if (entryGuard) {
      entryGuard->setMetrics(
          {.cellSize = design::w(46), .gap = design::w(12), .fontPixelSize = design::sp(20), .radius = design::r(8)});
    }
    if (errorGuard) errorGuard->setFont(fieldFont(design::sp(13)));
    if (resendGuard) resendGuard->setTextStyle(design::sp(15), 500);
  });
  return step;
}

QWidget* ChangePasswordFlow::_buildPwResetStep() {
  auto* step = new QWidget;
  _pwFormKey = new FormValidation(step);
  auto* column = new QVBoxLayout(step);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_pwTitle(QStringLiteral("Create New Password")));
  column->addWidget(_gap(12));
  column->addWidget(_pwStatusBanner());
  column->addWidget(_gap(18));

  column->addWidget(_pwFieldLabel(QStringLiteral("New Password")));
  column->addWidget(_gap(6));
  auto* newEye = _eyeButton(QStringLiteral("pw_new_eye"), &_pwObscureNew);
  auto* newPassword = new AppTextField({.controller = _pwNewController,
                                        .maxLines = 1,
                                        .hint = QStringLiteral("Enter new password"),
                                        .obscure = _pwObscureNew,
                                        .validator = &Validation::validateNewPassword,
                                        .suffix = newEye,
                                        .inputAction = TextInputAction::next,
                                        .onSubmitted = [this](const QString&) {
                                          if (_parts.confirmPassword)
                                            _parts.confirmPassword->editor()->setFocus(Qt::TabFocusReason);
                                        }},
                                       step);
  newPassword->setObjectName(QStringLiteral("pw_new_password"));
  _pwFormKey->add(newPassword);
  column->addWidget(newPassword);
  column->addWidget(_gap(14));

  column->addWidget(_pwFieldLabel(QStringLiteral("Confirm Password")));
  column->addWidget(_gap(6));
  auto* confirmEye = _eyeButton(QStringLiteral("pw_confirm_eye"), &_pwObscureConfirm);
  auto* confirm = new AppTextField(
      {.controller = _pwConfirmController,
       .maxLines = 1,
       .hint = QStringLiteral("Confirm new password"),
       .obscure = _pwObscureConfirm,
       .validator =
           [controller = QPointer<TextController>(_pwNewController)](const std::optional<QString>& text) {
             return Validation::validateConfirmPassword(text, controller ? controller->text() : QString());
           },
       .suffix = confirmEye,
       .inputAction = TextInputAction::done,
       .onSubmitted = [this](const QString&) { _pwHandlePasswordReset(); }},
      step);
  confirm->setObjectName(QStringLiteral("pw_confirm_password"));
  _pwFormKey->add(confirm);
  column->addWidget(confirm);
  column->addWidget(_gap(24));

  _parts.newPassword = newPassword;
  _parts.newEye = newEye;
  _parts.confirmPassword = confirm;
  _parts.confirmEye = confirmEye;

  column->addWidget(_pwButtonsRow(
      QStringLiteral("Back"),
      [this] {
        _pwStep = Step::otp;
        _pwMessage.clear();
        _redraw();
        _pwFocusOtpField();
      },
      [this] { _pwHandlePasswordReset(); }, QStringLiteral("Reset Password")));
  return step;
}

// ---- Requests ----

QCoro::Task<void> ChangePasswordFlow::_pwHandleEmailSubmit() {
  if (!_pwFormKey || !_pwFormKey->validate()) {
    showError(QStringLiteral("Please enter a valid email address"));
    co_return;
  }
  QPointer<ChangePasswordFlow> self(this);
  const std::optional<json> answer = co_await doctorController().forgotPassword(_email());
  if (!self || !answer) co_return;
  _pwStartOtpCooldown();
  _pwStartResendCooldown();
  _pwStep = Step::otp;
  _pwMessage = _messageOr(*answer, QStringLiteral("If your email is registered, you will receive an OTP shortly."));
  _redraw();
  _pwFocusOtpField();
}

QCoro::Task<void> ChangePasswordFlow::_pwResendOtp() {
  QPointer<ChangePasswordFlow> self(this);
  const std::optional<json> answer = co_await doctorController().forgotPassword(_email());
  if (!self || !answer) co_return;
  _pwStartResendCooldown();
  showSuccess(QStringLiteral("OTP sent successfully"));
  _pwOtpController->clear();
  _pwOtpError = false;
  _refresh();
  _pwFocusOtpField();
}

void ChangePasswordFlow::_pwOnOtpChanged(const QString& text) {
  _pwOtpError = false;
  _refresh();
  // One verification per completion: only the change that fills the sixth cell sends it.
  if (text.size() == OtpCodeField::kLength) _pwHandleOtpSubmit();
}

QCoro::Task<void> ChangePasswordFlow::_pwHandleOtpSubmit() {
  const QString code = _pwOtpController->text();
  if (code.size() != OtpCodeField::kLength) {
    showError(QStringLiteral("Please enter complete OTP"));
    _pwOtpError = true;
    _refresh();
    co_return;
  }
  QPointer<ChangePasswordFlow> self(this);
  const std::optional<json> answer = co_await doctorController().verifyOtp(_email(), code);
  if (!self) co_return;
  if (!answer) {
    _pwOtpError = true;
    _refresh();
    co_return;
  }
  _cancelTimers();
  _pwStep = Step::reset;
  _pwMessage = _messageOr(*answer, QStringLiteral("OTP verified successfully. You can now reset your password."));
  _pwOtpCooldown = 0;
  _pwResendCooldown = 0;
  _pwOtpError = false;
  _redraw();
}

QCoro::Task<void> ChangePasswordFlow::_pwHandlePasswordReset() {
  if (!_pwFormKey || !_pwFormKey->validate()) {
    showError(QStringLiteral("Please fill all fields correctly"));
    co_return;
  }
  QPointer<ChangePasswordFlow> self(this);
  const std::optional<json> answer = co_await doctorController().resetPassword(
      _email(), _pwOtpController->text(), _pwNewController->text(), _pwConfirmController->text());
  if (!self || !answer) co_return;
  showSuccess(
      _messageOr(*answer, QStringLiteral("Password reset successfully. You can now login with your new password.")));
  // Parented to the flow: a page closed in the meantime is left alone.
  QTimer::singleShot(kResetDoneDelayMs, this, [this] { cancel(); });
}

// ---- Countdowns ----

void ChangePasswordFlow::_startCountdown(int& seconds, QPointer<QTimer>& timer) {
  seconds = kCountdownSeconds;
  _refresh();
  delete timer.data();
  auto* tick = new QTimer(this);
  tick->setInterval(kCountdownTickMs);
  connect(tick, &QTimer::timeout, this, [this, &seconds, &timer, tick] {
    --seconds;
    _refresh();
    if (seconds <= 0) {
      tick->stop();
      tick->deleteLater();
      if (timer == tick) timer = nullptr;
    }
  });
  timer = tick;
  tick->start();
}

void ChangePasswordFlow::_pwStartOtpCooldown() { _startCountdown(_pwOtpCooldown, _pwOtpCooldownTimer); }

void ChangePasswordFlow::_pwStartResendCooldown() { _startCountdown(_pwResendCooldown, _pwResendCooldownTimer); }

void ChangePasswordFlow::_cancelTimers() {
  delete _pwOtpCooldownTimer.data();
  delete _pwResendCooldownTimer.data();
}

void ChangePasswordFlow::_pwFocusOtpField() {
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && _parts.otpField) _parts.otpField->editor()->setFocus(Qt::OtherFocusReason);
  });
}

// ---- Drawing ----

void ChangePasswordFlow::_redraw() {
  if (_builtStep != _pwStep || (_pwStep != Step::hidden && !_stepWidget)) {
    const Step previous = _builtStep;
    if (_stepWidget) {
      _stepWidget->hide();
      _stepWidget->deleteLater();
    }
    _stepWidget = nullptr;
    _parts = {};
    _scalers.clear();
    _builtStep = _pwStep;
    QWidget* content = nullptr;
    switch (_pwStep) {
      case Step::email:
        content = _buildPwEmailStep();
        break;
      case Step::otp:
        content = _buildPwOtpStep();
        break;
      case Step::reset:
        content = _buildPwResetStep();
        break;
      case Step::hidden:
        break;
    }
    if (content != nullptr) {
      content->setObjectName(QString::fromLatin1(_stepKey(_pwStep)));
      _column->insertWidget(0, content);
      // At once, not at the next turn of the loop: a step never shows half-built.
      if (isVisible()) content->show();
      _stepWidget = content;
    }
    if (previous != _pwStep) emit stepChanged(_pwStep);
  }
  _refresh();
}

void ChangePasswordFlow::_refresh() {
  if (_parts.banner) {
    _parts.banner->setText(_pwMessage);
    _parts.banner->setVisible(!_pwMessage.isEmpty());
  }
  const auto showObscure = [](AppTextField* field, QToolButton* eye, bool obscure) {
    if (field) field->setObscure(obscure);
    if (eye) {
      eye->setIcon(QIcon(assetResourcePath(obscure ? QStringLiteral("assets/images/ic_eye.svg")
                                                   : QStringLiteral("assets/images/ic_eye_off.svg"))));
    }
  };
  showObscure(_parts.newPassword, _parts.newEye, _pwObscureNew);
  showObscure(_parts.confirmPassword, _parts.confirmEye, _pwObscureConfirm);

  if (_parts.otpField) _parts.otpField->setHasError(_pwOtpError);
  if (_parts.otpError) _parts.otpError->setVisible(_pwOtpError);
  if (_parts.resend) {
    if (_pwResendCooldown > 0) {
      _parts.resend->setSpans(
          {{QStringLiteral("Resend OTP in %1s").arg(_pwResendCooldown), _rgb(AppColors::kMutedButton)}});
      _parts.resend->setOnTap({});
    } else {
      _parts.resend->setSpans({{QStringLiteral("Resend OTP"), _dark(), true}});
      _parts.resend->setOnTap([this] { _pwResendOtp(); });
    }
  }
  if (_parts.otpLeft) {
    const bool waiting = _pwOtpCooldown > 0;
    AppButton::Params params = _parts.otpLeft->params();
    const QString text = waiting ? QStringLiteral("Wait %1s").arg(_pwOtpCooldown) : QStringLiteral("Back");
    if (params.text != text || static_cast<bool>(params.onTap) == waiting) {
      params.text = text;
      const QColor ink = waiting ? _rgb(AppColors::kMutedButton) : _dark();
      params.textColor = ink;
      params.borderColor = ink;
      if (waiting) {
        params.onTap = {};
      } else {
        params.onTap = [this] {
          _pwStep = Step::email;
          _pwMessage.clear();
          _redraw();
        };
      }
      _parts.otpLeft->setParams(params);
      _parts.otpLeft->setEnabled(!waiting);
    }
  }
}

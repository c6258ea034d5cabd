#include "features/auth/screens/login_screen.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/constants/build_settings.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/validation.h"
#include "features/auth/auth_navigation.h"
#include "features/auth/screens/contact_support_screen.h"
#include "features/auth/widgets/login_frame.h"
#include "infrastructure/controllers/clarity_controller.h"
#include "infrastructure/controllers/controllers.h"
#include "infrastructure/controllers/doctor_controller.h"
#include "infrastructure/controllers/global_controller.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/field_style.h"
#include "shared/widgets/form_validation.h"
#include "shared/widgets/local_assets.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/new_app_button.h"
#include "shared/widgets/otp_code_field.h"
#include "shared/widgets/screen_scale.h"
#include "shared/widgets/text_controller.h"
#include "shared/widgets/text_link_button.h"
#include "shared/widgets/wait_tooltip.h"

using nlohmann::json;

namespace {

const QString kMakerName = QStringLiteral("Tavrin Health");
const QString kMakerLogo = QStringLiteral("assets/images/maker_logo.svg");
constexpr double kLoginButtonWidthShare = 0.12;
// Design units from the card's content top to the logo.
constexpr double kCardTopInset = 40;

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

QColor _halfOpacity(QRgb value) {
  QColor color = _rgb(value);
  color.setAlphaF(0.5);
  return color;
}

// The answer's "message", or fallback when it has none.
QString _messageOr(const json& answer, const QString& fallback) {
  if (answer.is_object()) {
    const auto it = answer.find("message");
    if (it != answer.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return fallback;
}

// The note of the code and new-password steps: dark text in a lightly tinted,
// thinly bordered box with rounded corners.
class _InfoNote final : public QLabel {
 public:
  explicit _InfoNote(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("login_info_note"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setFieldTextColor(this, _rgb(AppColors::kPrimaryButton));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const double radius = design::r(8);
      QPainterPath box;
      box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
      painter.fillPath(box, _rgb(AppColors::kInfoNoteFill));
      painter.setPen(QPen(_rgb(AppColors::kPrimaryButton), 1));
      painter.drawPath(box);
    }
    QLabel::paintEvent(event);
  }
};

// Holds the code step's left button. While the wait button shows (it lets the
// pointer through), entering or clicking here asks for the tooltip.
class _WaitArea final : public QWidget {
 public:
  std::function<bool()> waiting;
  std::function<void()> onAttention;

  explicit _WaitArea(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("otp_wait_area"));
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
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

namespace login_screen {

RightSection::RightSection(QWidget* parent) : QWidget(parent), _doctorController(doctorController()) {
  setObjectName(QStringLiteral("login_right_section"));
  _emailController = new TextController(this);
  _passwordController = new TextController(this);
  _otpController = new TextController(this);
  _newPasswordController = new TextController(this);
  _confirmPasswordController = new TextController(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _buildingHeader = true;
  // The logo stays where it is and the forms hang below it: a step of another
  // height, or an error line under a field, moves nothing above it.
  column->addWidget(_gap(kCardTopInset));
  auto* brand = new QWidget(this);
  brand->setObjectName(QStringLiteral("login_brand"));
  auto* brandRow = new QHBoxLayout(brand);
  brandRow->setContentsMargins(0, 0, 0, 0);
  brandRow->addStretch(1);
  LocalSvgView* logo = showLocalSvg(kMakerLogo, 56, 56, _rgb(AppColors::kPrimaryButton));
  logo->setObjectName(QStringLiteral("login_maker_logo"));
  brandRow->addWidget(logo, 0, Qt::AlignVCenter);
  auto* name = new QLabel(kMakerName, brand);
  name->setObjectName(QStringLiteral("login_maker_name"));
  setFieldTextColor(name, _rgb(AppColors::kPrimaryButton));
  brandRow->addWidget(name, 0, Qt::AlignVCenter);
  brandRow->addStretch(1);
  _onScale([logo, name, brandRow] {
    const int side = qRound(design::w(64));
    logo->setFixedSize(side, side);
    name->setFont(fieldFont(design::sp(40), 700));
    brandRow->setSpacing(qRound(design::w(16)));
  });
  column->addWidget(brand);
  column->addWidget(_gap(36));
  _buildingHeader = false;

  auto* host = new QWidget(this);
  host->setObjectName(QStringLiteral("login_form_host"));
  _switcher = new QStackedLayout(host);
  _switcher->setStackingMode(QStackedLayout::StackAll);
  column->addWidget(host);
  column->addStretch(1);

  connect(&_doctorController, &DoctorController::signInProblemChanged, this, &RightSection::_refreshParts);
  _redraw();
}

RightSection::~RightSection() { _cancelCountdownTimers(); }

void RightSection::applyScale() {
  for (const auto& apply : _headerScalers) apply();
  for (const auto& apply : _formScalers) apply();
}

void RightSection::_onScale(std::function<void()> apply) {
  apply();
  (_buildingHeader ? _headerScalers : _formScalers).push_back(std::move(apply));
}

QWidget* RightSection::_gap(double designHeight) {
  auto* gap = new QWidget;
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  QPointer<QWidget> guard(gap);
  _onScale([guard, designHeight] {
    if (guard) guard->setFixedHeight(qRound(design::h(designHeight)));
  });
  return gap;
}

QLabel* RightSection::_title(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setObjectName(QStringLiteral("login_form_title"));
  setFieldTextColor(title, _rgb(AppColors::kPrimaryButton));
  QPointer<QLabel> guard(title);
  _onScale([guard] {
    if (guard) guard->setFont(fieldFont(design::sp(30), 700));
  });
  return title;
}

QToolButton* RightSection::_eyeButton(const QString& objectName, bool* obscure) {
  auto* eye = new QToolButton;
  eye->setObjectName(objectName);
  eye->setAutoRaise(true);
  // Reached with Tab after its field; a click leaves the keyboard in the field.
  eye->setFocusPolicy(Qt::TabFocus);
  eye->setCursor(Qt::PointingHandCursor);
  connect(eye, &QToolButton::clicked, this, [this, obscure] {
    *obscure = !*obscure;
    _redraw();
  });
  QPointer<QToolButton> guard(eye);
  _onScale([guard] {
    if (!guard) return;
    const int side = qRound(design::w(24));
    guard->setIconSize(QSize(side, side));
  });
  return eye;
}

QWidget* RightSection::_buttonPair(QWidget* left, QWidget* right) {
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(left, 1);
  row->addWidget(right, 1);
  QPointer<QHBoxLayout> guard(row);
  _onScale([guard] {
    if (guard) guard->setSpacing(qRound(design::w(20)));
  });
  return pair;
}

// ---- Sign-in form ----

QWidget* RightSection::_buildLoginForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("login"));
  _formKey = new FormValidation(form);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(_title(QStringLiteral("Login to your Dashboard"), form));
  column->addWidget(_gap(24));

  auto* passwordEye = _eyeButton(QStringLiteral("login_password_eye"), &_obscurePassword);
  AppTextField* password = nullptr;
  auto* email = new AppTextField({.label = QStringLiteral("Email"),
                                  .controller = _emailController,
                                  .maxLines = 1,
                                  .hint = QStringLiteral("Enter Email Address"),
                                  .validator = &Validation::validateEmail,
                                  .inputAction = TextInputAction::next,
                                  .onSubmitted = [this](const QString&) {
                                    if (_parts.passwordField) _parts.passwordField->editor()->setFocus(Qt::TabFocusReason);
                                  }},
                                 form);
  email->setObjectName(QStringLiteral("login_email"));
  _formKey->add(email);
  column->addWidget(email);
  column->addWidget(_gap(16));

  password = new AppTextField({.label = QStringLiteral("Password"),
                               .controller = _passwordController,
                               .maxLines = 1,
                               .hint = QStringLiteral("Enter Password"),
                               .obscure = _obscurePassword,
                               .suffix = passwordEye,
                               .inputAction = TextInputAction::done,
                               .onSubmitted = [this](const QString&) { login(); }},
                              form);
  password->setObjectName(QStringLiteral("login_password"));
  _formKey->add(password);
  column->addWidget(password);
  _parts.passwordField = password;
  _parts.passwordEye = passwordEye;
  column->addWidget(_gap(14));

  auto* contact = new TextLinkButton({{QStringLiteral("Trouble signing in? "), _rgb(AppColors::kSubtleText)},
                                      {QStringLiteral("Contact Support"), _rgb(AppColors::kLink)}},
                                     form);
  contact->setObjectName(QStringLiteral("login_contact_support"));
  contact->setOnTap([this] { _openContactSupport(); });
  column->addWidget(contact, 0, Qt::AlignRight);
  column->addWidget(_gap(14));

  // A sign-in that got past the password and still failed says why on the card.
  auto* problem = new QLabel(form);
  problem->setObjectName(QStringLiteral("login_problem"));
  problem->setWordWrap(true);
  problem->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(problem, _rgb(AppColors::kFieldError));
  column->addWidget(problem);
  _parts.signInProblem = problem;
  column->addWidget(_gap(14));

  auto* submit = new AppButton({.text = QStringLiteral("Login"), .onTap = [this] { login(); }}, form);
  submit->setObjectName(QStringLiteral("login_submit"));
  column->addWidget(submit, 0, Qt::AlignHCenter);
  column->addWidget(_gap(12));

  auto* forgot = new TextLinkButton({{QStringLiteral("Forgot Password?"), _rgb(AppColors::kPrimaryButton)}}, form);
  forgot->setObjectName(QStringLiteral("login_forgot_password"));
  forgot->setOnTap([this] { _showForgotPasswordFlow(); });
  column->addWidget(forgot, 0, Qt::AlignHCenter);

  QPointer<AppButton> submitGuard(submit);
  QPointer<TextLinkButton> contactGuard(contact);
  QPointer<TextLinkButton> forgotGuard(forgot);
  _onScale([submitGuard, contactGuard, forgotGuard] {
    if (submitGuard) {
      AppButton::Params params = submitGuard->params();
      params.width = DesignScale::windowSize().width() * kLoginButtonWidthShare;
      submitGuard->setParams(params);
    }
    if (contactGuard) contactGuard->setTextStyle(design::sp(16), 500);
    if (forgotGuard) forgotGuard->setTextStyle(design::sp(17), 600);
  });
  return form;
}

void RightSection::_openContactSupport() {
  if (Navigator* navigator = Navigator::root()) navigator->push(new ContactScreen(_emailController->text()));
}

QCoro::Task<void> RightSection::login() {
  const QString email = _emailController->text();
  if (!_formKey || !_formKey->validate()) {
    showError(QStringLiteral("Please fill detail correctly"));
    clarityController().trackLogin(email, false);
    co_return;
  }
  QPointer<RightSection> self(this);
  const bool signedIn = co_await _doctorController.login(email, _passwordController->text());
  // Analytics and navigation are the application's; only the screen itself
  // may be gone by now.
  if (!signedIn) {
    clarityController().trackLogin(email, false);
    co_return;
  }
  clarityController().trackLogin(email, true);
  clarityController().trackPageView(QStringLiteral("dashboard"));
  if (!self) co_return;
  AuthNavigation::openDashboard();
  AuthNavigation::startPatientListFetch();
}

void RightSection::_showForgotPasswordFlow() {
  _loginState = LoginState::forgotPasswordEmail;
  _infoMessage.clear();
  _redraw();
}

QWidget* RightSection::_buildCurrentStateContent() {
  switch (_loginState) {
    case LoginState::login: return _buildLoginForm();
    case LoginState::forgotPasswordEmail: return _buildForgotPasswordEmailForm();
    case LoginState::forgotPasswordOtp: return _buildForgotPasswordOtpForm();
    case LoginState::forgotPasswordReset: return _buildForgotPasswordResetForm();
  }
  return _buildLoginForm();
}

// ---- Forgotten password: e-mail step ----

QWidget* RightSection::_buildForgotPasswordEmailForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("forgot-email"));
  _formKey = new FormValidation(form);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(_title(QStringLiteral("Reset Password"), form));
  column->addWidget(_gap(8));
  auto* subtitle = new QLabel(QStringLiteral("Enter your email address to receive an OTP for password reset"), form);
  subtitle->setObjectName(QStringLiteral("forgot_email_subtitle"));
  subtitle->setWordWrap(true);
  setFieldTextColor(subtitle, _rgb(AppColors::kSubtleText));
  column->addWidget(subtitle);
  column->addWidget(_gap(24));

  auto* email = new AppTextField({.label = QStringLiteral("Email"),
                                  .controller = _emailController,
                                  .maxLines = 1,
                                  .hint = QStringLiteral("Enter Email Address"),
                                  .validator = &Validation::validateEmail,
                                  .inputAction = TextInputAction::done,
                                  .onSubmitted = [this](const QString&) { _handleEmailSubmit(); }},
                                 form);
  email->setObjectName(QStringLiteral("forgot_email"));
  _formKey->add(email);
  column->addWidget(email);
  column->addWidget(_gap(32));

  auto* send = new AppButton({.text = QStringLiteral("Send OTP"), .onTap = [this] { _handleEmailSubmit(); }});
  send->setObjectName(QStringLiteral("forgot_send_otp"));
  auto* back = new NewAppButton({.label = QStringLiteral("Back to Login"),
                                 .textColor = _rgb(AppColors::kPrimaryButton),
                                 .fontWeight = QFont::Bold,
                                 .isFilled = false,
                                 .onTap = [this] { _backToLogin(); }});
  back->setObjectName(QStringLiteral("forgot_back_to_login"));
  column->addWidget(_buttonPair(back, send));

  QPointer<QLabel> subtitleGuard(subtitle);
  QPointer<AppButton> sendGuard(send);
  QPointer<NewAppButton> backGuard(back);
  _onScale([subtitleGuard, sendGuard, backGuard] {
    if (subtitleGuard) subtitleGuard->setFont(fieldFont(design::sp(16)));
    if (!sendGuard || !backGuard) return;
    // The outlined button matches its filled neighbour's box and label.
    const Responsive r = screenResponsive(sendGuard);
    NewAppButton::Params params = backGuard->params();
    params.fontSize = r.sp(18) / DesignScale::scaleText();
    params.height = sendGuard->sizeHint().height() - 2 * qRound(5 * r.scale);
    params.radius = 10 * r.scale / DesignScale::scaleRadius();
    backGuard->setParams(params);
  });
  return form;
}

QCoro::Task<void> RightSection::_handleEmailSubmit() {
  if (!_formKey || !_formKey->validate()) {
    showError(QStringLiteral("Please enter a valid email address"));
    co_return;
  }
  QPointer<RightSection> self(this);
  const std::optional<json> answer = co_await _doctorController.forgotPassword(_trimmedEmail());
  if (!self || !answer) co_return;
  _startOtpCooldown();
  _startResendCooldown();
  _loginState = LoginState::forgotPasswordOtp;
  _infoMessage = _messageOr(*answer, QStringLiteral("If your email is registered, you will receive an OTP shortly."));
  _redraw();
}

// ---- Forgotten password: code step ----

QWidget* RightSection::_buildForgotPasswordOtpForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("forgot-otp"));
  _formKey = new FormValidation(form);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(_title(QStringLiteral("Enter OTP"), form));
  column->addWidget(_gap(16));
  auto* note = new _InfoNote(form);
  _parts.infoNote = note;
  column->addWidget(note);
  column->addWidget(_gap(24));
  column->addWidget(_buildOtpInputFields());
  column->addWidget(_gap(24));

  auto* waitArea = new _WaitArea;
  auto* areaLayout = new QStackedLayout(waitArea);
  areaLayout->setStackingMode(QStackedLayout::StackOne);
  auto* wait = new AppButton({.text = QString(),
                              .color = _halfOpacity(AppColors::kMutedButton),
                              .textColor = _halfOpacity(AppColors::kBlack)},
                             waitArea);
  wait->setObjectName(QStringLiteral("otp_wait"));
  // The area under it answers the pointer.
  wait->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* back = new AppButton({.text = QStringLiteral("Back"),
                              .onTap =
                                  [this] {
                                    _loginState = LoginState::forgotPasswordEmail;
                                    _infoMessage.clear();
                                    _redraw();
                                  },
                              .color = _rgb(AppColors::kMutedButton),
                              .textColor = _rgb(AppColors::kBlack)},
                             waitArea);
  back->setObjectName(QStringLiteral("otp_back"));
  areaLayout->addWidget(wait);
  areaLayout->addWidget(back);
  waitArea->waiting = [this] { return _otpCooldownSeconds > 0; };
  waitArea->onAttention = [this] { _showWaitTooltip(); };
  _parts.waitArea = waitArea;
  _parts.waitButton = wait;
  _parts.otpBackButton = back;

  auto* verify = new AppButton({.text = QStringLiteral("Verify OTP")});
  verify->setObjectName(QStringLiteral("otp_verify"));
  _parts.verifyButton = verify;
  column->addWidget(_buttonPair(waitArea, verify));

  QPointer<_InfoNote> noteGuard(note);
  _onScale([this, noteGuard] {
    if (noteGuard) {
      noteGuard->setFont(fieldFont(design::sp(15)));
      const int h = qRound(design::w(14));
      const int v = qRound(design::h(10));
      noteGuard->setContentsMargins(h, v, h, v);
    }
    if (_parts.waitTooltip) _parts.waitTooltip->setPixelSize(design::sp(14));
  });
  return form;
}

void RightSection::_showWaitTooltip() {
  if (!_parts.waitArea) return;
  // Made on first use, once the area sits in its window, so it is not clipped by the card.
  if (!_parts.waitTooltip) {
    _parts.waitTooltip = new WaitTooltip(_parts.waitArea);
    _parts.waitTooltip->setObjectName(QStringLiteral("otp_wait_tooltip"));
    _parts.waitTooltip->setPixelSize(design::sp(14));
  }
  _parts.waitTooltip->setMessage(_waitTooltipText(_otpCooldownSeconds));
  _parts.waitTooltip->ensureVisible();
}

QWidget* RightSection::_buildOtpInputFields() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("otp_input_fields"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* entry = new OtpCodeField(_otpController, box);
  entry->setObjectName(QStringLiteral("otp_code_field"));
  connect(entry, &OtpCodeField::changed, this, [this](const QString& text) { _onOtpChanged(text); });
  column->addWidget(entry, 0, Qt::AlignHCenter);
  _parts.otpField = entry;

  auto* error = new QLabel(QStringLiteral("Invalid OTP. Please try again."), box);
  error->setObjectName(QStringLiteral("otp_error"));
  error->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(error, _rgb(AppColors::kFieldError));
  column->addWidget(_gap(10));
  column->addWidget(error);
  _parts.otpErrorLine = error;
  column->addWidget(_gap(10));

  auto* resend = new TextLinkButton({}, box);
  resend->setObjectName(QStringLiteral("otp_resend"));
  column->addWidget(resend, 0, Qt::AlignHCenter);
  _parts.resendLink = resend;

  QPointer<OtpCodeField> entryGuard(entry);
  QPointer<QLabel> errorGuard(error);
  QPointer<TextLinkButton> resendGuard(resend);
  _onScale([entryGuard, errorGuard, resendGuard] {
    if (entryGuard) {
      const double side = design::w(50);
      entryGuard->setMetrics({.cellSize = side, .gap = design::w(14), .fontPixelSize = design::sp(22), .radius = design::r(8)});
    }
    if (errorGuard) errorGuard->setFont(fieldFont(design::sp(14)));
    if (resendGuard) resendGuard->setTextStyle(design::sp(16), 500);
  });
  return box;
}

void RightSection::_startCountdown(int& seconds, QPointer<QTimer>& timer) {
  seconds = LoginScreen::kCountdownSeconds;
  _redraw();
  delete timer.data();
  auto* tick = new QTimer(this);
  tick->setInterval(LoginScreen::kCountdownTickMs);
  connect(tick, &QTimer::timeout, this, [this, &seconds, &timer, tick] {
    --seconds;
    _redraw();
    if (seconds <= 0) {
      tick->stop();
      tick->deleteLater();
      if (timer == tick) timer = nullptr;
    }
  });
  timer = tick;
  tick->start();
}

void RightSection::_startOtpCooldown() { _startCountdown(_otpCooldownSeconds, _otpCooldownTimer); }

void RightSection::_startResendCooldown() { _startCountdown(_resendCooldownSeconds, _resendCooldownTimer); }

void RightSection::_cancelCountdownTimers() {
  delete _otpCooldownTimer.data();
  delete _resendCooldownTimer.data();
}

QCoro::Task<void> RightSection::_resendOtp() {
  QPointer<RightSection> self(this);
  const std::optional<json> answer = co_await _doctorController.forgotPassword(_trimmedEmail());
  if (!self || !answer) co_return;
  _startResendCooldown();
  showSuccess(QStringLiteral("OTP sent successfully"));
  _clearOtp();
}

void RightSection::_onOtpChanged(const QString& text) {
  _hasOtpError = false;
  _redraw();
  if (text.size() == OtpCodeField::kLength) _handleOtpSubmit();
}

QCoro::Task<void> RightSection::_handleOtpSubmit() {
  if (!_canVerifyOtp()) co_return;
  const QString code = _getOtpValue();
  QPointer<RightSection> self(this);
  const std::optional<json> answer = co_await _doctorController.verifyOtp(_trimmedEmail(), code);
  if (!self) co_return;
  if (!answer) {
    _setOtpError();
    co_return;
  }
  _cancelCountdownTimers();
  _loginState = LoginState::forgotPasswordReset;
  _infoMessage = _messageOr(*answer, QStringLiteral("OTP verified successfully. You can now reset your password."));
  _otpCooldownSeconds = 0;
  _resendCooldownSeconds = 0;
  _hasOtpError = false;
  _redraw();
}

void RightSection::_setOtpError() {
  _hasOtpError = true;
  _redraw();
}

void RightSection::_clearOtp() {
  _otpController->clear();
  _hasOtpError = false;
  _redraw();
}

QString RightSection::_getOtpValue() const { return _otpController->text(); }

bool RightSection::_canVerifyOtp() const { return _getOtpValue().size() == OtpCodeField::kLength; }

// ---- Forgotten password: new-password step ----

QWidget* RightSection::_buildForgotPasswordResetForm() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("forgot-reset"));
  _formKey = new FormValidation(form);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(_title(QStringLiteral("Create New Password"), form));
  column->addWidget(_gap(16));
  auto* note = new _InfoNote(form);
  _parts.infoNote = note;
  column->addWidget(note);
  column->addWidget(_gap(20));

  auto* newEye = _eyeButton(QStringLiteral("reset_new_password_eye"), &_obscureNewPassword);
  auto* newPassword = new AppTextField({.label = QStringLiteral("New Password"),
                                        .controller = _newPasswordController,
                                        .maxLines = 1,
                                        .hint = QStringLiteral("Enter new password"),
                                        .obscure = _obscureNewPassword,
                                        .validator = &Validation::validateNewPassword,
                                        .suffix = newEye,
                                        .inputAction = TextInputAction::next,
                                        .onSubmitted = [this](const QString&) {
                                          if (_parts.confirmPasswordField)
                                            _parts.confirmPasswordField->editor()->setFocus(Qt::TabFocusReason);
                                        }},
                                       form);
  newPassword->setObjectName(QStringLiteral("reset_new_password"));
  _formKey->add(newPassword);
  column->addWidget(newPassword);
  column->addWidget(_gap(14));

  auto* confirmEye = _eyeButton(QStringLiteral("reset_confirm_password_eye"), &_obscureConfirmPassword);
  auto* confirm = new AppTextField(
      {.label = QStringLiteral("Confirm Password"),
       .controller = _confirmPasswordController,
       .maxLines = 1,
       .hint = QStringLiteral("Confirm new password"),
       .obscure = _obscureConfirmPassword,
       .validator =
           [controller = QPointer<TextController>(_newPasswordController)](const std::optional<QString>& text) {
             return Validation::validateConfirmPassword(text, controller ? controller->text() : QString());
           },
       .suffix = confirmEye,
       .inputAction = TextInputAction::done,
       .onSubmitted = [this](const QString&) { _handlePasswordReset(); }},
      form);
  confirm->setObjectName(QStringLiteral("reset_confirm_password"));
  _formKey->add(confirm);
  column->addWidget(confirm);
  column->addWidget(_gap(28));

  _parts.newPasswordField = newPassword;
  _parts.newPasswordEye = newEye;
  _parts.confirmPasswordField = confirm;
  _parts.confirmPasswordEye = confirmEye;

  auto* back = new AppButton({.text = QStringLiteral("Back"),
                              .onTap =
                                  [this] {
                                    _loginState = LoginState::forgotPasswordOtp;
                                    _infoMessage.clear();
                                    _redraw();
                                  },
                              .color = _rgb(AppColors::kMutedButton),
                              .textColor = _rgb(AppColors::kBlack)});
  back->setObjectName(QStringLiteral("reset_back"));
  auto* submit = new AppButton({.text = QStringLiteral("Reset Password"), .onTap = [this] { _handlePasswordReset(); }});
  submit->setObjectName(QStringLiteral("reset_submit"));
  column->addWidget(_buttonPair(back, submit));

  QPointer<_InfoNote> noteGuard(note);
  _onScale([noteGuard] {
    if (!noteGuard) return;
    noteGuard->setFont(fieldFont(design::sp(15)));
    const int h = qRound(design::w(14));
    const int v = qRound(design::h(10));
    noteGuard->setContentsMargins(h, v, h, v);
  });
  return form;
}

QCoro::Task<void> RightSection::_handlePasswordReset() {
  if (!_formKey || !_formKey->validate()) {
    showError(QStringLiteral("Please fill all fields correctly"));
    co_return;
  }
  QPointer<RightSection> self(this);
  const std::optional<json> answer =
      co_await _doctorController.resetPassword(_trimmedEmail(), _getOtpValue(), _newPasswordController->text(),
                                               _confirmPasswordController->text());
  if (!self || !answer) co_return;
  _infoMessage =
      _messageOr(*answer, QStringLiteral("Password reset successfully. You can now login with your new password."));
  _redraw();
  showSuccess(_infoMessage);
  // Parented to this card: a screen closed in the meantime is left alone.
  QTimer::singleShot(LoginScreen::kBackToLoginDelayMs, this, [this] { _backToLogin(); });
}

void RightSection::_backToLogin() {
  _cancelCountdownTimers();
  _loginState = LoginState::login;
  _infoMessage.clear();
  _otpCooldownSeconds = 0;
  _resendCooldownSeconds = 0;
  _hasOtpError = false;
  _redraw();
  _clearOtp();
  _newPasswordController->clear();
  _confirmPasswordController->clear();
}

QString RightSection::_trimmedEmail() const { return _emailController->text().trimmed(); }

// ---- Drawing ----

void RightSection::_redraw() {
  if (!_currentForm || _builtState != _loginState) _switchForm();
  _refreshParts();
}

void RightSection::_switchForm() {
  _finishFade();
  QWidget* old = _currentForm;
  if (old != nullptr) {
    // The old form only fades out: it takes no input and hands no focus on.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && old->isAncestorOf(focus)) focus->clearFocus();
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _parts = {};
  _formScalers.clear();
  _builtState = _loginState;
  QWidget* form = _buildCurrentStateContent();
  _switcher->addWidget(form);
  form->show();
  form->raise();
  _currentForm = form;

  if (old != nullptr) {
    _fadingForm = old;
    auto* outEffect = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(outEffect);
    auto* inEffect = new QGraphicsOpacityEffect(form);
    inEffect->setOpacity(0);
    form->setGraphicsEffect(inEffect);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(LoginScreen::kFormFadeMs);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    QPointer<QGraphicsOpacityEffect> outGuard(outEffect);
    QPointer<QGraphicsOpacityEffect> inGuard(inEffect);
    connect(_fade, &QVariantAnimation::valueChanged, this, [outGuard, inGuard](const QVariant& value) {
      if (outGuard) outGuard->setOpacity(1 - value.toReal());
      if (inGuard) inGuard->setOpacity(value.toReal());
    });
    connect(_fade, &QVariantAnimation::finished, this, &RightSection::_finishFade);
    _fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  emit loginStateChanged(_loginState);
}

void RightSection::_finishFade() {
  if (_fade) {
    _fade->disconnect(this);
    _fade->stop();
  }
  if (_fadingForm) {
    _fadingForm->hide();
    _fadingForm->deleteLater();
  }
  _fadingForm = nullptr;
  if (_currentForm) _currentForm->setGraphicsEffect(nullptr);
}

void RightSection::_refreshParts() {
  if (_parts.signInProblem) {
    _parts.signInProblem->setText(_doctorController.signInProblem());
    _parts.signInProblem->setVisible(!_doctorController.signInProblem().isEmpty());
  }
  if (_parts.infoNote) {
    _parts.infoNote->setText(_infoMessage);
    _parts.infoNote->setVisible(!_infoMessage.isEmpty());
  }
  const auto showObscure = [](AppTextField* field, QToolButton* eye, bool obscure) {
    if (field) field->setObscure(obscure);
    if (eye) {
      eye->setIcon(QIcon(assetResourcePath(obscure ? QStringLiteral("assets/images/ic_eye.svg")
                                                   : QStringLiteral("assets/images/ic_eye_off.svg"))));
    }
  };
  showObscure(_parts.passwordField, _parts.passwordEye, _obscurePassword);
  showObscure(_parts.newPasswordField, _parts.newPasswordEye, _obscureNewPassword);
  showObscure(_parts.confirmPasswordField, _parts.confirmPasswordEye, _obscureConfirmPassword);

  if (_parts.otpField) _parts.otpField->setHasError(_hasOtpError);
  if (_parts.otpErrorLine) _parts.otpErrorLine->setVisible(_hasOtpError);
  if (_parts.resendLink) {
    if (_resendCooldownSeconds > 0) {
      _parts.resendLink->setSpans({{QStringLiteral("Resend OTP in %1s").arg(_resendCooldownSeconds),
                                    _rgb(AppColors::kSubtleText)}});
      _parts.resendLink->setOnTap({});
    } else {
      _parts.resendLink->setSpans({{QStringLiteral("Resend OTP"), _rgb(AppColors::kPrimaryButton), true}});
      _parts.resendLink->setOnTap([this] { _resendOtp(); });
    }
  }
  if (_parts.waitButton && _parts.otpBackButton && _parts.waitArea) {
    const bool waiting = _otpCooldownSeconds > 0;
    auto* stack = static_cast<QStackedLayout*>(_parts.waitArea->layout());
    if (waiting) {
      AppButton::Params params = _parts.waitButton->params();
      const QString text = QStringLiteral("Wait %1s").arg(_otpCooldownSeconds);
      if (params.text != text) {
        params.text = text;
        _parts.waitButton->setParams(params);
      }
      stack->setCurrentWidget(_parts.waitButton);
      _parts.waitArea->setCursor(Qt::ForbiddenCursor);
    } else {
      stack->setCurrentWidget(_parts.otpBackButton);
      _parts.waitArea->unsetCursor();
      if (_parts.waitTooltip) _parts.waitTooltip->dismiss();
    }
    if (_parts.waitTooltip) _parts.waitTooltip->setMessage(_waitTooltipText(_otpCooldownSeconds));
  }
  if (_parts.verifyButton) {
    const bool ready = _canVerifyOtp();
    if (_parts.verifyShownReady != ready) {
      AppButton::Params params{.text = QStringLiteral("Verify OTP")};
      if (ready) {
        params.onTap = [this] { _handleOtpSubmit(); };
      } else {
        params.color = _halfOpacity(AppColors::kMutedButton);
        params.textColor = _halfOpacity(AppColors::kBlack);
      }
      _parts.verifyButton->setParams(params);
      _parts.verifyShownReady = ready;
    }
  }
}

}  // namespace login_screen

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("login_screen"));
  _card = new login_screen::RightSection;
  LoginFrame::Params params;
  params.linkColor = QColor::fromRgba(AppColors::kPrimaryButton);
  params.links = {{QStringLiteral("Terms & Condition*"), QStringLiteral("login_terms"), BuildSettings::termsUrl()},
                  {QStringLiteral("Privacy Policy"), QStringLiteral("login_privacy"), BuildSettings::privacyUrl()}};
  _frame = new LoginFrame(params, _card, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_frame);

  // Read once: a version learnt later shows on the next build of the screen.
  auto* version = new QLabel(QStringLiteral("\nv") + globalController().appVersion() + QLatin1Char(' '));
  version->setObjectName(QStringLiteral("login_version"));
  version->setAlignment(Qt::AlignCenter);
  setFieldTextColor(version, QColor::fromRgba(AppColors::kPrimaryButton));
  _frame->setCornerLabel(version);
  connect(_frame, &LoginFrame::rescaled, this, [this, version] {
    version->setFont(fieldFont(design::sp(14)));
    _card->applyScale();
  });
}

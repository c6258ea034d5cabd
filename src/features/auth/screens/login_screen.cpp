/*
 * Builds the sign-in screen: a frame around a card with a fixed header and, below it, a form that
 * changes with the forgotten-password flow. The flow holds the step; its changed signal reaches
 * _redraw(), which builds and fades in another form when the step differs and otherwise updates
 * the parts on show. Sizes are closures kept in separate lists for header and form, because a swap
 * throws the form's away. A sign-in checks the form, waits for the doctor controller, records the
 * result and opens the dashboard.
 */
#include "features/auth/screens/login_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/constants/build_settings.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "features/auth/auth_navigation.h"
#include "features/auth/screens/contact_support_screen.h"
#include "features/auth/widgets/login_frame.h"
#include "kit/password_flow/password_flow.h"
#include "kit/password_flow/password_flow_step.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/text_link_button.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"

namespace {

const QString kMakerName = QStringLiteral("Tavrin Health");
const QString kMakerLogo = QStringLiteral("assets/images/maker_logo.svg");
constexpr double kLoginButtonWidthShare = 0.12;
// Design units from the card's content top to the logo.
constexpr double kCardTopInset = 40;

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

// The forgotten-password steps as the card shows them.
PasswordFlowLook _signInLook() {
  return {.names = {.emailStep = QStringLiteral("forgot-email"),
                    .otpStep = QStringLiteral("forgot-otp"),
                    .resetStep = QStringLiteral("forgot-reset"),
                    .title = QStringLiteral("login_form_title"),
                    .subtitle = QStringLiteral("forgot_email_subtitle"),
                    .note = QStringLiteral("login_info_note"),
                    .email = QStringLiteral("forgot_email"),
                    .sendCode = QStringLiteral("forgot_send_otp"),
                    .leave = QStringLiteral("forgot_back_to_login"),
                    .codeEntry = QStringLiteral("otp_code_field"),
                    .codeError = QStringLiteral("otp_error"),
                    .resend = QStringLiteral("otp_resend"),
                    .codeBack = QStringLiteral("otp_back"),
                    .verify = QStringLiteral("otp_verify"),
                    .wait = QStringLiteral("otp_wait"),
                    .waitArea = QStringLiteral("otp_wait_area"),
                    .waitTooltip = QStringLiteral("otp_wait_tooltip"),
                    .newPassword = QStringLiteral("reset_new_password"),
                    .newEye = QStringLiteral("reset_new_password_eye"),
                    .confirmPassword = QStringLiteral("reset_confirm_password"),
                    .confirmEye = QStringLiteral("reset_confirm_password_eye"),
                    .resetBack = QStringLiteral("reset_back"),
                    .resetSubmit = QStringLiteral("reset_submit")},
          .emailTitle = QStringLiteral("Reset Password"),
          .leaveLabel = QStringLiteral("Back to Login"),
          .buttons = PasswordFlowLook::Buttons::grey,
          .labelsAboveFields = false,
          .focusCodeEntry = false,
          .titleSize = 30,
          .subtitleColor = _rgb(AppColors::kSubtleText),
          .subtitleSize = 16,
          .noteBorder = _rgb(AppColors::kPrimaryButton),
          .noteTextSize = 15,
          .codeCellSize = 50,
          .codeCellGap = 14,
          .codeTextSize = 22,
          .codeErrorSize = 14,
          .resendSize = 16,
          .resendWaitingColor = _rgb(AppColors::kSubtleText),
          .eyeSize = 24,
          .gaps = {.emailToNote = 32,
                   .noteToEmailButtons = 0,
                   .titleToNote = 16,
                   .noteToCode = 24,
                   .noteToPasswords = 20,
                   .passwordsToButtons = 28}};
}

}  // namespace

namespace login_screen {

// Sets up the text controllers and the flow, then the header, then an empty stack that _redraw()
// fills with the first form. The order matters: building a form needs _flow, the controllers and
// _switcher.
RightSection::RightSection(QWidget* parent) : QWidget(parent), _doctorController(doctorController()) {
  setObjectName(QStringLiteral("login_right_section"));
  _emailController = new TextController(this);
  _passwordController = new TextController(this);
  // The callbacks below capture the controller this refers to, not a local object, so they hold
  // after the constructor returns for as long as the controller exists.
  DoctorController& doctor = _doctorController;
  _flow = new PasswordFlow(
      {.requestCode = [&doctor](QString email) { return doctor.forgotPassword(std::move(email)); },
       .verifyCode = [&doctor](QString email,
                               QString code) { return doctor.verifyOtp(std::move(email), std::move(code)); },
       .resetPassword =
           [&doctor](QString email, QString code, QString password, QString confirmation) {
             return doctor.resetPassword(std::move(email), std::move(code), std::move(password),
                                         std::move(confirmation));
           }},
      // One address serves the sign-in form and the e-mail step.
      {.email = _emailController, .noteShowsResetAnswer = true}, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // While this is true _onScale() files closures with the header, whose list is kept when forms
  // change. It has to be false again before _redraw() builds the first form.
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
  // _onScale() runs the closure at once, so the logo's 56 above gives way to 64 design units
  // straight away.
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
  // StackAll keeps both forms visible during a fade; the default mode would show the current one
  // alone.
  _switcher->setStackingMode(QStackedLayout::StackAll);
  column->addWidget(host);
  column->addStretch(1);

  connect(&_doctorController, &DoctorController::signInProblemChanged, this, &RightSection::_refreshParts);
  connect(_flow, &PasswordFlow::changed, this, &RightSection::_redraw);
  _redraw();
}

// Derived from the flow each time and not stored, so it cannot drift from the step; _builtState
// remembers which state the form on show was made for.
LoginState RightSection::loginState() const {
  switch (_flow->step()) {
    case PasswordFlow::Step::hidden: return LoginState::login;
    case PasswordFlow::Step::email: return LoginState::forgotPasswordEmail;
    case PasswordFlow::Step::otp: return LoginState::forgotPasswordOtp;
    case PasswordFlow::Step::reset: return LoginState::forgotPasswordReset;
  }
  return LoginState::login;
}

QString RightSection::infoMessage() const { return _flow->message(); }
int RightSection::otpCooldownSeconds() const { return _flow->otpCooldown(); }
int RightSection::resendCooldownSeconds() const { return _flow->resendCooldown(); }
bool RightSection::hasOtpError() const { return _flow->hasOtpError(); }

void RightSection::applyScale() {
  for (const auto& apply : _headerScalers) apply();
  for (const auto& apply : _formScalers) apply();
}

void RightSection::_onScale(std::function<void()> apply) {
  // Applied before it is stored: the part fits the current window from the start, and after the
  // move the function's content is unspecified.
  apply();
  (_buildingHeader ? _headerScalers : _formScalers).push_back(std::move(apply));
}

QWidget* RightSection::_gap(double designHeight) {
  auto* gap = new QWidget;
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  // A form's gap is deleted with its form, so the closure checks before it touches it.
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

// The obscure pointer must lead to something that outlives the button, here a member of the card.
// The icon is left to _refreshParts(), which picks it from the same flag.
QToolButton* RightSection::_eyeButton(const QString& objectName, bool* obscure) {
  auto* eye = new QToolButton;
  eye->setObjectName(objectName);
  eye->setAutoRaise(true);
  // Reached with Tab after its field; a click leaves the keyboard in the field.
  eye->setFocusPolicy(Qt::TabFocus);
  eye->setCursor(Qt::PointingHandCursor);
  connect(eye, &QToolButton::clicked, this, [this, obscure] {
    *obscure = !*obscure;
    // The step is unchanged, so this only refreshes: the form, its text and the focus stay.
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

// ---- Sign-in form ----

QWidget* RightSection::_buildLoginForm() {
  // Has no parent until _switchForm() adds it to the stack. The texts live in controllers owned by
  // the card, so they outlast the form when the flow replaces it.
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
                                    // Looked up when the e-mail is submitted, because the password
                                    // field is built after this one.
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
  // Kept so that _refreshParts() can update these two in place instead of building the form again.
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
  // Only tells the flow to begin; the form changes when its changed signal arrives at _redraw().
  forgot->setOnTap([this] { _flow->start(); });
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
  // Held until the coroutine ends, so submitting the password field and clicking Login cannot
  // start two sign-ins together.
  const auto running = _signIn.begin();
  if (!running) co_return;
  // Copied before the wait: the failed and the successful record both need it, even when the card
  // and its controller are gone.
  const QString email = _emailController->text();
  if (!_formKey || !_formKey->validate()) {
    showError(QStringLiteral("Please fill detail correctly"));
    // A form that fails its checks counts as a failed login as well, without a call to the doctor
    // controller.
    clarityController().trackLogin(email, false);
    co_return;
  }
  QPointer<RightSection> self(this);
  const bool signedIn = co_await _doctorController.login(email, _passwordController->text());
  // Analytics and navigation are the application's; only the screen itself
  // may be gone by now.
  if (!signedIn) {
    // No message is shown from here: a reason, if there is one, arrives through
    // signInProblemChanged and _refreshParts() puts it on the card.
    clarityController().trackLogin(email, false);
    co_return;
  }
  clarityController().trackLogin(email, true);
  clarityController().trackPageView(QStringLiteral("dashboard"));
  // If the card went away during the wait the sign-in is still recorded, but the user is not
  // pulled to the dashboard.
  if (!self) co_return;
  AuthNavigation::openDashboard();
  AuthNavigation::startPatientListFetch();
}

QWidget* RightSection::_buildCurrentStateContent() {
  if (_flow->step() == PasswordFlow::Step::hidden) return _buildLoginForm();
  // Made on first use and kept for the whole run, so steps built later share it and may refer to
  // it.
  static const PasswordFlowLook look = _signInLook();
  auto* step = new PasswordFlowStep(*_flow, look);
  _parts.flowStep = step;
  // Already at this scale: only later changes of the window apply again.
  _formScalers.push_back([step = QPointer<PasswordFlowStep>(step)] {
    if (step) step->applyScale();
  });
  return step;
}

// ---- Drawing ----

void RightSection::_redraw() {
  // The first call has no form, so it builds one even if the state matches _builtState's starting
  // value.
  if (!_currentForm || _builtState != loginState()) _switchForm();
  _refreshParts();
}

// Ends a running fade, retires the old form, builds the new one and starts the fade between them.
// If the code step comes while the sign-in form still fades behind the e-mail step, the sign-in
// form goes at once, so no more than two forms overlap.
void RightSection::_switchForm() {
  _finishFade();
  QWidget* old = _currentForm;
  if (old != nullptr) {
    // The old form only fades out: it takes no input and hands no focus on.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && old->isAncestorOf(focus)) focus->clearFocus();
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Emptied before the build, which fills both again; doing it later would lose the new form's
  // parts.
  _parts = {};
  _formScalers.clear();
  _builtState = loginState();
  QWidget* form = _buildCurrentStateContent();
  _switcher->addWidget(form);
  // The stack makes only its first widget current by itself, so a later form is shown and brought
  // to the front here.
  form->show();
  form->raise();
  _currentForm = form;

  // The first form has nothing to fade from and appears at full opacity.
  if (old != nullptr) {
    _fadingForm = old;
    auto* outEffect = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(outEffect);
    auto* inEffect = new QGraphicsOpacityEffect(form);
    // Starts clear, so the new form does not flash at full strength before the first animation
    // step.
    inEffect->setOpacity(0);
    form->setGraphicsEffect(inEffect);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(LoginScreen::kFormFadeMs);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    // A widget deletes its effect when it goes or gets another one, so the closure has to check
    // both.
    QPointer<QGraphicsOpacityEffect> outGuard(outEffect);
    QPointer<QGraphicsOpacityEffect> inGuard(inEffect);
    connect(_fade, &QVariantAnimation::valueChanged, this, [outGuard, inGuard](const QVariant& value) {
      // At 0.25 the old form stands at 0.75 and the new one at 0.25.
      if (outGuard) outGuard->setOpacity(1 - value.toReal());
      if (inGuard) inGuard->setOpacity(value.toReal());
    });
    connect(_fade, &QVariantAnimation::finished, this, &RightSection::_finishFade);
    _fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // Sent after the swap, so a listener finds the new form in place. The first one goes out from
  // the constructor, before anyone outside can connect.
  emit loginStateChanged(loginState());
}

// Serves both the natural end of a fade and one cut short by another swap; with no fade under way
// it only clears what is already clear.
void RightSection::_finishFade() {
  if (_fade) {
    // Cut off first, so that nothing stop() emits comes back into this card.
    _fade->disconnect(this);
    _fade->stop();
  }
  if (_fadingForm) {
    // Hidden now so that it leaves the screen at once, and deleted later because this may run
    // inside a handler of one of the form's own widgets.
    _fadingForm->hide();
    _fadingForm->deleteLater();
  }
  _fadingForm = nullptr;
  // Removing the effect deletes it and leaves the form fully opaque, even if the fade stopped
  // half-way.
  if (_currentForm) _currentForm->setGraphicsEffect(nullptr);
}

// Copies the current state into the widgets on show. The tests are needed because _parts holds
// just what the present form filled in: a flow step sets no passwordField here, and the sign-in
// form sets no flowStep.
void RightSection::_refreshParts() {
  if (_parts.signInProblem) {
    _parts.signInProblem->setText(_doctorController.signInProblem());
    _parts.signInProblem->setVisible(!_doctorController.signInProblem().isEmpty());
  }
  if (_parts.passwordField) _parts.passwordField->setObscure(_obscurePassword);
  if (_parts.passwordEye) {
    const QString icon = _obscurePassword ? QStringLiteral("assets/images/ic_eye.svg")
                                          : QStringLiteral("assets/images/ic_eye_off.svg");
    _parts.passwordEye->setIcon(QIcon(assetResourcePath(icon)));
  }
  if (_parts.flowStep) _parts.flowStep->refresh();
}

}  // namespace login_screen

// Wraps the card in its frame, sets the links and the version label, and passes each rescale on to
// both the label's font and the card.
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

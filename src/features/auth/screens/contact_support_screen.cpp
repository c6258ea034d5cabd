/*
 * Builds the two cards for writing to support, the form and its confirmation, each inside a
 * LoginFrame on its own screen. While a card is built, parts whose size follows the window add
 * closures to _scalers; applyScale() runs them at the end of the constructor and again whenever
 * the frame reports a rescale. Sending checks the form, waits for the global controller to create
 * the ticket and then pushes the confirmation, whose button pops both screens and so uncovers the
 * one that opened the form.
 */
#include "features/auth/screens/contact_support_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/constants/build_settings.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "features/auth/widgets/login_frame.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/app_text_field_border.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/navigator.h"
#include "state/controllers.h"
#include "state/global_controller.h"

namespace {

// A window 1500 wide gives a button 180 wide.
constexpr double kButtonWidthShare = 0.12;

QColor _contactRgb(QRgb value) { return QColor::fromRgba(value); }

// A fixed-height gap whose height follows the window.
QWidget* _gap(std::vector<std::function<void()>>& scalers, double designHeight) {
  // Has no parent yet; the caller's layout takes it into the card. The closure keeps a plain
  // pointer, so the gap must live as long as the scalers list.
  auto* gap = new QWidget;
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  scalers.push_back([gap, designHeight] { gap->setFixedHeight(qRound(design::h(designHeight))); });
  return gap;
}

QLabel* _title(std::vector<std::function<void()>>& scalers, const QString& text) {
  auto* title = new QLabel(text);
  title->setObjectName(QStringLiteral("contact_title"));
  setFieldTextColor(title, _contactRgb(AppColors::kPrimaryButton));
  scalers.push_back([title] { title->setFont(fieldFont(design::sp(30), 700)); });
  return title;
}

// Keeps an AppButton at its share of the window's width.
void _followWindowWidth(std::vector<std::function<void()>>& scalers, AppButton* button) {
  scalers.push_back([button] {
    // Params are copied, changed in width alone and put back, so the text and tap handler stay.
    AppButton::Params params = button->params();
    params.width = DesignScale::windowSize().width() * kButtonWidthShare;
    button->setParams(params);
  });
}

// Both pages link to the one contact document.
QList<LoginFrameLink> _contactLinks(const QString& prefix) {
  // The prefix tells the two screens' links apart, as in contact_terms and contact_success_terms.
  const QString address = BuildSettings::contactDocUrl();
  return {{QStringLiteral("Terms & Condition"), prefix + QStringLiteral("_terms"), address},
          {QStringLiteral("Privacy Policy"), prefix + QStringLiteral("_privacy"), address}};
}

}  // namespace

namespace contact_screen {

namespace {
// Design units from the card's content top to the header; with the form's
// own height this keeps it centred while no error line shows.
constexpr double kContactCardTopInset = 10;
}  // namespace

// Stacks header, picture, fields and button from top to bottom, with gaps between them. Sizes are
// not final until applyScale() at the end, so a closure added after that call would not take
// effect until the next rescale.
RightSection::RightSection(const QString& email, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("contact_right_section"));
  // Both controllers belong to the card rather than to the fields, so send() can read the texts
  // straight from them.
  _emailController = new TextController(email, this);
  _messageController = new TextController(this);
  _formKey = new FormValidation(this);
  _formKey->setValidateOnUserInteraction(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Anchored at the top rather than centred: the error lines that appear
  // under the fields grow the form downwards and move nothing above them.
  column->addWidget(_gap(_scalers, kContactCardTopInset));

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* backIcon = showLocalSvg(QStringLiteral("assets/images/ic_back.svg"), 28, 28);
  auto* back = new AppButton({.text = QString(),
                              .onTap =
                                  [] {
                                    if (Navigator* navigator = Navigator::root()) navigator->pop();
                                  },
                              .isFilled = false,
                              .leading = backIcon},
                             header);
  back->setObjectName(QStringLiteral("contact_back"));
  headerRow->addWidget(back, 0, Qt::AlignVCenter);
  auto* headerGap = new QWidget(header);
  headerRow->addWidget(headerGap);
  headerRow->addWidget(_title(_scalers, QStringLiteral("Contact Support")), 0, Qt::AlignVCenter);
  headerRow->addStretch(1);
  _scalers.push_back([backIcon, headerGap] {
    const int side = qRound(design::w(28));
    backIcon->setFixedSize(side, side);
    headerGap->setFixedWidth(qRound(design::w(12)));
  });
  column->addWidget(header);
  column->addWidget(_gap(_scalers, 12));

  auto* picture = showLocalSvg(QStringLiteral("assets/images/contact_support.svg"), 320, 220);
  picture->setObjectName(QStringLiteral("contact_picture"));
  _scalers.push_back([picture] { picture->setFixedSize(qRound(design::w(320)), qRound(design::h(220))); });
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addWidget(_gap(_scalers, 12));

  auto* emailField = new AppTextField({.label = QStringLiteral("Email"),
                                       .controller = _emailController,
                                       .hint = QStringLiteral("Enter Email Address"),
                                       .validator = &Validation::validateEmail},
                                      this);
  emailField->setObjectName(QStringLiteral("contact_email"));
  // Joined to the form so that validate() in send() covers this field; one left out would be sent
  // unchecked.
  _formKey->add(emailField);
  column->addWidget(emailField);
  column->addWidget(_gap(_scalers, 20));

  auto* message = new AppTextFieldBorder({.label = QStringLiteral("Write Message"),
                                          .hint = QStringLiteral("type here"),
                                          .controller = _messageController,
                                          .lines = 4,
                                          .validator = &Validation::validateField,
                                          .fontWeight = 400},
                                         this);
  message->setObjectName(QStringLiteral("contact_message"));
  _formKey->add(message);
  column->addWidget(message);
  column->addWidget(_gap(_scalers, 20));

  // The tap drops the returned task; with QCoro the coroutine runs on without it, so send() has to
  // deal with every outcome itself.
  auto* sendButton = new AppButton({.text = QStringLiteral("Send"), .onTap = [this] { send(); }}, this);
  sendButton->setObjectName(QStringLiteral("contact_send"));
  _followWindowWidth(_scalers, sendButton);
  column->addWidget(sendButton, 0, Qt::AlignHCenter);
  column->addStretch(1);

  applyScale();
}

void RightSection::applyScale() {
  for (const auto& apply : _scalers) apply();
}

QCoro::Task<void> RightSection::send() {
  // The guard lives in the coroutine's frame across the wait, so a second tap before the answer
  // finds running false and returns.
  const auto running = _sending.begin();
  if (!running) co_return;
  // Nothing leaves the form while a field fails; the guard ends with this return, so the next tap
  // can try again.
  if (!_formKey->validate()) {
    showError(QStringLiteral("Please fill detail correctly"));
    co_return;
  }
  // The card can be deleted during the wait. After it, the code goes through self and the root
  // navigator and no longer through this.
  QPointer<RightSection> self(this);
  const bool sent = co_await globalController().createSupportTicket(_emailController->text(), _messageController->text());
  // A refused ticket ends here without a message from this method, and the typed text stays for
  // another try.
  if (!sent || !self) co_return;
  // Only while this screen is still the one on top; one closed meanwhile opens nothing.
  QWidget* screen = self->parentWidget();
  while (screen != nullptr && qobject_cast<ContactScreen*>(screen) == nullptr) screen = screen->parentWidget();
  // The loop above climbs parents because the card sits inside the frame, not directly in the
  // screen; it ends with null if no ContactScreen holds the card.
  Navigator* navigator = Navigator::root();
  if (screen == nullptr || navigator == nullptr || navigator->top() != screen) co_return;
  navigator->push(new ContactSuccessScreen());
}

}  // namespace contact_screen

namespace contact_success_screen {

RightSection::RightSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("contact_success_right_section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // This stretch and the one at the end centre the fixed content, which has no error lines to make
  // it grow.
  column->addStretch(1);

  auto* title = _title(_scalers, QStringLiteral("Message Sent"));
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(_gap(_scalers, 16));

  auto* picture = showLocalSvg(QStringLiteral("assets/images/message_sent.svg"), 212, 250);
  picture->setObjectName(QStringLiteral("contact_success_picture"));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addWidget(_gap(_scalers, 16));

  auto* text = new QLabel(
      QStringLiteral("Message has been sent successfully!\nWe will get back to you within 48 hours!"), this);
  text->setObjectName(QStringLiteral("contact_success_text"));
  text->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(text, _contactRgb(AppColors::kBodyDarkGrey));
  _scalers.push_back([text] { text->setFont(fieldFont(design::sp(18))); });
  column->addWidget(text);
  column->addWidget(_gap(_scalers, 24));

  // Two pops are right because send() pushes this screen only while the contact screen is on top,
  // so that one lies directly beneath.
  auto* goBack = new AppButton({.text = QStringLiteral("Go Back"),
                                .onTap =
                                    [] {
                                      // The confirmation and the contact screen under it.
                                      if (Navigator* navigator = Navigator::root()) {
                                        navigator->pop();
                                        navigator->pop();
                                      }
                                    }},
                               this);
  goBack->setObjectName(QStringLiteral("contact_success_go_back"));
  // Mouse events for the button pass through eventFilter() before the button sees them.
  goBack->installEventFilter(this);
  // Counts from construction, which send() follows at once with the push.
  _shown.start();
  _followWindowWidth(_scalers, goBack);
  column->addWidget(goBack, 0, Qt::AlignHCenter);
  column->addStretch(1);

  applyScale();
}

void RightSection::applyScale() {
  for (const auto& apply : _scalers) apply();
}

namespace {
// One value for all cards, read at each mouse event, so a change also reaches a card already open.
std::chrono::milliseconds& _arrivalGuard() {
  static std::chrono::milliseconds guard = RightSection::kArrivalGuard;
  return guard;
}
}  // namespace

void RightSection::setArrivalGuard(std::chrono::milliseconds guard) { _arrivalGuard() = guard; }

// Returning true swallows the event. With 800 ms, a release after 300 ms is lost and a press at
// 800 ms gets through; key events are not held back, so the keyboard works from the start.
bool RightSection::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      if (_shown.elapsed() < _arrivalGuard().count()) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace contact_success_screen

ContactScreen::ContactScreen(QString email, QWidget* parent) : FadeInRoute(parent), _email(std::move(email)) {
  setObjectName(QStringLiteral("contact_screen"));
  // Takes _email, since the parameter was moved from in the initialiser list and may be empty
  // here.
  auto* card = new contact_screen::RightSection(_email);
  LoginFrame::Params params;
  params.cardHeightShare = 0.7;
  params.linksBottomShare = 0.11;
  params.linkColor = _contactRgb(AppColors::kMutedText);
  params.links = _contactLinks(QStringLiteral("contact"));
  _frame = new LoginFrame(params, card);
  connect(_frame, &LoginFrame::rescaled, card, &contact_screen::RightSection::applyScale);
  setContent(_frame);
}

ContactSuccessScreen::ContactSuccessScreen(QWidget* parent) : FadeInRoute(parent) {
  setObjectName(QStringLiteral("contact_success_screen"));
  auto* card = new contact_success_screen::RightSection;
  LoginFrame::Params params;
  params.cardHeightShare = 0.65;
  params.linksBottomShare = 0.135;
  params.cornerRadius = 40;
  params.roundRightCorners = false;
  params.linkColor = _contactRgb(AppColors::kMutedText);
  params.links = _contactLinks(QStringLiteral("contact_success"));
  _frame = new LoginFrame(params, card);
  connect(_frame, &LoginFrame::rescaled, card, &contact_success_screen::RightSection::applyScale);
  setContent(_frame);
}

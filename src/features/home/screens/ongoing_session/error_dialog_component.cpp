/*
 * Shows one error of a patient on a widget with two faces: the error with its commands, and the
 * question before a terminate. setError() hands in the list and the two positions, and _refresh()
 * derives texts and button states from those members and from the controller's current card.
 * Resume goes through SessionCommandService and holds its button until the answer has come and a
 * lockout has run out. Terminate first turns to the question, and _doTerminate() sends it. _shown
 * records which patient and session the page stands for, so a late answer or an open question is
 * not applied to another one.
 */
#include "features/home/screens/ongoing_session/error_dialog_component.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "data/models/error_calculator.h"
#include "features/home/widgets/home_text.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/new_app_button.h"
#include "live/session_command_service.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"

namespace {
// One value shared by all pages. It is read when a lockout starts, so a change leaves a timer that
// is already running as it was.
std::chrono::milliseconds& resumeLockout() {
  static std::chrono::milliseconds lockout = ErrorDialogComponent::kResumeLockout;
  return lockout;
}

// A red circle holding "!".
class AlertMark final : public QWidget {
 public:
  explicit AlertMark(QWidget* parent) : QWidget(parent) {
    design::follow(this, [this] {
      const int side = qRound(design::w(24));
      setFixedSize(side, side);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kSessionRed));
    painter.drawEllipse(QRectF(rect()));
    QFont bold = font();
    // The font follows the circle: at 24 px high the mark is 16 px, rounded from 15.6.
    bold.setPixelSize(qRound(height() * 0.65));
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(QColor::fromRgba(AppColors::kWhite));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
  }
};

// A filled button has white text on the colour; an outlined one uses the colour for its text. The
// key becomes the object name.
NewAppButton* button(const char* key, const QString& label, bool filled, QRgb color, std::function<void()> tap,
                     QWidget* parent) {
  auto* b = new NewAppButton({.label = label,
                              .color = QColor::fromRgba(color),
                              .textColor = QColor::fromRgba(filled ? AppColors::kWhite : color),
                              .fontSize = 15,
                              .fontWeight = QFont::DemiBold,
                              .height = design::h(44),
                              .isFilled = filled,
                              .onTap = std::move(tap)},
                             parent);
  b->setObjectName(QLatin1String(key));
  return b;
}
}  // namespace

void ErrorDialogComponent::setResumeLockout(std::chrono::milliseconds lockout) { resumeLockout() = lockout; }

ErrorDialogComponent::ErrorDialogComponent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("error_dialog_component"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _faces = new QStackedWidget(this);
  outer->addWidget(_faces);

  auto* page = new QWidget(_faces);
  auto* column = new QVBoxLayout(page);
  auto* headerRow = new QHBoxLayout();
  auto* mark = new AlertMark(page);
  headerRow->addStretch(1);
  headerRow->addWidget(mark);
  _header = centredHomeText("error_dialog_header", 15, QFont::DemiBold, AppColors::kSessionRed, page);
  // The header shares one row with the mark, so it stays on a single line.
  _header->setWordWrap(false);
  headerRow->addWidget(_header);
  headerRow->addStretch(1);
  column->addLayout(headerRow);

  // For the auto-terminate stage this block stands in for the title and message below; _refresh()
  // shows one or the other.
  _countdown = new QWidget(page);
  auto* countdownColumn = new QVBoxLayout(_countdown);
  countdownColumn->setContentsMargins(0, 0, 0, 0);
  _countdownNumber = centredHomeText("error_dialog_countdown", 44, QFont::Bold, AppColors::kSessionRed, _countdown);
  countdownColumn->addWidget(_countdownNumber);
  countdownColumn->addWidget(
      centredHomeText("error_dialog_countdown_caption", 13, QFont::Normal, AppColors::kBodyDarkGrey, _countdown));
  // The label is found by its object name, so this string and the key given above must stay equal.
  // findChild() returns null when nothing matches.
  _countdown->findChild<QLabel*>(QStringLiteral("error_dialog_countdown_caption"))
      ->setText(QStringLiteral("seconds until auto-terminate"));
  _countdownMessage =
      centredHomeText("error_dialog_countdown_message", 14, QFont::Normal, AppColors::kValueText, _countdown);
  countdownColumn->addWidget(_countdownMessage);
  column->addWidget(_countdown);

  _title = centredHomeText("error_dialog_title", 18, QFont::Bold, AppColors::kSessionRed, page);
  column->addWidget(_title);
  _message = centredHomeText("error_dialog_message", 14, QFont::Normal, AppColors::kValueText, page);
  column->addWidget(_message);
  column->addStretch(1);

  auto* commands = new QHBoxLayout();
  _resume = button("error_dialog_resume", QStringLiteral("Resume Session"), true, AppColors::kSessionGreen,
                   [this] { _sendResume(); }, page);
  _terminate = button("error_dialog_terminate", QStringLiteral("Terminate Session"), false, AppColors::kSessionRed,
                      [this] { _sendTerminate(); }, page);
  commands->addWidget(_resume);
  commands->addWidget(_terminate);
  column->addLayout(commands);
  // A second Terminate button with a row of its own, for the backgrounded app, where Resume is not
  // offered. _refresh() never shows both Terminate buttons at once.
  _terminateBackgrounded = button("error_dialog_terminate_backgrounded", QStringLiteral("Terminate Session"), false,
                                  AppColors::kSessionRed, [this] { _sendTerminate(); }, page);
  column->addWidget(_terminateBackgrounded);
  _removeButton = button("error_dialog_remove", QStringLiteral("Remove patient from active list"), false,
                         AppColors::kPrimaryButton, [this] { _remove(); }, page);
  column->addWidget(_removeButton);
  // This must be the first face added: _refresh() picks index 0 for the error and index 1 for the
  // question.
  _faces->addWidget(page);

  auto* confirm = new QWidget(_faces);
  confirm->setObjectName(QStringLiteral("error_dialog_confirm"));
  auto* confirmColumn = new QVBoxLayout(confirm);
  confirmColumn->addStretch(1);
  auto* heading = centredHomeText("error_dialog_confirm_title", 18, QFont::Bold, AppColors::kValueText, confirm);
  heading->setText(QStringLiteral("Terminate Session"));
  confirmColumn->addWidget(heading);
  auto* question =
      centredHomeText("error_dialog_confirm_question", 14, QFont::Normal, AppColors::kBodyDarkGrey, confirm);
  question->setText(QStringLiteral("Are you sure you want to terminate this session?"));
  confirmColumn->addWidget(question);
  auto* answers = new QHBoxLayout();
  // One handler for both ways out of the question, the Cancel button and the keys held by
  // holdConfirmKeys().
  const auto cancelConfirm = [this] {
    _showConfirm = false;
    _refresh();
  };
  auto* cancel = button("error_dialog_confirm_cancel", QStringLiteral("Cancel"), false, AppColors::kPrimaryButton,
                        cancelConfirm, confirm);
  answers->addWidget(cancel);
  holdConfirmKeys(confirm, cancel, cancelConfirm);
  answers->addWidget(button("error_dialog_confirm_terminate", QStringLiteral("Terminate"), true,
                            AppColors::kSessionRed, [this] { _doTerminate(); }, confirm));
  confirmColumn->addLayout(answers);
  confirmColumn->addStretch(1);
  _faces->addWidget(confirm);
  design::follow(this, [=] {
    column->setContentsMargins(qRound(design::w(24)), qRound(design::h(12)), qRound(design::w(24)),
                               qRound(design::h(8)));
    column->setSpacing(qRound(design::h(10)));
    headerRow->setSpacing(qRound(design::w(8)));
    commands->setSpacing(qRound(design::w(12)));
    confirmColumn->setContentsMargins(qRound(design::w(24)), qRound(design::h(16)), qRound(design::w(24)),
                                      qRound(design::h(12)));
    confirmColumn->setSpacing(qRound(design::h(12)));
    answers->setSpacing(qRound(design::w(12)));
  });

  _lockout = new QTimer(this);
  // Fires once for each start. Its timeout is what enables Resume again after an answer.
  _lockout->setSingleShot(true);
  connect(_lockout, &QTimer::timeout, this, [this] {
    _isSending = false;
    _refresh();
  });
  // There are no errors yet, so this first pass hides the command buttons until setError() is
  // called.
  _refresh();
}

// Called on each rebuild of the card, even with an unchanged list, because the ids that the
// buttons need can arrive later than the errors. The positions are stored first, since _cardKey()
// and _sessionInstanceId() look up the card through them.
void ErrorDialogComponent::setError(const QList<SessionErrorModel>& errors, int patientIndex, int errorIndex) {
  _errors = errors;
  _patientIndex = patientIndex;
  _errorIndex = errorIndex;
  // The list may put another patient, or another session, in this place: a
  // question or a lockout asked for there never carries over to it.
  Place now{_cardKey(), _sessionInstanceId()};
  // Only two known and different ids count as a change of session. Example: A is shown, then the
  // id is missing, then B arrives. The gap keeps A in _shown, so B is still compared with A and
  // resets the page; without that the change would go unnoticed.
  const bool sessionChanged = now.session && _shown.session && *now.session != *_shown.session;
  if (now.key != _shown.key || sessionChanged) {
    _showConfirm = false;
    _isSending = false;
    // A timer left running would release a Resume that was sent later for the new patient or
    // session.
    _lockout->stop();
  } else if (!now.session) {
    // The same patient's session not known for a moment is still the one seen.
    now.session = _shown.session;
  }
  _shown = now;
  _refresh();
}

// The pointer leads into the controller's list and is good only until that list changes. It is
// looked up anew for each use and not stored.
const PatientInformationData* ErrorDialogComponent::_card() const {
  const auto& cards = HomeController::to().activePatients();
  if (_patientIndex < 0 || _patientIndex >= cards.size()) return nullptr;
  return &cards[_patientIndex];
}

int ErrorDialogComponent::_cardKey() const {
  const PatientInformationData* card = _card();
  // -1 stands for no card at this position, so losing the card also counts as a change of place in
  // setError().
  return card ? card->patientKey : -1;
}

// Takes the first run of digits directly followed by "s": "Ending in 45s" gives "45". A title
// without one gives an ellipsis, so the large number is not left blank.
QString ErrorDialogComponent::countdownNumber(const QString& title) {
  static const QRegularExpression seconds(QStringLiteral("(\\d+)s"));
  const QRegularExpressionMatch match = seconds.match(title);
  return match.hasMatch() ? match.captured(1) : QStringLiteral("\u2026");
}

std::optional<QString> ErrorDialogComponent::_patientId() const {
  const PatientInformationData* card = _card();
  if (!card) return std::nullopt;
  return card->patientId();
}

std::optional<QString> ErrorDialogComponent::_sessionInstanceId() const {
  const PatientInformationData* card = _card();
  if (!card) return std::nullopt;
  const QString id = card->sessionData.value().sessionInstanceId;
  // An empty id is treated as not known, which hides Resume and Terminate and stops a command from
  // being sent with it.
  if (id.isEmpty()) return std::nullopt;
  return id;
}

// Each change of state ends here, and the widgets are set from the members alone. Calling it again
// without a change gives the same result.
void ErrorDialogComponent::_refresh() {
  _faces->setCurrentIndex(_showConfirm ? 1 : 0);
  // Happens before the first setError() and when the list has become shorter than this page's
  // position. The commands go, as there is no error for them to act on.
  if (_errorIndex < 0 || _errorIndex >= _errors.size()) {
    _resume->hide();
    _terminate->hide();
    _terminateBackgrounded->hide();
    _removeButton->hide();
    return;
  }
  const SessionErrorModel& error = _errors[_errorIndex];
  // Positions count from 0 but are shown from 1: index 1 of three errors reads "Error 2 of 3".
  _header->setText(QStringLiteral("Error %1 of %2").arg(_errorIndex + 1).arg(_errors.size()));
  const bool countdown = error.stage == PatientInactiveStage::autoTerminateCountdown;
  _countdown->setVisible(countdown);
  _title->setVisible(!countdown);
  _message->setVisible(!countdown);
  if (countdown) {
    _countdownNumber->setText(countdownNumber(error.title));
    _countdownMessage->setText(error.message);
  } else {
    _title->setText(error.title);
    _message->setText(error.message);
  }

  // Resume and Terminate are sent with both ids, so neither is offered while one is missing.
  const bool idsKnown = _patientId() && _sessionInstanceId();
  const ErrorCommands commands = errorCommandsFor(error.protocol, error.stage);
  const bool backgrounded = error.protocol == EnumErrorProtocol::patientAppBackgrounded;
  _resume->setVisible(!backgrounded && idsKnown && commands.resumeSession);
  // Disabled and not hidden while a command is under way, so the row keeps its layout.
  _resume->setEnabled(!_isSending);
  _terminate->setVisible(!backgrounded && idsKnown && commands.terminateSession);
  _terminateBackgrounded->setVisible(backgrounded && idsKnown && commands.terminateSession);
  // Needs no ids: removal works by the card's position in the list.
  _removeButton->setVisible(commands.removeFromActiveList);
}

void ErrorDialogComponent::_sendResume() {
  // Checked again here and not left to the button state, because the error is read by index
  // further down.
  if (_isSending || _errorIndex < 0 || _errorIndex >= _errors.size()) return;
  const auto patientId = _patientId();
  const auto sessionInstanceId = _sessionInstanceId();
  if (!patientId || !sessionInstanceId) return;
  auto* commands = Registry::instance().find<SessionCommandService>();
  // Disabled from the tap on: a second tap while the broker has not answered
  // yet would send the command twice.
  _isSending = true;
  _refresh();
  // Without the service this takes the same path as a failed delivery, so the user gets a message
  // and the lockout frees the button again.
  if (commands == nullptr) {
    _afterSend(false, _shown);
    return;
  }
  const QString errorCode = toWire(_errors[_errorIndex].protocol);
  // sentFor is a copy of the place at the moment of sending, since _shown may have moved on when
  // the answer comes. With this page as the context object, the callback is not run once the page
  // is gone.
  QCoro::connect(commands->sendResume(errorCode, *patientId, *sessionInstanceId), this,
                 [this, sentFor = _shown](bool delivered) { _afterSend(delivered, sentFor); });
}

void ErrorDialogComponent::_afterSend(bool delivered, const Place& sentFor) {
  // Another patient or session in this place meanwhile: their Resume, and a
  // resume of theirs still on its way, are not this answer's to hold or release.
  const bool samePlace = sentFor == _shown;
  if (samePlace) {
    // Set again because the place may have changed and come back while the answer was on its way,
    // and setError() clears the flag on each change. The button is then held for the lockout in
    // that case too.
    _isSending = true;
    _refresh();
  }
  // The message appears even if the page has moved on, since the command was sent all the same.
  if (delivered) {
    showTitledSnack({.title = QStringLiteral("Command sent"), .message = QStringLiteral("Resume command sent to patient.")});
  } else {
    showTitledSnack(
        {.title = QStringLiteral("Not delivered"), .message = QStringLiteral("Could not reach the broker. Please retry.")});
  }
  // Started after a failure as well: the timeout is what clears _isSending here, so without it
  // Resume would stay disabled for this session.
  if (samePlace) _lockout->start(resumeLockout());
}

// Sends nothing; it only turns to the question, and only while there is a session to ask about.
void ErrorDialogComponent::_sendTerminate() {
  if (!_patientId() || !_sessionInstanceId()) return;
  _showConfirm = true;
  _refresh();
}

void ErrorDialogComponent::_doTerminate() {
  _showConfirm = false;
  _refresh();
  // Read again and not kept from the first tap, because the card can change while the question is
  // open. If an id is gone by now, the question just closes and nothing is sent.
  const auto patientId = _patientId();
  const auto sessionInstanceId = _sessionInstanceId();
  if (!patientId || !sessionInstanceId) return;
  // The live core removes the card once the broker acknowledged, or keeps it
  // and says "Not delivered" itself: nothing more to tell here.
  HomeActions::runDetached(HomeController::to().terminateAndDismiss(*patientId, *sessionInstanceId));
}

// Uses the position from the latest setError(), so the page must be told whenever the card moves
// in the list.
void ErrorDialogComponent::_remove() { HomeController::to().dismissActivePatient(_patientIndex); }

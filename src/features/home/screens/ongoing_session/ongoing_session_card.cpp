/*
 * Shows one patient's running session as a card and lets the user end it after a question. The
 * constructor builds the widgets once; setPatient then stores a patient and ties the refresh
 * methods to that patient's live holders. Those methods read _patient anew on each call and take
 * no values from the signals. Terminating runs in two steps, first the cover with the question,
 * then the call to HomeController, and _showConfirm links that path to the border colour. The
 * static helpers turn raw model values into the texts on the labels.
 */
#include "features/home/screens/ongoing_session/ongoing_session_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/ongoing_session/brain_impedance_ui.h"
#include "features/home/screens/ongoing_session/custom_battery_icon.h"
#include "features/home/screens/ongoing_session/info_mark.h"
#include "features/home/screens/ongoing_session/session_phase_strip.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/rounded_fill.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/new_app_button.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"

namespace {
// Only the first letter of the whole string is raised and the rest is lowered, so "ANNA MARIA"
// becomes "Anna maria". serialText splits at spaces first to get each word raised.
QString capitalised(const QString& word) {
  if (word.isEmpty()) return word;
  return word.left(1).toUpper() + word.mid(1).toLower();
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  followDesignFont(label, 12, QFont::DemiBold, 0.6);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kDataLabel));
  label->setPalette(palette);
  return label;
}

// The key becomes the object name, not the text. The label starts empty, and the caller or a
// refresh method fills it.
QLabel* value(const char* key, QWidget* parent, double size = 20) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(key));
  followDesignFont(label, size, QFont::Bold);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kValueText));
  label->setPalette(palette);
  return label;
}

// The layout moves both widgets into box, whatever parent they were made with, so hiding the
// returned box hides caption and value together. _taskColumn relies on this.
QWidget* pair(QLabel* top, QWidget* bottom, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  design::follow(box, [column] { column->setSpacing(qRound(design::h(4))); });
  column->addWidget(top);
  column->addWidget(bottom);
  return box;
}

// A small drawn mark: a ring with "i" (information) or a filled dot.
class Mark final : public QWidget {
 public:
  Mark(bool info, double side, QRgb color, QWidget* parent) : QWidget(parent), _info(info), _color(color) {
    design::follow(this, [this, side] {
      // Scaled from design units but held at 6 pixels or more, so the mark stays visible at a
      // small scale.
      const int s = qMax(6, qRound(design::w(side)));
      setFixedSize(s, s);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(_color);
    if (!_info) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(QRectF(rect()));
      return;
    }
    // The ring is pulled in by 0.35 here and paintInfoMark takes off half the 1.3 stroke, 0.65, so
    // the centre of the stroke runs 1 pixel inside the widget and its smoothed edge is not
    // clipped.
    paintInfoMark(painter, QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), color, 1.3);
  }

 private:
  bool _info;
  QRgb _color;
};

// The dimmed cover with the terminate question, over the whole card.
class ConfirmCover final : public QWidget {
 public:
  explicit ConfirmCover(QWidget* parent) : QWidget(parent) {}

 protected:
  // Uses the same corner radius as the card's own paintEvent, so the dim does not spill past the
  // card's rounded corners.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kConfirmDim));
    painter.drawRoundedRect(rect(), design::r(20), design::r(20));
  }
};
}  // namespace

OngoingSessionCard::OngoingSessionCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ongoing_session_card"));
  auto* column = new QVBoxLayout(this);
  // paintEvent draws a border 2 wide along the edge; this margin keeps the child widgets from
  // covering it.
  const int border = 2;
  column->setContentsMargins(border, border, border, border);
  column->setSpacing(0);

  // Header band.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("session_card_header"));
  auto* headerRow = new QHBoxLayout(header);
  _name = value("session_card_patient_name", header, 18);
  headerRow->addWidget(pair(caption(QStringLiteral("PATIENT"), header), _name, header));
  _userId = value("session_card_patient_id", header, 18);
  _userId->setAlignment(Qt::AlignCenter);
  headerRow->addWidget(pair(caption(QStringLiteral("USER ID"), header), _userId, header));
  auto* batteryRow = new QWidget(header);
  auto* batteryLayout = new QHBoxLayout(batteryRow);
  batteryLayout->setContentsMargins(0, 0, 0, 0);
  _batteryIcon = new CustomBatteryIcon(0, 30, batteryRow);
  batteryLayout->addWidget(_batteryIcon);
  _battery = value("session_card_battery", batteryRow, 18);
  batteryLayout->addWidget(_battery);
  batteryLayout->addStretch(1);
  headerRow->addWidget(pair(caption(QStringLiteral("DEVICE BATTERY"), header), batteryRow, header));
  // Takes up the spare width, which pushes the Terminate button, added further down, to the right
  // end of the header.
  headerRow->addStretch(1);
  // What the console cannot hear or deliver gets a band of its own under the header, across the card: squeezed
  // between the patient's details and the buttons it wrapped into a column that ran under them.
  _linkBand = new QWidget(this);
  _linkBand->setObjectName(QStringLiteral("session_card_link_band"));
  auto* linkRow = new QHBoxLayout(_linkBand);
  _linkNote = new QLabel(_linkBand);
  _linkNote->setObjectName(QStringLiteral("session_card_link_note"));
  _linkNote->setWordWrap(true);
  followDesignFont(_linkNote, 13, QFont::DemiBold);
  QPalette notePalette = _linkNote->palette();
  notePalette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kSessionRed));
  _linkNote->setPalette(notePalette);
  linkRow->addWidget(_linkNote, 1);
  QColor red = QColor::fromRgba(AppColors::kSessionRed);
  QColor redBorder = red;
  redBorder.setAlphaF(0.4);
  _cancelPending = new NewAppButton({.label = QStringLiteral("Cancel"),
                                     .color = QColor::fromRgba(AppColors::kWhite),
                                     .borderColor = redBorder,
                                     .textColor = red,
                                     .fontSize = 13,
                                     .fontWeight = QFont::DemiBold,
                                     .width = design::w(90),
                                     .height = design::h(36),
                                     .onTap =
                                         [this] {
                                           // Controller and patient are looked up when the button
                                           // is pressed, not when it is built, so the tap applies
                                           // to the patient shown at that moment. Without a
                                           // registered controller it does nothing.
                                           if (auto* home = Registry::instance().find<HomeController>()) {
                                             home->cancelPendingTerminate(_patient.patientId());
                                           }
                                         }},
                                    _linkBand);
  _cancelPending->setObjectName(QStringLiteral("session_card_cancel_pending_terminate"));
  _cancelPending->hide();
  linkRow->addWidget(_cancelPending, 0, Qt::AlignVCenter);
  // A hidden widget takes no room in the layout, so the band costs no height until
  // _refreshLinkMarks has something to write.
  _linkBand->hide();
  _terminate = new NewAppButton({.label = QStringLiteral("Terminate Session"),
                                 .color = QColor::fromRgba(AppColors::kDangerFill),
                                 .borderColor = redBorder,
                                 .textColor = red,
                                 .fontSize = 15,
                                 .fontWeight = QFont::DemiBold,
                                 .width = design::w(190),
                                 .height = design::h(44),
                                 .onTap = [this] { _sendTerminate(); }},
                                header);
  _terminate->setObjectName(QStringLiteral("session_card_terminate"));
  headerRow->addWidget(_terminate);
  column->addWidget(header);
  column->addWidget(_linkBand);
  // This stretch and the equal one below the details share the spare height, which keeps the
  // details midway between what is above them and the phase strip.
  column->addStretch(1);

  // Details band.
  auto* details = new QWidget(this);
  auto* detailsRow = new QHBoxLayout(details);
  auto* grid = new QGridLayout();
  _sessionNumber = value("session_card_session_number", details);
  grid->addWidget(pair(caption(QStringLiteral("SESSION NO."), details), _sessionNumber, details), 0, 0);
  _mode = value("session_card_mode", details);
  grid->addWidget(pair(caption(QStringLiteral("MODE"), details), _mode, details), 1, 0);
  _serial = value("session_card_serial", details);
  grid->addWidget(pair(caption(QStringLiteral("DEVICE SERIAL NO."), details), _serial, details), 0, 1);
  auto* statusRow = new QWidget(details);
  auto* statusLayout = new QHBoxLayout(statusRow);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  _statusDot = new Mark(false, 9, AppColors::kSessionGreen, statusRow);
  statusLayout->addWidget(_statusDot);
  _deviceStatus = value("session_card_device_status", statusRow);
  statusLayout->addWidget(_deviceStatus);
  statusLayout->addStretch(1);
  grid->addWidget(pair(caption(QStringLiteral("DEVICE STATUS"), details), statusRow, details), 1, 1);
  auto* durationRow = new QWidget(details);
  auto* durationLayout = new QHBoxLayout(durationRow);
  durationLayout->setContentsMargins(0, 0, 0, 0);
  _duration = value("session_card_duration", durationRow);
  durationLayout->addWidget(_duration);
  _durationInfo = new Mark(true, 16, AppColors::kInfoIcon, durationRow);
  _durationInfo->setToolTip(durationTooltip(false));
  _durationInfo->setObjectName(QStringLiteral("session_card_duration_info"));
  durationLayout->addWidget(_durationInfo);
  durationLayout->addStretch(1);
  grid->addWidget(pair(caption(QStringLiteral("DURATION"), details), durationRow, details), 0, 2);
  _currentCaption = caption(QStringLiteral("CURRENT"), details);
  _current = value("session_card_current", details);
  auto* currentBox = pair(_currentCaption, _current, details);
  // The place stays when the current is hidden during an EEG phase.
  QSizePolicy keep = currentBox->sizePolicy();
  // The flag goes onto the two labels because _refreshSession hides those, not the box around
  // them. Without it the hidden labels would give up their room and the grid could shift whenever
  // an EEG phase starts or ends.
  keep.setRetainSizeWhenHidden(true);
  _currentCaption->setSizePolicy(keep);
  _current->setSizePolicy(keep);
  grid->addWidget(currentBox, 1, 2);
  _currentTask = value("session_card_current_task", details);
  _taskColumn = pair(caption(QStringLiteral("CURRENT TASK"), details), _currentTask, details);
  grid->addWidget(_taskColumn, 0, 3);
  // Only columns 0 to 2 share the spare width. The task column gets no stretch, so it takes what
  // its content needs and leaves the rest to the others.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  detailsRow->addLayout(grid, 1);
  _electrodes = new BrainImpedanceUI(0.4, details);
  detailsRow->addWidget(_electrodes, 0, Qt::AlignVCenter);
  column->addWidget(details);
  column->addStretch(1);

  _strip = new SessionPhaseStrip(this);
  column->addWidget(_strip);

  // The cover is a child of the card but is not added to the column, so it can lie over the other
  // widgets. In return _setShowConfirm and resizeEvent have to give it its size.
  _confirm = new ConfirmCover(this);
  _confirm->setObjectName(QStringLiteral("session_card_confirm"));
  auto* confirmLayout = new QVBoxLayout(_confirm);
  // Rounded like the card it stands on: no white square corners over the dim.
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), _confirm);
  box->setObjectName(QStringLiteral("session_card_confirm_box"));
  auto* boxLayout = new QVBoxLayout(box);
  auto* title = value("session_card_confirm_title", box, 20);
  title->setText(QStringLiteral("Terminate Session"));
  title->setAlignment(Qt::AlignCenter);
  boxLayout->addWidget(title);
  auto* question = new QLabel(QStringLiteral("Are you sure you want to terminate this session?"), box);
  question->setAlignment(Qt::AlignCenter);
  followDesignFont(question, 15, QFont::Normal);
  boxLayout->addWidget(question);
  auto* buttons = new QHBoxLayout();
  auto* cancel = new NewAppButton({.label = QStringLiteral("Cancel"),
                                   .color = QColor::fromRgba(AppColors::kWhite),
                                   .borderColor = QColor::fromRgba(AppColors::kUpdateOutline),
                                   .textColor = QColor::fromRgba(AppColors::kValueText),
                                   .fontSize = 15,
                                   .width = design::w(150),
                                   .height = design::h(44),
                                   .isFilled = false,
                                   .onTap = [this] { _setShowConfirm(false); }},
                                  box);
  cancel->setObjectName(QStringLiteral("session_card_confirm_cancel"));
  auto* confirmTerminate = new NewAppButton({.label = QStringLiteral("Terminate"),
                                             .color = red,
                                             .textColor = QColor::fromRgba(AppColors::kWhite),
                                             .fontSize = 15,
                                             .fontWeight = QFont::DemiBold,
                                             .width = design::w(150),
                                             .height = design::h(44),
                                             .onTap = [this] { _doTerminate(); }},
                                            box);
  confirmTerminate->setObjectName(QStringLiteral("session_card_confirm_terminate"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirmTerminate);
  boxLayout->addLayout(buttons);
  // The alignment keeps the box at its own size in the middle; without it the layout would stretch
  // the box over the cover.
  confirmLayout->addWidget(box, 0, Qt::AlignCenter);
  holdConfirmKeys(_confirm, cancel, [this] { _setShowConfirm(false); });
  _confirm->hide();
  // These distances depend on the design scale, so they are set in the callback and not once
  // above. The capture copies the local layout pointers; references to them would dangle after the
  // constructor returns.
  design::follow(this, [=] {
    headerRow->setContentsMargins(qRound(design::w(28)), qRound(design::h(16)), qRound(design::w(24)),
                                  qRound(design::h(14)));
    headerRow->setSpacing(qRound(design::w(40)));
    linkRow->setContentsMargins(qRound(design::w(28)), qRound(design::h(8)), qRound(design::w(24)), 0);
    linkRow->setSpacing(qRound(design::w(16)));
    batteryLayout->setSpacing(qRound(design::w(6)));
    detailsRow->setContentsMargins(qRound(design::w(28)), 0, qRound(design::w(24)), 0);
    detailsRow->setSpacing(qRound(design::w(24)));
    grid->setHorizontalSpacing(qRound(design::w(24)));
    grid->setVerticalSpacing(qRound(design::h(22)));
    statusLayout->setSpacing(qRound(design::w(6)));
    durationLayout->setSpacing(qRound(design::w(6)));
    boxLayout->setContentsMargins(qRound(design::w(32)), qRound(design::h(24)), qRound(design::w(32)),
                                  qRound(design::h(24)));
    boxLayout->setSpacing(qRound(design::h(14)));
    buttons->setSpacing(qRound(design::w(12)));
  });

  // This signal belongs to the controller and not to a patient, so the connection stays out of
  // _watches and survives setPatient. It is made only if a HomeController is registered by the
  // time the card is built.
  if (auto* home = Registry::instance().find<HomeController>()) {
    connect(home, &HomeController::terminateFailedPatientIdsChanged, this, &OngoingSessionCard::_refreshLinkMarks);
  }
  // _patient is still the empty one here, so these calls give the widgets a defined state before
  // the first setPatient.
  _refreshSession();
  _refreshImpedance();
  _refreshLinkMarks();
}

// Switches the card to another patient, or does nothing when it already follows the same holders
// under the same key and id. Repeated calls for one patient are therefore cheap and leave an open
// terminate question alone. New live values do not need this call; they arrive through the
// notifiers.
void OngoingSessionCard::setPatient(const PatientInformationData& patient) {
  const bool same = patient.sessionData.sharesWith(_patient.sessionData) &&
                    patient.impedanceData.sharesWith(_patient.impedanceData) &&
                    patient.liveDataStaleSince.sharesWith(_patient.liveDataStaleSince) &&
                    patient.patientKey == _patient.patientKey && patient.data.id == _patient.data.id;
  if (same) return;
  // The old connections must go before new ones are made. Otherwise they would pile up with each
  // change of patient, and a former patient's holder could still set off refreshes here.
  for (const auto& watch : std::as_const(_watches)) disconnect(watch);
  _watches.clear();
  // Assigned before connecting, because the connections below are made on this copy and the slots
  // read from it.
  _patient = patient;
  _watches << connect(_patient.sessionData.notifier(), &RxNotifier::changed, this, &OngoingSessionCard::_refreshSession);
  _watches << connect(_patient.impedanceData.notifier(), &RxNotifier::changed, this,
                      &OngoingSessionCard::_refreshImpedance);
  _watches << connect(_patient.liveDataStaleSince.notifier(), &RxNotifier::changed, this,
                      &OngoingSessionCard::_refreshLinkMarks);
  // A new patient in this place never inherits an open question.
  _showConfirm = false;
  // Flag and cover are reset together without going through _setShowConfirm; the update() at the
  // end repaints the border to match.
  _confirm->hide();
  _name->setText(nameHeading(_patient.data));
  _userId->setText(_patient.patientId());
  _refreshSession();
  _refreshImpedance();
  _refreshLinkMarks();
  update();
}

void OngoingSessionCard::setHasErrors(bool hasErrors) {
  // Errors change only the border colour, so a repaint is enough, and an unchanged flag does not
  // cause one.
  if (hasErrors == _hasErrors) return;
  _hasErrors = hasErrors;
  update();
}

// An open question wins over errors: grey while the cover is up, otherwise red with errors and
// green without. paintEvent makes the result half transparent, so this is not the exact colour on
// screen.
QColor OngoingSessionCard::borderColor() const {
  if (_showConfirm) return QColor::fromRgba(AppColors::kSessionGrey);
  return QColor::fromRgba(_hasErrors ? AppColors::kSessionRed : AppColors::kSessionGreen);
}

// Runs on every change of the session holder, so it sets the visibility of the optional parts both
// ways; a part hidden in one phase has to come back in the next.
void OngoingSessionCard::_refreshSession() {
  const SessionData& s = _patient.sessionData.value();
  // An unknown level must not read as a dead headband.
  _battery->setText(s.battery ? QString::number(*s.battery) + QLatin1Char('%') : QStringLiteral("-"));
  _batteryIcon->setVisible(s.battery.has_value());
  // The 0 is only a filler for an unknown level, as the icon is hidden in that case.
  _batteryIcon->setLevel(static_cast<int>(s.battery.value_or(0)));
  _sessionNumber->setText(QString::number(s.sessionNumber));
  _mode->setText(modeText(s.mode));
  _serial->setText(serialText(s.deviceSerialNumber));
  const bool idle = s.mode == EnumSessionState::idle;
  _deviceStatus->setText(idle ? QStringLiteral("IDLE") : QStringLiteral("IN USE"));
  _statusDot->setVisible(!idle);
  // Rounded to whole minutes, so 19.6 gives "20 min".
  _duration->setText(QString::number(qRound(s.sessionDuration)) + QStringLiteral(" min"));
  _durationInfo->setToolTip(durationTooltip(s.eegRequired));
  // Only the two EEG phases hide the current; idle and assessment still show it.
  const bool eegPhase = s.mode == EnumSessionState::preEeg || s.mode == EnumSessionState::postEEG;
  _currentCaption->setVisible(!eegPhase);
  _current->setVisible(!eegPhase);
  _current->setText(currentText(s.currentIntensity));
  // The task depends on the device's own mode text, not on s.mode, and case is ignored, so "tDCS"
  // counts as well. With an empty task the whole column goes, so no caption stands over a blank.
  const bool task = s.currentDeviceMode.toLower() == QLatin1String("tdcs") && !s.currentTask.isEmpty();
  _taskColumn->setVisible(task);
  if (task) _currentTask->setText(formatTaskName(s.currentTask));
  _strip->setSession(s);
  const ImpedanceData& i = _patient.impedanceData.value();
  // setValues takes the qualities and the mode together, so a change of mode alone has to reach
  // the electrodes from here, while _refreshImpedance covers new readings. Keep the order f7, fp1,
  // fp2, f8 the same in both places.
  _electrodes->setValues({i.f7Quality(), i.fp1Quality(), i.fp2Quality(), i.f8Quality()}, s.mode);
}

void OngoingSessionCard::_refreshImpedance() {
  const ImpedanceData& i = _patient.impedanceData.value();
  _electrodes->setValues({i.f7Quality(), i.fp1Quality(), i.fp2Quality(), i.f8Quality()},
                         _patient.sessionData.value().mode);
}

// Builds the band from two independent facts, stale live data and an undelivered terminate. Either
// one shows the band; with both, each starts its own line, staleness first; with neither, the band
// is hidden.
void OngoingSessionCard::_refreshLinkMarks() {
  // The live core keeps these states; the card only makes them visible.
  QString note;
  if (const auto& since = _patient.liveDataStaleSince.value()) {
    note = QStringLiteral("Not live \u2014 data as of %1").arg(since->toString(QStringLiteral("HH:mm:ss")));
  }
  auto* home = Registry::instance().find<HomeController>();
  // Without a controller nothing counts as undelivered, and the staleness note still works.
  const std::optional<HomeController::UndeliveredTerminate> undelivered =
      home != nullptr ? home->undeliveredTerminate(_patient.patientId()) : std::nullopt;
  if (undelivered) {
    if (!note.isEmpty()) note += QLatin1Char('\n');
    note += HomeController::undeliveredTerminateText(*undelivered);
  }
  _linkNote->setText(note);
  _linkBand->setVisible(!note.isEmpty());
  // An undelivered terminate is reported whoever asked for it, but the Cancel button appears only
  // when byDoctor is set.
  _cancelPending->setVisible(undelivered && undelivered->byDoctor);
}

// Sends nothing yet: it only opens the question, and the command goes out from _doTerminate.
void OngoingSessionCard::_sendTerminate() { _setShowConfirm(true); }

// Closes the question first, so the cover also goes when there is no session to end. The session
// id is read now, at the confirmation, and passed along with the patient id; an empty id sends
// nothing.
void OngoingSessionCard::_doTerminate() {
  _setShowConfirm(false);
  const QString sessionInstanceId = _patient.sessionData.value().sessionInstanceId;
  if (sessionInstanceId.isEmpty()) return;
  HomeActions::runDetached(HomeController::to().terminateAndDismiss(_patient.patientId(), sessionInstanceId));
}

void OngoingSessionCard::_setShowConfirm(bool show) {
  if (show == _showConfirm) return;
  _showConfirm = show;
  // Sized before it is shown, so the cover appears at the card's present size; raise() then puts
  // it above its siblings.
  _confirm->setGeometry(rect());
  _confirm->setVisible(show);
  if (show) _confirm->raise();
  // The card itself needs a repaint too, since borderColor depends on _showConfirm.
  update();
}

void OngoingSessionCard::resizeEvent(QResizeEvent* event) {
  _confirm->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void OngoingSessionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = design::r(20);
  QColor border = borderColor();
  border.setAlphaF(0.5);
  painter.setPen(QPen(border, 2));
  painter.setBrush(QColor::fromRgba(AppColors::kWhite));
  // A pen 2 wide is centred on its path, so the inset of 1 puts the border's outer edge exactly on
  // the edge of the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
  // The header is found by the object name set in the constructor. If the name changes in one
  // place only, the divider is no longer drawn.
  if (auto* header = findChild<QWidget*>(QStringLiteral("session_card_header"))) {
    painter.setPen(QPen(QColor::fromRgba(AppColors::kDivider), 1));
    const double y = header->geometry().bottom() + 0.5;
    painter.drawLine(QPointF(2, y), QPointF(width() - 2, y));
  }
}

// "ANNA", "berg", 34 and "female" give "Anna Berg 34/F". An empty last name adds no second space,
// and the final trim removes the leading space that an empty first name leaves.
QString OngoingSessionCard::nameHeading(const PatientDetailModel::Data& record) {
  QString text = capitalised(record.firstName);
  if (!record.lastName.isEmpty()) text += QLatin1Char(' ') + capitalised(record.lastName);
  text += QLatin1Char(' ') + QString::number(record.age);
  // An empty sex leaves the slash alone rather than inventing a letter.
  text += QLatin1Char('/') + record.sex.left(1).toUpper();
  return text.trimmed();
}

QString OngoingSessionCard::modeText(EnumSessionState mode) {
  switch (mode) {
    case EnumSessionState::idle:
      return QStringLiteral("Idle");
    case EnumSessionState::preEeg:
      return QStringLiteral("Pre-EEG");
    case EnumSessionState::tdcs:
      return QStringLiteral("tDCS");
    case EnumSessionState::postEEG:
      return QStringLiteral("Post-EEG");
    case EnumSessionState::assessment:
      return QStringLiteral("Assessment");
  }
  // Reached only by a value outside the listed cases. Having no default label lets compilers warn
  // when a new state is added without a text.
  return QStringLiteral("Idle");
}

// Each word is capitalised on its own, so "ABC 12X" gives "SN Abc 12x". Double spaces survive,
// because the split keeps empty pieces and the join puts the spaces back. A blank serial is
// appended as it is.
QString OngoingSessionCard::serialText(const QString& serial) {
  if (serial.trimmed().isEmpty()) return QStringLiteral("SN ") + serial;
  QStringList pieces = serial.split(QLatin1Char(' '));
  for (QString& piece : pieces) piece = capitalised(piece);
  return QStringLiteral("SN ") + pieces.join(QLatin1Char(' '));
}

QString OngoingSessionCard::currentText(const QString& currentIntensity) {
  bool ok = false;
  double mA = currentIntensity.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(mA)) mA = 0;
  return QString::number(mA, 'f', 2) + QStringLiteral(" mA");
}

// Known names match in any case, so "PRE_EEG" gives "Pre-EEG"; an unknown task is returned with
// its own spelling, not the lowered one.
QString OngoingSessionCard::formatTaskName(const QString& task) {
  const QString lower = task.toLower();
  if (lower == QLatin1String("pre_eeg")) return QStringLiteral("Pre-EEG");
  if (lower == QLatin1String("post_eeg")) return QStringLiteral("Post-EEG");
  if (lower == QLatin1String("tdcs")) return QStringLiteral("tDCS");
  return task;
}

QString OngoingSessionCard::durationTooltip(bool eegRequired) {
  // The EEG phases are named only when the session requires them, so _refreshSession sets the
  // tooltip again whenever the session changes.
  return QStringLiteral("The scheduled duration represents the total time for the session,\nincluding ") +
         (eegRequired ? QStringLiteral("pre-EEG, post-EEG, and") : QString()) + QStringLiteral(" tDCS.");
}

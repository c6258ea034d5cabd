/*
 * Adds one session to the end of a patient's schedule, with a chosen current, duration and
 * pre/post EEG. The choices live in the protocol controller: a tile writes its value there, and
 * the notifiers bring the change back to _refresh, which marks the tiles. Once the page is built,
 * opening sets the defaults and derives the new session's day and number from the last one.
 * addSession then copies the existing sessions, appends the new one, saves the whole plan through
 * the controller and reloads the patient if that worked.
 */
#include "features/protocols/screens/create_protocols/customise_each_session_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "features/protocols/screens/create_protocols/wizard_page_support.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "features/protocols/widgets/tdcs_settings_panel.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/field_style.h"
#include "state/patients/patient_controller.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

namespace {
// _refresh pairs these values with the tiles by index, so tiles must be created in this order, one
// for each value.
const double kCurrents[] = {0.5, 1.0, 1.5, 2.0};
const int kMinutes[] = {10, 15, 20, 25, 30};
// 24 * 60 * 60 * 1,000,000 microseconds, too large for 32 bits.
constexpr qint64 kMicrosPerDay = 86'400'000'000;
}  // namespace

CustomiseEachSessionScreen::CustomiseEachSessionScreen(QWidget* parent) : QWidget(parent), _pc(protocolController()) {
  setObjectName(QStringLiteral("customise_each_session_screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(WizardPage::header(QStringLiteral("Add Instant Session "), QStringLiteral("instant_session_back"),
                                       [this] { _pc.changeProtocolStepPatientDetails(0, 3); }, this));

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(makeScaledLabel(QStringLiteral("Current"), 18, QFont::DemiBold, AppColors::kScheduleDark, this));
  for (double value : kCurrents) {
    auto* tile = new ProtocolOptionTile(
        {QString::number(value, 'f', 1), 450,
         value == 2.0 ? ProtocolOptionTile::Recommended::endOfLine : ProtocolOptionTile::Recommended::none, true,
         [this, value] { _pc.current.set(value); }},
        this);
    tile->setObjectName(QStringLiteral("instant_current_") + tile->label());
    left->addWidget(tile);
    _currentTiles << tile;
  }
  left->addStretch(1);
  columns->addLayout(left);
  // Created before the scaling callback below, which captures the pointer by value.
  auto* right = new QVBoxLayout;
  design::follow(this, [column, columns, left, right] {
    column->setSpacing(qRound(design::h(20)));
    columns->setSpacing(qRound(design::w(40)));
    left->setSpacing(qRound(design::h(10)));
    right->setSpacing(qRound(design::h(10)));
  });
  right->addWidget(makeScaledLabel(QStringLiteral("tDCS Duration"), 18, QFont::DemiBold, AppColors::kScheduleDark, this));
  for (int minutes : kMinutes) {
    auto* tile = new ProtocolOptionTile(
        {QStringLiteral("%1 minutes").arg(minutes), 450,
         minutes == 20 ? ProtocolOptionTile::Recommended::endOfLine : ProtocolOptionTile::Recommended::none, true,
         [this, minutes] { _pc.sessionDuration.set(minutes); }},
        this);
    tile->setObjectName(QStringLiteral("instant_minutes_%1").arg(minutes));
    right->addWidget(tile);
    _minuteTiles << tile;
  }
  right->addStretch(1);
  columns->addLayout(right);
  columns->addStretch(1);
  column->addLayout(columns);

  _eegBox = new ProtocolOptionTile({QStringLiteral("Pre/Post EEG"), 0, ProtocolOptionTile::Recommended::none, false,
                                    [this] { _pc.prePostEeg.set(!_pc.prePostEeg.value()); }},
                                   this);
  _eegBox->setObjectName(QStringLiteral("instant_eeg"));
  column->addWidget(_eegBox);
  column->addWidget(makeEegNote(this));

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  _addSession = WizardPage::darkButton(QStringLiteral("Add Session"), QStringLiteral("instant_add_session"), 200,
                                       [this] { addSession(); }, this);
  bottom->addWidget(_addSession);
  column->addLayout(bottom);

  for (RxNotifier* n : {_pc.current.notifier(), _pc.sessionDuration.notifier(), _pc.prePostEeg.notifier()}) {
    connect(n, &RxNotifier::changed, this, &CustomiseEachSessionScreen::_refresh);
  }
  // No notifier has fired yet, so the first marking is done by hand from what the controller
  // holds; opening replaces those values on the next turn of the loop.
  _refresh();
  QTimer::singleShot(0, this, &CustomiseEachSessionScreen::opening);
}

void CustomiseEachSessionScreen::_refresh() {
  // Exact comparison of doubles works here because the tiles store these same constants. A value
  // outside the list leaves every tile unmarked.
  for (int i = 0; i < _currentTiles.size(); ++i) _currentTiles[i]->setSelected(_pc.current.value() == kCurrents[i]);
  for (int i = 0; i < _minuteTiles.size(); ++i) _minuteTiles[i]->setSelected(_pc.sessionDuration.value() == kMinutes[i]);
  _eegBox->setSelected(_pc.prePostEeg.value());
}

void CustomiseEachSessionScreen::opening() {
  _pc.current.set(2.0);
  _pc.sessionDuration.set(20);
  _pc.prePostEeg.set(false);
  const auto& sessions = patientController().patientSessionsV3();
  // The day and number then stay as they were, and addSession refuses to save while either is
  // below 1.
  if (sessions.isEmpty()) return;
  // Last in list order; the dates are not compared.
  const PatientCalendarNewSession& last = sessions.last();
  const qint64 now = WireTime::fromDateTime(ScheduleClock::now()).microsSinceEpoch();
  // Whole days ahead, truncated towards zero: 36 hours ahead is 1, two days ago -2.
  const qint64 wholeDays = (last.scheduledAt.microsSinceEpoch() - now) / kMicrosPerDay;
  // With the last session on day 5, 36 hours ahead gives 1 and so day 6, while 12 hours ahead
  // gives 0 and stays on day 5, as does a session in the past.
  _sessionDay = wholeDays < 1 ? last.day : last.day + 1;
  _sessionNumber = last.number + 1;
}

QCoro::Task<> CustomiseEachSessionScreen::addSession() {
  // The result is kept in a local, which lives in the coroutine until the save and the reload are
  // done.
  const auto running = _saving.begin();
  if (!running) co_return;
  // Checked before the controller is touched, so a refusal leaves its plan and totals unchanged.
  if (_sessionDay < 1 || _sessionNumber < 1) {
    showError(kInvalidNumbers);
    co_return;
  }
  // This reference is used only before the first co_await, as the list may be replaced while the
  // coroutine is suspended.
  const auto& sessions = patientController().patientSessionsV3();
  ProtocolController::Plan plan;
  // The plan carries the whole schedule, not just the addition. Known sessions keep their
  // identifiers; the added one gets none here.
  for (const PatientCalendarNewSession& known : sessions) {
    PatientCalendarNewSession copy;
    copy.sessionInstanceId = known.sessionInstanceId;
    copy.id = known.id;
    copy.scheduledAt = known.scheduledAt;
    copy.scheduledAtText = known.scheduledAtText;
    copy.status = known.status;
    copy.tdcsCurrent = known.tdcsCurrent;
    copy.duration = known.duration;
    copy.preEEG = known.preEEG;
    copy.postEEG = known.postEEG;
    copy.day = known.day;
    copy.number = known.number;
    plan.append(copy);
  }
  QDate date = ScheduleClock::today();
  if (!sessions.isEmpty()) {
    // The day after the last session, on that value's own calendar (UTC for a zoned time).
    const WireTime& at = sessions.last().scheduledAt;
    date = WireTime::fromMicros(at.microsSinceEpoch() + kMicrosPerDay, at.isUtc()).toDateTime().date();
  }
  PatientCalendarNewSession added;
  // Only the date follows from the last session; its time of day is dropped and the new one is set
  // to 00:00.
  added.scheduledAt = WireTime::fromDateTime(QDateTime(date, QTime(0, 0)));
  added.status = QStringLiteral("SCHEDULED");
  added.tdcsCurrent = _pc.current.value();
  added.duration = _pc.sessionDuration.value();
  // The single EEG choice fills both flags.
  added.preEEG = added.postEEG = _pc.prePostEeg.value();
  added.day = _sessionDay;
  added.number = _sessionNumber;
  plan.append(added);
  _pc.sessionPlan.set(std::move(plan));
  _pc.baselineAssessment.set(false);
  _pc.midlineAssessment.set(false);
  _pc.endlineAssessment.set(false);
  _pc.totalDays.set(_sessionDay);
  // Counted from the stored plan because the local one has been moved from: 10 known sessions give
  // 11.
  _pc.totalSessions.set(int(_pc.sessionPlan.value().size()));
  _pc.sessionType.set(EnumSessionType::CUSTOM);
  // The call takes no arguments, so everything it is to save must be set on the controller by now.
  const bool saved = co_await _pc.createUpdateProtocol();
  if (!saved) {
    // The values set above stay in the controller, but a retry builds its plan afresh from the
    // patient's sessions, so the new session is not appended twice.
    showError(kSaveFailed);
    co_return;
  }
  co_await WizardPage::reloadSelectedPatient();
}

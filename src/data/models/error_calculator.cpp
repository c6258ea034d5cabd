/*
 * Works out which errors a session card shows, what the doctor can do about each, and their order.
 * A fixed table answers the questions about a kind, except that the commands for a backgrounded
 * app follow its stage. calculatePatientErrors filters the device errors for one patient, lets an
 * offline error displace the others, and otherwise may add one error derived from the live session
 * state. Sorting is a separate step that looks only at the number in the title.
 */
#include "data/models/error_calculator.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <exception>

#include "core/utils/formatters.h"
#include "core/utils/wire_time.h"
#include "data/models/patient_detail_model.h"

using namespace error_rules;

namespace {

// Wire times are compared in microseconds while QDateTime counts milliseconds, so ageOf scales now
// up first and then divides by the unit wanted.
constexpr qint64 kMicrosPerMs = 1000;
constexpr qint64 kMicrosPerSecondOfAge = 1000 * 1000;

// The three answers are independent of each other: tdcsEnded can be closed without raising the
// alarm, while patientNotActive raises it but cannot be closed and has no command.
struct KindTraits {
  bool alarm;
  bool closable;
  ErrorCommands commands;
};

// The values stand in member order: resume, terminate, remove from the active list.
constexpr ErrorCommands kTerminate{false, true, false};
constexpr ErrorCommands kResumeOrTerminate{true, true, false};
constexpr ErrorCommands kNone{};

// One row per kind, in declaration order.
constexpr std::array<KindTraits, 24> kKindTraits{{
    {false, false, kTerminate},           // noError
    {false, false, kTerminate},           // invalidError
    {false, false, kTerminate},           // timeout
    {true, true, kResumeOrTerminate},     // eegNotWorking
    {true, true, kTerminate},             // eegHardwareSysFault
    {true, true, kResumeOrTerminate},     // tdcsNotWorking
    {true, true, kResumeOrTerminate},     // tdcsOverCurrentTriggered
    {true, true, kResumeOrTerminate},     // tdcsOverCurrentSoftTriggered
    {true, true, kResumeOrTerminate},     // tdcsElectrodeOpen
    {true, true, kTerminate},             // fuelGaugeNotWorking
    {true, true, kResumeOrTerminate},     // protocolRunningWhileCharging
    {true, true, kTerminate},             // accelerometerNotWorking
    {true, true, kTerminate},             // headbandDisconnected
    {false, false, kNone},                // patientNotStartedSession
    {true, false, kNone},                 // patientNotActive
    {true, false, kNone},                 // patientAppBackgrounded (by stage, below)
    {true, false, kTerminate},            // patientHeadbandRemoved
    {true, true, kTerminate},             // lowBattery
    {true, true, kTerminate},             // batteryCriticalLow
    {false, true, kTerminate},            // tdcsEnded
    {true, true, kTerminate},             // callAssistant
    {false, false, kTerminate},           // sessionPaused
    {true, false, kTerminate},            // sessionExpired
    {true, false, {false, false, true}},  // patientAppOffline
}};
// This catches only a wrong number of rows. Rows are found by position, so reordering the
// enumeration without moving the rows would still compile and give kinds each other's traits.
static_assert(kKindTraits.size() == static_cast<std::size_t>(enumCount<EnumErrorProtocol>()));

const KindTraits& traitsOf(EnumErrorProtocol kind) {
  const qsizetype index = enumIndex(kind);
  // A value outside the enumeration gets the first row instead of reading past the table.
  if (index < 0 || index >= enumCount<EnumErrorProtocol>()) return kKindTraits[0];
  return kKindTraits[static_cast<std::size_t>(index)];
}

// Whole units from the text's instant to now, truncated; none when the text
// is not a date-time (it comes from the patient side and must not stop the rules).
std::optional<qint64> ageOf(const QString& text, const QDateTime& now, qint64 microsPerUnit) {
  try {
    const qint64 micros = now.toMSecsSinceEpoch() * kMicrosPerMs - WireTime::parse(text).microsSinceEpoch();
    // With 5,999,000 microseconds and a unit of one second this gives 5. An instant later than now
    // gives a negative age, or 0 when it is less than one unit ahead.
    return micros / microsPerUnit;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool inEegMode(EnumSessionState mode) {
  return mode == EnumSessionState::assessment || mode == EnumSessionState::preEeg || mode == EnumSessionState::postEEG;
}

SessionErrorModel backgroundedError(int key, qint64 secondsAway) {
  const PatientInactiveStage stage = inactiveStageFor(secondsAway);
  const EnumErrorProtocol kind = EnumErrorProtocol::patientAppBackgrounded;
  switch (stage) {
    case PatientInactiveStage::warning:
      return {key, kind, kBackgroundedTitle, kBackgroundedMessage, stage};
    case PatientInactiveStage::terminateCta:
      return {key, kind, kInactiveTitlePrefix + inactiveElapsedText(secondsAway), kInactiveMessage, stage};
    case PatientInactiveStage::autoTerminateCountdown: {
      // The stage covers 111 to 119 seconds away, so the text counts down from 9s to 1s.
      const QString left = QString::number(kBackgroundTerminateAtSeconds - secondsAway);
      return {
          key, kind, QStringLiteral("Session Ending in %1s").arg(left),
          QStringLiteral("Patient app is unreachable. The session will be automatically terminated in %1s.").arg(left),
          stage};
    }
    case PatientInactiveStage::urgentTerminate:
      break;
  }
  return {key, kind, kUrgentTerminateTitle, kUrgentTerminateMessage, PatientInactiveStage::urgentTerminate};
}

SessionErrorModel notActiveError(int key, qint64 msSinceOnline) {
  const qint64 seconds = msSinceOnline / 1000;
  // At 5,001 ms seconds is 5 and the text asks for 55 more; at 59,999 ms it asks for 1. From
  // 60,000 ms on, the advice changes to terminating.
  if (seconds < kNotRespondingAfterSeconds) {
    return {key, EnumErrorProtocol::patientNotActive, kNotRespondingTitle,
            QStringLiteral("Patient app may not be active. Ask them to return to the session screen.\nWaiting %1 "
                           "seconds.")
                .arg(kNotRespondingAfterSeconds - seconds)};
  }
  return {key, EnumErrorProtocol::patientNotActive, kNotRespondingTitle, kNotRespondingMessage};
}

}  // namespace

bool isAlarmWorthy(EnumErrorProtocol kind) { return traitsOf(kind).alarm; }

bool needsTheDoctor(EnumErrorProtocol kind) {
  const KindTraits& traits = traitsOf(kind);
  return traits.alarm || traits.commands != kNone;
}

bool isErrorClosable(EnumErrorProtocol kind) { return traitsOf(kind).closable; }

ErrorCommands errorCommandsFor(EnumErrorProtocol kind, std::optional<PatientInactiveStage> stage) {
  if (kind == EnumErrorProtocol::patientAppBackgrounded) {
    // The warning stage still waits for the patient, and the countdown announces an automatic end,
    // so neither offers a command. A call without a stage gets none either.
    const bool asksToAct =
        stage == PatientInactiveStage::terminateCta || stage == PatientInactiveStage::urgentTerminate;
    return asksToAct ? kTerminate : kNone;
  }
  return traitsOf(kind).commands;
}

PatientInactiveStage inactiveStageFor(qint64 secondsAway) {
  // The first bound is inclusive and the others are not: up to 30 is a warning, 31 to 110 asks to
  // terminate, 111 to 119 counts down, 120 and above is urgent. A negative value, as from clocks
  // that disagree, lands in the warning stage.
  if (secondsAway <= kBackgroundWarningUpToSeconds) return PatientInactiveStage::warning;
  if (secondsAway < kBackgroundCountdownFromSeconds) return PatientInactiveStage::terminateCta;
  if (secondsAway < kBackgroundTerminateAtSeconds) return PatientInactiveStage::autoTerminateCountdown;
  return PatientInactiveStage::urgentTerminate;
}

QString inactiveElapsedText(qint64 secondsAway) {
  const qint64 minutes = secondsAway / 60;
  const qint64 seconds = secondsAway % 60;
  // 59 gives "59s" and 60 is the first value in the long form, "1m 00s".
  if (minutes == 0) return QString::number(seconds) + QLatin1Char('s');
  return QStringLiteral("%1m %2s").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QList<SessionErrorModel> calculatePatientErrors(const PatientInformationData& card,
                                                const QList<SessionErrorModel>& sessionErrors, const QDateTime& now) {
  // A span without a start that ends at now treats the console as having heard the patient all
  // along, so no silence is discounted.
  return calculatePatientErrors(card, sessionErrors, now, HearingSpan{std::nullopt, now});
}

QList<SessionErrorModel> calculatePatientErrors(const PatientInformationData& card,
                                                const QList<SessionErrorModel>& sessionErrors, const QDateTime& now,
                                                const std::optional<HearingSpan>& hearing) {
  const int key = card.patientKey;
  // There is no branch for a card without session data, so callers must pass one that has it.
  const SessionData& session = card.sessionData.value();
  const bool headbandConnected = deviceReportsConnected(session.connectionStatus);

  QList<SessionErrorModel> deviceErrors;
  bool offline = false;
  for (const SessionErrorModel& error : sessionErrors) {
    if (error.patientKey != key) continue;
    if (headbandConnected && error.protocol == EnumErrorProtocol::headbandDisconnected) continue;
    // Must come before the flag below is set: a dropped offline error would otherwise still wipe
    // out the other device errors.
    if (!hearing && error.protocol == EnumErrorProtocol::patientAppOffline) continue;
    offline = offline || error.protocol == EnumErrorProtocol::patientAppOffline;
    deviceErrors.append(error);
  }

  if (offline) {
    deviceErrors.removeIf(
        [](const SessionErrorModel& error) { return error.protocol != EnumErrorProtocol::patientAppOffline; });
    return deviceErrors;
  }

  // A lastOnline from before the console could hear says nothing of the app.
  qint64 msSinceOnline = 0;
  if (hearing && !session.lastOnline.isEmpty()) {
    // Silence is measured up to the end of the span, not up to now, so a quiet broker does not age
    // the patient's last sign of life.
    msSinceOnline = ageOf(session.lastOnline, hearing->until, kMicrosPerMs).value_or(0);
    // The age cannot exceed the span. If the patient was last online 20 s before its end but could
    // be heard only for the final 3 s, this gives 3,000 ms, below the 5,000 ms limit, and no error
    // is made.
    if (hearing->from) msSinceOnline = qMin(msSinceOnline, hearing->from->msecsTo(hearing->until));
  }
  // A pause time that is present but unreadable gives 0 seconds, so the session shows as paused
  // and does not expire.
  const qint64 secondsPaused =
      session.sessionPausedAt.isEmpty() ? 0 : ageOf(session.sessionPausedAt, now, kMicrosPerSecondOfAge).value_or(0);

  std::optional<SessionErrorModel> made;
  // The first matching branch wins, so a session not started hides a pause, and a pause hides the
  // state of the app and the headband. In another order, an app left during a pause would be
  // reported as away.
  if (!session.patientStartedSession) {
    made = SessionErrorModel(key, EnumErrorProtocol::patientNotStartedSession, kNotStartedTitle, kNotStartedMessage);
  } else if (!session.sessionPausedAt.isEmpty()) {
    // At 899 seconds the session is still shown as paused; at 900 it has expired.
    if (secondsPaused < kPauseExpiresAfterSeconds) {
      made =
          SessionErrorModel(key, EnumErrorProtocol::sessionPaused, kPausedTitle,
                            QStringLiteral("Patient ") + card.data.firstName + QLatin1Char(' ') + card.data.lastName);
    } else {
      made = SessionErrorModel(key, EnumErrorProtocol::sessionExpired, kExpiredTitle, kExpiredMessage);
    }
  } else if (!session.backgroundedAt.has_value()) {
    // A tDCS end or a call for assistance explains a headband that is off.
    const bool removalExplained =
        !deviceErrors.isEmpty() && (deviceErrors.first().protocol == EnumErrorProtocol::tdcsEnded ||
                                    deviceErrors.first().protocol == EnumErrorProtocol::callAssistant);
    // Silence outranks the headband check. Impedance data is read only in an EEG mode, so only
    // then must the card hold it. Only the first device error can explain a removal, which makes
    // the order of sessionErrors matter.
    if (hearing && msSinceOnline > kNotActiveAfterMs) {
      made = notActiveError(key, msSinceOnline);
    } else if (!removalExplained && inEegMode(session.mode) && card.impedanceData.value().headbandRemoved()) {
      made = SessionErrorModel(key, EnumErrorProtocol::patientHeadbandRemoved, kHeadbandRemovedTitle,
                               kHeadbandRemovedMessage);
    }
  } else if (hearing) {
    // Away counts from the later of going away and being heard again: the
    // same moment the automatic termination counts from.
    const QDateTime awaySince =
        hearing->from ? std::max(*session.backgroundedAt, *hearing->from) : *session.backgroundedAt;
    // An app that left 200 s ago but could be heard again only 10 s ago counts as 10 s away, a
    // warning instead of an urgent termination.
    made = backgroundedError(key, awaySince.secsTo(now));
  }

  if (made) deviceErrors.append(*made);
  return deviceErrors;
}

QList<SessionErrorModel> calculatePatientErrors(const QList<PatientInformationData>& activePatients,
                                                const QList<SessionErrorModel>& sessionErrors, qsizetype position,
                                                const QDateTime& now) {
  if (position < 0 || position >= activePatients.size()) return {};
  return calculatePatientErrors(activePatients.at(position), sessionErrors, now);
}

int errorDisplayRank(const QString& title) {
  static const QRegularExpression numbered(QStringLiteral("Error (\\d+):"));
  // Position in this list is the rank, from 1.
  static constexpr std::array<qint64, 13> kRanked{120, 121, 122, 111, 112, 110, 113, 503, 100, 101, 502, 504, 501};

  const QRegularExpressionMatch match = numbered.match(title);
  if (!match.hasMatch()) return kUnrankedError;
  bool fits = false;
  const qint64 number = match.capturedView(1).toLongLong(&fits);
  // A run of digits too long for 64 bits fails the conversion and ranks with the unlisted numbers.
  if (!fits) return kUnrankedError;
  const auto found = std::find(kRanked.begin(), kRanked.end(), number);
  if (found == kRanked.end()) return kUnrankedError;
  // 120 is at index 0 and gets rank 1; 502, the number in the headband removal title, is at index
  // 10 and gets rank 11.
  return static_cast<int>(found - kRanked.begin()) + 1;
}

bool errorDisplaysBefore(const SessionErrorModel& a, const SessionErrorModel& b) {
  return errorDisplayRank(a.title) < errorDisplayRank(b.title);
}

QList<SessionErrorModel> sortErrorsForDisplay(QList<SessionErrorModel> errors) {
  // Titles without a ranked number all share 999, so they follow the ranked ones and need a stable
  // sort to stay in their incoming order.
  std::stable_sort(errors.begin(), errors.end(), errorDisplaysBefore);
  return errors;
}

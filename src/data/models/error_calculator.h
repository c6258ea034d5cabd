#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/utils/enums.h"
#include "data/models/error_model.h"

struct PatientInformationData;

// The live error states of a session card: which kinds raise the alarm, the
// errors the console makes itself from the card's live state, their texts and
// the order in which they are shown. Pure functions of their inputs; "now" is
// always passed in so that every threshold can be checked to the millisecond.
namespace error_rules {

// Last online further back than this (strictly) means the patient app is not responding.
inline constexpr qint64 kNotActiveAfterMs = 5000;
// Below this many seconds without a sign of life the doctor is still asked to wait.
inline constexpr qint64 kNotRespondingAfterSeconds = 60;
// A pause this long or longer can no longer be resumed.
inline constexpr qint64 kPauseExpiresAfterSeconds = 900;
// Stages of an app kept out of the foreground, by whole seconds away.
inline constexpr qint64 kBackgroundWarningUpToSeconds = 30;
inline constexpr qint64 kBackgroundCountdownFromSeconds = 111;
inline constexpr qint64 kBackgroundTerminateAtSeconds = 120;
// Rank of an error whose title carries no ranked number.
inline constexpr int kUnrankedError = 999;

inline const QString kNotStartedTitle = QStringLiteral("Session not started yet");
inline const QString kNotStartedMessage = QStringLiteral("Please ask patient to start the session");
inline const QString kPausedTitle = QStringLiteral("Session Paused");
inline const QString kExpiredTitle = QStringLiteral("Session Expired");
inline const QString kExpiredMessage = QStringLiteral("Please terminate protocol and restart.");
inline const QString kNotRespondingTitle = QStringLiteral("Patient App Not Responding");
inline const QString kNotRespondingMessage =
    QStringLiteral("Patient app is not responding.\nPlease terminate and restart the session.");
inline const QString kHeadbandRemovedTitle = QStringLiteral("Error 502: Headband Removed");
inline const QString kHeadbandRemovedMessage = QStringLiteral(
    "The patient has removed the headband during the session. This will disrupt the session. Please ensure the "
    "headband is worn correctly before resuming the session.");
inline const QString kBackgroundedTitle = QStringLiteral("Patient App Not in Foreground");
inline const QString kBackgroundedMessage =
    QStringLiteral("Patient may have minimised the app or turned the screen off.\nAsk them to return to the app.");
inline const QString kInactiveTitlePrefix = QStringLiteral("Patient Inactive \u2014 ");
inline const QString kInactiveMessage =
    QStringLiteral("Patient has not returned to the app.\nTerminate the session if they do not come back.");
inline const QString kUrgentTerminateTitle = QStringLiteral("Terminating Session\u2026");
inline const QString kUrgentTerminateMessage = QStringLiteral("Patient app is unreachable. Ending the session now.");

}  // namespace error_rules

// What the error page offers for one error.
struct ErrorCommands {
  bool resumeSession = false;
  bool terminateSession = false;
  // "Remove patient from active list"
  bool removeFromActiveList = false;

  friend bool operator==(const ErrorCommands&, const ErrorCommands&) = default;
};

// The kind keeps the alarm sounding.
bool isAlarmWorthy(EnumErrorProtocol kind);
// The kind asks the doctor to act (or to know the patient is away), unlike a
// state that only informs, such as a session not started yet.
bool needsTheDoctor(EnumErrorProtocol kind);
// The overlay may drop an error of this kind locally.
bool isErrorClosable(EnumErrorProtocol kind);
// The stage matters only for a backgrounded app, whose page offers Terminate
// once the doctor is asked to act.
ErrorCommands errorCommandsFor(EnumErrorProtocol kind, std::optional<PatientInactiveStage> stage = std::nullopt);

// Stage of an app that has been away for this many whole seconds.
PatientInactiveStage inactiveStageFor(qint64 secondsAway);
// "45s" below a minute, else "1m 05s".
QString inactiveElapsedText(qint64 secondsAway);

// When the console could hear the card's patient: silence before `from`
// (the link came back, the patient was subscribed again) or after `until`
// (the broker was last heard) is the console's own, not the patient's.
struct HearingSpan {
  std::optional<QDateTime> from;
  QDateTime until;
};

// The card's current errors: its device errors in their order (a
// headband-disconnected one dropped while the headband reports itself
// connected), then at most one error made from its live state. An offline
// card yields only its offline errors. Unreadable times from the patient side
// count as no age at all.
QList<SessionErrorModel> calculatePatientErrors(const PatientInformationData& card,
                                                const QList<SessionErrorModel>& sessionErrors, const QDateTime& now);
// The same, judging silence only within what the console could hear; with
// no span at all (the link is down or suspect) no error that reads the
// patient app from silence (offline, not responding, away) is made or kept.
QList<SessionErrorModel> calculatePatientErrors(const PatientInformationData& card,
                                                const QList<SessionErrorModel>& sessionErrors, const QDateTime& now,
                                                const std::optional<HearingSpan>& hearing);
// The same for the card at this position; empty for a position outside the list.
QList<SessionErrorModel> calculatePatientErrors(const QList<PatientInformationData>& activePatients,
                                                const QList<SessionErrorModel>& sessionErrors, qsizetype position,
                                                const QDateTime& now);

// Rank of the first "Error <number>:" in the title; 999 when there is none or
// the number is not a ranked one.
int errorDisplayRank(const QString& title);
// Display order: lower rank first.
bool errorDisplaysBefore(const SessionErrorModel& a, const SessionErrorModel& b);
// A copy in display order; errors of equal rank keep their relative order.
QList<SessionErrorModel> sortErrorsForDisplay(QList<SessionErrorModel> errors);

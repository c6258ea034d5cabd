#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "state/protocols/protocol_controller.h"

// How the entire-protocol page builds its plan in the working protocol: the
// totals check, the automatic layout, per-date changes and the save check.
// Refusals are returned as the error text the page shows.
namespace EntireProtocolPlan {

// A plan confirmed at this hour or later starts the next day.
inline constexpr int kLateStartHour = 19;
// No treatment plan runs longer than a year; larger totals would lay out
// millions of entries and freeze the window, so they are refused up front.
inline constexpr qint64 kMaxPlanDays = 366;
inline constexpr qint64 kMaxPlanSessions = 2 * kMaxPlanDays;

inline const QString kEnterDays = QStringLiteral("Please enter no of days.");
inline const QString kEnterSessions = QStringLiteral("Please enter no of sessions.");
inline const QString kTooFewSessions =
    QStringLiteral("Total sessions cannot be less than total days. Minimum 1 session should be there each day.");
inline const QString kTooManySessions = QStringLiteral("Maximum no of sessions in day cannot be more than 2.");
inline const QString kPlanTooLarge = QStringLiteral("A protocol can run for at most 366 days and 732 sessions.");
inline const QString kSaveTotalsFirst = QStringLiteral("Please save no of days and sessions.");
inline const QString kMaximumDays = QStringLiteral("You have already selected maximum days.");
inline const QString kSessionDataEmpty = QStringLiteral("Session data is empty");
inline const QString kSessionLimitExceeded = QStringLiteral("Session limit exceeded");
inline const QString kSaveFailed = QStringLiteral("Failed to save protocol. Try again.");

// After the page's first frame: an empty plan, no assessments and the default settings.
void openingReset(ProtocolController& pc);

// A typed total: its integer value, or none for an empty or unreadable text.
std::optional<int> parseTotal(const QString& text);

// The first failing check of the totals confirmation, in the order the doctor
// meets them; none when the plan may be laid out.
std::optional<QString> totalsRefusal(const QString& sessionsText, const QString& daysText, qint64 totalSessions,
                                     qint64 totalDays);

// Replaces the plan by one session a day over the total days with the extra
// sessions on the first days; today, or tomorrow from the late-start hour on.
// Days are calendar days at the time of day of confirmation, so a
// daylight-saving change never puts two days' sessions on one date.
void projectSessionPlan(ProtocolController& pc, bool eeg, int minutes, double current);

// Date order; `day` counts distinct calendar dates and `number` entries, both from 1.
void renumber(ProtocolController::Plan& plan);

// The plan's entries on one calendar date.
int countOn(const ProtocolController::Plan& plan, const QDate& date);

enum class TapOutcome { refused, ignored, openPicker };
// A tap on a calendar date: refused (with its message shown), ignored (a day
// before today), or the picker may open with the choices set for that date.
TapOutcome dateTap(ProtocolController& pc, const QDate& date, bool totalsSaved);

// Replaces the date's entries by `count` new ones at its midnight; with
// applyToAll the settings also go to every entry and become the defaults.
void funcAddSession(ProtocolController& pc, const QDate& date, bool eeg, int count, bool applyToAll, int minutes,
                    double current);
void funcRemoveSession(ProtocolController& pc, const QDate& date);
// The picker's "Submit" by the chosen count.
void submitPicker(ProtocolController& pc, const QDate& date);

// None when "Add Protocol" may save; else the refusal.
std::optional<QString> addProtocolRefusal(const ProtocolController& pc, bool totalsSaved);

}  // namespace EntireProtocolPlan

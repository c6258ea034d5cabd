/*
 * Lays out, edits and checks the list of planned sessions held in the working protocol. The
 * editing functions work on a local copy, renumber it and put it back with a single set, so
 * whoever watches the plan receives it sorted and numbered. The expected order is openingReset, a
 * passed totals check, projectSessionPlan, then date taps and picker submits, and
 * addProtocolRefusal before the save. That last check reads only the final entry's number, so it
 * depends on every edit having renumbered the plan.
 */
#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"

#include <algorithm>
#include <limits>

#include "core/utils/snackbar.h"
#include "state/patients/schedule_clock.h"

namespace EntireProtocolPlan {
namespace {
// An absent entry yields an invalid date, which equals no real calendar date, so counting or
// removing by date passes over absent entries.
QDate _dateOf(const std::optional<PatientCalendarNewSession>& entry) {
  return entry ? entry->scheduledDate() : QDate();
}

// One flag fills both EEG fields. Day and number are not set here: they depend on the whole plan,
// and renumber assigns them.
PatientCalendarNewSession _entry(const QDateTime& at, bool eeg, int minutes, double current) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::fromDateTime(at);
  s.status = QStringLiteral("SCHEDULED");
  s.tdcsCurrent = current;
  s.duration = minutes;
  s.preEEG = s.postEEG = eeg;
  return s;
}

// Earliest first, equal times in list order; absent entries last.
void _sortByTime(ProtocolController::Plan& plan) {
  QList<std::pair<qint64, qsizetype>> keys;
  keys.reserve(plan.size());
  for (qsizetype i = 0; i < plan.size(); ++i) {
    // Each key keeps the entry's old position, so the entries themselves are moved only once,
    // after sorting. The largest possible time sends absent entries to the end.
    keys.append({plan[i] ? plan[i]->scheduledAt.microsSinceEpoch() : std::numeric_limits<qint64>::max(), i});
  }
  // Only the times are compared. Picker sessions of one date all sit at midnight, so stability is
  // what keeps their order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ProtocolController::Plan sorted;
  sorted.reserve(plan.size());
  for (const auto& key : keys) sorted.append(std::move(plan[key.second]));
  plan = std::move(sorted);
}

void _closeSnacks() {
  if (SnackPresenter* snacks = snackPresenter()) snacks->hideCurrentSnack();
}
}  // namespace

void openingReset(ProtocolController& pc) {
  pc.sessionPlan.set({});
  pc.baselineAssessment.set(false);
  pc.midlineAssessment.set(false);
  pc.endlineAssessment.set(false);
  pc.current.set(2.0);
  pc.sessionDuration.set(20);
  pc.defaultPlanDuration.set(25);
  pc.prePostEeg.set(false);
  pc.applyToAllSessions.set(false);
}

// The whole text must be a number within int range: "12" gives 12, while "12a" gives none.
std::optional<int> parseTotal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// With 10 days, 10 to 20 sessions pass, 9 are too few and 21 too many. The 64-bit totals keep the
// doubling from overflowing for any int input.
std::optional<QString> totalsRefusal(const QString& sessionsText, const QString& daysText, qint64 totalSessions,
                                     qint64 totalDays) {
  if (daysText.isEmpty()) return kEnterDays;
  if (sessionsText.isEmpty()) return kEnterSessions;
  if (totalSessions < totalDays) return kTooFewSessions;
  if (totalSessions > 2 * totalDays) return kTooManySessions;
  if (totalDays > kMaxPlanDays || totalSessions > kMaxPlanSessions) return kPlanTooLarge;
  return std::nullopt;
}

void projectSessionPlan(ProtocolController& pc, bool eeg, int minutes, double current) {
  ProtocolController::Plan plan;
  const QDateTime now = ScheduleClock::now();
  // A plan confirmed at 18:59 starts today, one confirmed at 19:00 starts tomorrow.
  const int start = now.time().hour() >= kLateStartHour ? 1 : 0;
  const qint64 days = std::clamp<qint64>(pc.totalDays.value(), 0, kMaxPlanDays);
  // The extra sessions are capped at one per day, so no date gets more than two. With 5 days and 8
  // sessions, days is 5 and extra is 3. Clamping days to zero or more first keeps these bounds in
  // order.
  const qint64 extra = std::clamp<qint64>(qint64(pc.totalSessions.value()) - days, 0, days);
  for (qint64 k = 0; k < days; ++k) {
    PatientCalendarNewSession s = _entry(now.addDays(k + start), eeg, minutes, current);
    s.metadata = json::object();
    plan.append(s);
  }
  // These entries repeat the times of the first days, so the sort in renumber places each one
  // right behind its partner on the same date.
  for (qint64 k = 0; k < extra; ++k) {
    PatientCalendarNewSession s = _entry(now.addDays(k + start), eeg, minutes, current);
    s.metadata = json::object();
    plan.append(s);
  }
  // Numbered at once: a save straight after the layout sends real day numbers.
  renumber(plan);
  pc.sessionPlan.set(std::move(plan));
}

// Sessions on the 3rd, 3rd and 5th get days 1, 1, 2 and numbers 1, 2, 3; the free 4th is not
// counted.
void renumber(ProtocolController::Plan& plan) {
  // Absent entries have no date: they go last and keep no numbers.
  _sortByTime(plan);
  QDate currentDay;
  int day = 0;
  int number = 0;
  for (auto& entry : plan) {
    if (!entry) continue;
    const QDate date = entry->scheduledDate();
    // Testing for day 0 starts the count at 1 even if the first date were invalid and so equal to
    // the unset currentDay.
    if (day == 0 || date != currentDay) {
      currentDay = date;
      ++day;
    }
    entry->day = day;
    entry->number = ++number;
  }
}

int countOn(const ProtocolController::Plan& plan, const QDate& date) {
  return int(std::count_if(plan.cbegin(), plan.cend(), [&](const auto& e) { return _dateOf(e) == date; }));
}

TapOutcome dateTap(ProtocolController& pc, const QDate& date, bool totalsSaved) {
  if (!totalsSaved) {
    showError(kSaveTotalsFirst);
    return TapOutcome::refused;
  }
  const ProtocolController::Plan& plan = pc.sessionPlan.value();
  const auto first = std::find_if(plan.cbegin(), plan.cend(), [&](const auto& e) { return _dateOf(e) == date; });
  if (first != plan.cend()) {
    // The picker works on these controller values, so a date that already has sessions offers its
    // own count and its first entry's settings.
    pc.sessionsPerDay.set(countOn(plan, date));
    pc.current.set((*first)->tdcsCurrent);
    pc.sessionDuration.set(int((*first)->duration));
    pc.prePostEeg.set((*first)->preEEG);
  } else if (!plan.isEmpty()) {
    // For a date without sessions, renumbering first makes the last entry's day equal the number
    // of dates in use. With 5 total days and 5 dates taken, a sixth date is refused.
    ProtocolController::Plan numbered = plan;
    renumber(numbered);
    pc.sessionPlan.set(std::move(numbered));
    const auto& last = pc.sessionPlan.value().last();
    if (last && last->day >= pc.totalDays.value()) {
      showError(kMaximumDays);
      return TapOutcome::refused;
    }
  }
  // Calendar dates, not "now minus 24 hours": a daylight-saving day is still one day.
  if (date < ScheduleClock::today()) return TapOutcome::ignored;
  return TapOutcome::openPicker;
}

void funcAddSession(ProtocolController& pc, const QDate& date, bool eeg, int count, bool applyToAll, int minutes,
                    double current) {
  ProtocolController::Plan plan = pc.sessionPlan.value();
  // The date is cleared before the new entries are added, so the count replaces and does not add:
  // choosing 2 on a date with 1 session leaves 2.
  plan.removeIf([&](const auto& e) { return _dateOf(e) == date; });
  for (int i = 0; i < count; ++i) plan.append(_entry(QDateTime(date, QTime(0, 0)), eeg, minutes, current));
  renumber(plan);
  if (applyToAll) {
    pc.current.set(current);
    pc.sessionDuration.set(minutes);
    pc.prePostEeg.set(eeg);
    // Only settings change here, not times, so the numbering just made stays valid.
    for (auto& entry : plan) {
      if (!entry) continue;
      entry->tdcsCurrent = current;
      entry->duration = minutes;
      entry->preEEG = entry->postEEG = eeg;
    }
  }
  pc.sessionPlan.set(std::move(plan));
}

void funcRemoveSession(ProtocolController& pc, const QDate& date) {
  ProtocolController::Plan plan = pc.sessionPlan.value();
  plan.removeIf([&](const auto& e) { return _dateOf(e) == date; });
  renumber(plan);
  pc.sessionPlan.set(std::move(plan));
}

void submitPicker(ProtocolController& pc, const QDate& date) {
  _closeSnacks();
  const int count = pc.sessionsPerDay.value();
  // Choosing zero sessions is how the picker clears a date.
  if (count == 0) {
    funcRemoveSession(pc, date);
  } else {
    funcAddSession(pc, date, pc.prePostEeg.value(), count, pc.applyToAllSessions.value(), pc.sessionDuration.value(),
                   pc.current.value());
  }
}

std::optional<QString> addProtocolRefusal(const ProtocolController& pc, bool totalsSaved) {
  if (!totalsSaved) return kSaveTotalsFirst;
  const ProtocolController::Plan& plan = pc.sessionPlan.value();
  if (plan.isEmpty()) return kSessionDataEmpty;
  // The plan is numbered in order from 1, so the last number is the session count. With 10 total
  // sessions and a last number of 7, the message asks for the remaining 3.
  const int n = plan.last() ? plan.last()->number : 0;
  if (n == pc.totalSessions.value()) return std::nullopt;
  if (n > pc.totalSessions.value()) return kSessionLimitExceeded;
  return QStringLiteral("Please schedule the remaining %1 session(s)").arg(qint64(pc.totalSessions.value()) - n);
}

}  // namespace EntireProtocolPlan

/*
 * Builds the wizard's body and derives what the struct does not hold: the span in days and, where
 * needed, day and session numbers. toJson asks treatmentDuration for the span before it walks the
 * plan, so an empty plan throws before any session is written. Both the span and the counted days
 * rely on the order of sessionPlan, which is never sorted here.
 */
#include "data/dto/protocol_wizard_body.h"

#include <algorithm>
#include <stdexcept>

qint64 ProtocolWizardBody::treatmentDuration(const QList<std::optional<PatientCalendarNewSession>>& plan) {
  // Must come before first() and last(), which may not be called on an empty list.
  if (plan.isEmpty()) throw std::invalid_argument("a protocol without sessions has no treatment duration");
  const auto& first = plan.first();
  const auto& last = plan.last();
  if (!first || !last) return 0;
  // daysTo counts the steps between dates, so the added 1 includes the first day: 1 May to 5 May
  // is 4 + 1 = 5, and a single session gives 1.
  return first->scheduledDate().daysTo(last->scheduledDate()) + 1;
}

ordered_json ProtocolWizardBody::toJson() const {
  ordered_json out;
  out["userId"] = userId.toStdString();
  out["skip_assessment_day_0"] = skipAssessmentDay0;
  out["skip_assessment_day_5"] = skipAssessmentDay5;
  out["skip_assessment_day_10"] = skipAssessmentDay10;
  out["total_days"] = totalDays;
  out["total_session"] = totalSession;
  out["current"] = current;
  out["treatment_duration"] = treatmentDuration(sessionPlan);
  // A text built from totalDays, not from the span above: 10 is sent as "10 day".
  out["protocol_duration"] = (QString::number(totalDays) + QStringLiteral(" day")).toStdString();
  out["sessionType"] = toWire(sessionType).toUpper().toStdString();
  out["session_plan"] = ordered_json::array();
  // A plan sent before anything numbered it still carries its real numbers:
  // days count the dates in plan order, sessions their positions.
  const bool unnumbered =
      std::any_of(sessionPlan.cbegin(), sessionPlan.cend(), [](const auto& e) { return e && (e->day < 1 || e->number < 1); });
  QDate openedDay;
  int day = 0;
  int number = 0;
  for (const auto& entry : sessionPlan) {
    if (!entry) {
      // An empty entry keeps its place in the list but advances neither counter.
      out["session_plan"].push_back(nullptr);
      continue;
    }
    // Compares with the previous filled entry only. Dates 1 May, 1 May, 2 May give days 1, 1, 2
    // and sessions 1, 2, 3; a date that returns after another one counts as a new day.
    if (day == 0 || entry->scheduledDate() != openedDay) {
      openedDay = entry->scheduledDate();
      ++day;
    }
    ++number;
    ordered_json session;
    session["date"] = wireDateOnly(entry->scheduledAt).toStdString();
    // One unnumbered entry switches the whole plan to the counted numbers, so stored and counted
    // ones never mix in a body.
    session["session"] = unnumbered ? number : entry->number;
    session["session_day"] = unnumbered ? day : entry->day;
    session["status"] = entry->status.toStdString();
    session["current"] = entry->tdcsCurrent;
    session["preEEG"] = entry->preEEG;
    session["postEEG"] = entry->postEEG;
    session["protocol_duration"] = entry->duration;
    out["session_plan"].push_back(std::move(session));
  }
  return out;
}

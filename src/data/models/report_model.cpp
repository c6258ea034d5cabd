/*
 * Reads one entry of a patient's report list, putting defaults in place of missing details, and
 * writes it back as JSON.
 */
#include "data/models/report_model.h"

#include "core/utils/json_text_form.h"

ReportModel ReportModel::fromJson(const json& object) {
  JsonRead::requireObject(object, "report");
  ReportModel r;
  r.reportId = JsonTextForm::textOr(object, "reportId").trimmed();
  // Stays none when the text is blank or does not parse, and the current time is then used below.
  // JsonReadError is caught here so that one bad date does not lose the entry.
  std::optional<WireTime> date;
  const QString dateText = JsonTextForm::textOr(object, "date");
  if (!dateText.trimmed().isEmpty()) {
    try {
      date = WireTime::parse(dateText);
    } catch (const JsonReadError&) {
    }
  }
  // Shown as the clinic's wall-clock time, whatever zone the backend wrote.
  r.date = date ? WireTime::fromMicros(date->microsSinceEpoch(), false)
                : WireTime::fromDateTime(QDateTime::currentDateTime());
  // Assigned just when a type was sent, so the dash set in the struct remains otherwise.
  if (const auto type = JsonTextForm::optionalText(object, "reportType")) r.reportType = type->trimmed();
  r.sessionsIncluded = JsonTextForm::wholeNumberAt(object, "sessionsIncluded").value_or(0);
  return r;
}

ordered_json ReportModel::toJson() const {
  ordered_json out;
  out["reportId"] = reportId.toStdString();
  out["date"] = date.toIso().toStdString();
  out["reportType"] = reportType.toStdString();
  out["sessionsIncluded"] = sessionsIncluded;
  return out;
}

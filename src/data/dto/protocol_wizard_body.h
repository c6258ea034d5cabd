#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"
#include "data/models/patient_calendar_new_model.h"

// The body the protocol wizard sends to create or replace a whole protocol.
// Unlike CreateProtocolDTO it carries the default current and the span in
// days, sends dates without time and names the type by EnumSessionType.
struct ProtocolWizardBody {
  QString userId;
  bool skipAssessmentDay0 = false;
  bool skipAssessmentDay5 = false;
  bool skipAssessmentDay10 = false;
  qint64 totalDays = 0;
  qint64 totalSession = 0;
  double current = 0.0;  // the wizard's default, milliamperes
  EnumSessionType sessionType = EnumSessionType::OVRA;
  // An empty entry is sent as null.
  QList<std::optional<PatientCalendarNewSession>> sessionPlan;

  // Throws std::invalid_argument for an empty plan: it has no span to send.
  ordered_json toJson() const;

  // Calendar days from the first entry's date to the last one's, both counted;
  // 0 when either entry is empty. Dates, not instants, so neither the time of
  // day nor a daylight-saving change can shorten the span by one.
  static qint64 treatmentDuration(const QList<std::optional<PatientCalendarNewSession>>& plan);
};

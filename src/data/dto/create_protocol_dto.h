#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"
#include "data/dto/cp_session_enums.h"

// One session of the schedule-change body. Only ever written, never read.
struct CreateSessionPlanDTO {
  bool isAssessment = false;
  WireTime date;
  CPSessionStatus status = CPSessionStatus::SCHEDULED;
  // The status text as received when the console has no value for it: sent
  // back unchanged instead of quietly rescheduling a session it cannot read.
  std::optional<QString> unknownStatusText;
  double current = 0.0;
  bool preEEG = false;
  bool postEEG = false;
  qint64 protocolDuration = 0;  // minutes
  QString id;                   // empty for a new session
  QString sessionInstanceId;
  // A session received from the backend goes back with its date text untouched.
  std::optional<QString> dateText;

  ordered_json toJson() const;
  QString toString() const;

  // Sets status from a received text, keeping the text when no value names it.
  void setStatusFromText(const QString& text);
};

// The whole protocol as the scheduling pages send it after any change.
struct CreateProtocolDTO {
  QString userId;
  bool skipAssessmentDay0 = false;
  bool skipAssessmentDay5 = false;
  bool skipAssessmentDay10 = false;
  qint64 totalDays = 0;
  qint64 totalSession = 0;
  CPSessionType sessionType = CPSessionType::OVRA;
  qint64 treatmentDuration = 0;
  QList<CreateSessionPlanDTO> sessionPlan;

  ordered_json toJson() const;
  QString toString() const;
};

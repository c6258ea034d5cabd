/*
 * Builds a session log entry as JSON and, from that same JSON, the parsed model, so that both
 * forms of an entry agree.
 */
#include "support/session_log_rows.h"

// What is not an argument is fixed: not resumed, no file addresses, one protocol. The hash id
// follows from the patient id, so "p1" gets "hash-p1". Without a completion date the key stays in
// the row with null, rather than being left out.
nlohmann::json sessionLogRow(const QString& patientName, const QString& patientId, const QString& createdAt,
                             const QString& status, double current, int tdcsDuration, bool eegRequired,
                             const std::optional<QString>& completedOnDate) {
  return {{"patientName", patientName.toStdString()},
          {"patientId", patientId.toStdString()},
          {"patientHashId", ("hash-" + patientId).toStdString()},
          {"completedOnDate", completedOnDate ? nlohmann::json(completedOnDate->toStdString()) : nlohmann::json(nullptr)},
          {"status", status.toStdString()},
          {"resumed", false},
          {"eegRequired", eegRequired},
          {"preEegUrl", nullptr},
          {"postEegUrl", nullptr},
          {"current", current},
          {"tdcsDuration", tdcsDuration},
          {"tdcsUrl", nullptr},
          {"createdAt", createdAt.toStdString()},
          {"protocolId", "protocol-1"}};
}

// Goes through the model's own parser instead of setting fields, so the result holds what the app
// would make of such a row.
DoctorAllSessions::Datum sessionLogDatum(const QString& patientName, const QString& patientId,
                                         const QString& createdAt, const QString& status, double current,
                                         int tdcsDuration, bool eegRequired,
                                         const std::optional<QString>& completedOnDate) {
  return DoctorAllSessions::Datum::fromJson(sessionLogRow(patientName, patientId, createdAt, status, current,
                                                          tdcsDuration, eegRequired, completedOnDate));
}

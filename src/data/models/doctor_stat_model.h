#pragma once

#include <QString>

#include "core/utils/json_reader.h"

// The home page's overview figures, in the response envelope (all four keys required).
struct DoctorStat {
  // "thisMonth"/"prevMonth": the current and the previous calendar month;
  // the tdcs figures are minutes of stimulation.
  struct Data {
    qint64 totalCompletedSessions = 0;
    qint64 thisMonthCompletedSessions = 0;
    qint64 prevMonthCompletedSessions = 0;
    qint64 totalPatients = 0;
    qint64 thisMonthActivePatients = 0;
    qint64 prevMonthActivePatients = 0;
    qint64 thisMonthNewPatients = 0;
    qint64 prevMonthNewPatients = 0;
    double averageSessionsPerPatient = 0.0;
    double thisMonthAverageSessionsPerPatient = 0.0;
    double prevMonthAverageSessionsPerPatient = 0.0;
    qint64 tdcsTotalMinutes = 0;
    qint64 tdcsThisMonthMinutes = 0;
    qint64 tdcsPrevMonthMinutes = 0;

    static Data fromJson(const json& object);
    ordered_json toJson() const;
  };

  Data data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static DoctorStat fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
DoctorStat doctorStatFromJson(QByteArrayView text);

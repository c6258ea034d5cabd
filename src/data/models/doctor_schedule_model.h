#pragma once

#include <QList>
#include <QString>

#include "core/utils/json_reader.h"

// The sessions of one day, in the response envelope (all four keys required).
struct DoctorScheduleModel {
  struct Datum {
    qint64 duration = 0;  // minutes; the backend sometimes sends it as text
    QString status;
    QString patientName;
    QString patientId;      // as the backend shows it
    QString patientHashId;  // the key the patient's record is fetched by
    QString sessionInstanceId;  // empty while no instance exists
    bool eegIncluded = false;
    bool isAssessment = false;

    static Datum fromJson(const json& object);
    ordered_json toJson() const;
  };

  QList<Datum> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static DoctorScheduleModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
DoctorScheduleModel doctorScheduleModelFromJson(QByteArrayView text);

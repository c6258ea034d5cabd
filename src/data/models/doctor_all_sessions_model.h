#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/wire_time.h"

// The doctor-wide session log, in the response envelope (all four keys required).
struct DoctorAllSessions {
  struct Datum {
    QString patientName;
    QString patientId;
    QString patientHashId;
    std::optional<WireTime> completedOnDate;
    QString status;
    bool resumed = false;  // continued after an interruption
    bool eegRequired = false;
    std::optional<QString> preEegUrl;
    std::optional<QString> postEegUrl;
    double current = 0.0;  // milliamperes
    qint64 tdcsDuration = 0;  // minutes
    std::optional<QString> tdcsUrl;
    WireTime createdAt;
    QString protocolId;

    static Datum fromJson(const json& object);
    ordered_json toJson() const;
  };

  QList<Datum> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static DoctorAllSessions fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
DoctorAllSessions doctorAllSessionsFromJson(QByteArrayView text);

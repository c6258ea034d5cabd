#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"
#include "core/utils/reactive.h"
#include "core/utils/wire_time.h"

// One row of the patient list.
struct ShortPatientData {
  QString id;  // the record id the patient paths use
  QString patientId;  // the id shown to the doctor
  QString firstName;
  QString lastName;
  QString sex;
  qint64 age = 0;
  QString courseStatus;
  std::optional<QString> courseStatusReason;
  std::optional<WireTime> lastSessionDate;
  // "diagnosisCode", or "diagnosis" when that is missing.
  std::optional<QString> diagnosisCode;
  // Changed in place when presence changes; copies of the row share it.
  Rx<EnumPatientStatus> patientStatus{EnumPatientStatus::offline};

  // A "patientStatus" that is no index of EnumPatientStatus fails the row.
  static ShortPatientData fromJson(const json& object);
  ordered_json toJson() const;
};

// The answer of the patient list and the patient search (all four keys required).
struct ShortPatientModel {
  QList<ShortPatientData> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static ShortPatientModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
ShortPatientModel shortPatientModelFromJson(QByteArrayView text);

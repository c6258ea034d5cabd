#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"
#include "core/utils/reactive.h"
#include "core/utils/wire_time.h"
#include "data/models/impedance_data_model.h"
#include "data/models/session_data_model.h"

// One patient's record, in the response envelope (all four keys required).
struct PatientDetailModel {
  // The primary diagnosis and each comorbidity; every field takes the text
  // form of its value.
  struct Diagnosis {
    QString id;
    QString name;
    QString code;
    QString type;  // "icd_10" or "icd_11"
    QString remarks;

    static Diagnosis fromJson(const json& object);
    ordered_json toJson() const;
  };

  // The record's free-form "meta" object; "protocol_id" names the current protocol.
  struct Meta {
    json meta = json::object();

    static Meta fromJson(const json& object);
  };

  // Text fields take the text form of any value; the profile fields the
  // backend fills loosely are kept as received (null: none).
  struct Data {
    QString id;
    QString patientId;
    QString name;
    QString firstName;
    QString lastName;
    qint64 age = 0;
    // Missing: the time the record was read.
    WireTime dob;
    QString sex;
    json address;
    QString phoneNumber;
    json emailId;
    json emergencyContactName;
    json emergencyContactNumber;
    json monthlyIncome;
    json occupation;
    json education;
    QString handedness;
    json maritalStatus;
    json medicalHistory;
    Diagnosis diagnosis;
    QList<Diagnosis> comorbidities;
    // Rows of "medicineName", "dosageInMG", "duration", as received.
    QList<json> currentMedication;
    Meta meta;

    static Data fromJson(const json& object);
    ordered_json toJson() const;
  };

  Data data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static PatientDetailModel fromJson(const json& object);
  ordered_json toJson() const;
};

// A patient as the console passes it around: the record with the patient's
// live session state and electrode impedance, which the telemetry link writes.
struct PatientInformationData {
  PatientDetailModel::Data data;
  Rx<SessionData> sessionData;
  Rx<ImpedanceData> impedanceData;
  // Key of the patient's card among the live patients; -1 until it joins them.
  int patientKey = -1;
  // While the console cannot hear the broker: the time of the last data
  // heard, up to which this card's live values are known to be current.
  Rx<std::optional<QDateTime>> liveDataStaleSince;

  // Fresh live holders every time, never shared with another aggregate.
  static PatientInformationData fromData(const PatientDetailModel::Data& data);
  // The slot of no patient.
  static PatientInformationData empty();

  QString name() const { return data.name; }
  QString patientId() const { return data.patientId; }
  const json& meta() const { return data.meta.meta; }
  // The loosely typed profile fields as trimmed text; "" when there is none.
  QString medicalHistory() const;
  QString emergencyContactNumber() const;
  QString emergencyContactName() const;
  QString address() const;
  QString maritalStatus() const;
  QString monthlyIncome() const;
  QString education() const;
  QString occupation() const;
  QString emailId() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
PatientDetailModel patientDetailModelFromJson(QByteArrayView text);

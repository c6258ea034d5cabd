#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// The signed-in doctor's record, in the response envelope.
struct DoctorModel {
  struct Data {
    QString id;
    QString name;
    QString emailId;
    QString phoneNumber;
    QString hospitalName;
    QString department;
    QString sex;
    qint64 age = 0;
    QString designation;

    static Data fromJson(const json& object);
    ordered_json toJson() const;
  };

  std::optional<Data> data;
  std::optional<qint64> statusCode;
  std::optional<bool> error;
  std::optional<QString> message;

  static DoctorModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
DoctorModel doctorModelFromJson(QByteArrayView text);

#pragma once

#include <QString>

#include "core/utils/json_reader.h"

// The answer of patient creation. Read leniently: every envelope key has a
// default, and ids sent beside the envelope keys (no "data" object) still count.
struct CreatePatientResponseModel {
  struct Data {
    QString patientId;  // the id shown to the doctor
    QString id;  // the record id

    static Data fromJson(const json& object);
    ordered_json toJson() const;
  };

  Data data;
  qint64 statusCode = 200;
  bool error = false;
  QString message;

  static CreatePatientResponseModel fromJson(const json& object);
  ordered_json toJson() const;
};

/*
 * Reads the answer to a patient creation and writes it back in the enveloped form. Because ids may
 * arrive inside "data" or beside the envelope keys, an answer of the second kind comes out of
 * toJson with its ids moved under "data".
 */
#include "data/models/create_patient_response_model.h"

using namespace JsonRead;

CreatePatientResponseModel::Data CreatePatientResponseModel::Data::fromJson(const json& object) {
  requireObject(object, "created patient");
  Data d;
  d.patientId = stringOr(object, "patientId");
  d.id = stringOr(object, "id");
  return d;
}

ordered_json CreatePatientResponseModel::Data::toJson() const {
  ordered_json out;
  out["patientId"] = patientId.toStdString();
  out["id"] = id.toStdString();
  return out;
}

CreatePatientResponseModel CreatePatientResponseModel::fromJson(const json& object) {
  requireObject(object, "patient creation answer");
  CreatePatientResponseModel m;
  const auto data = object.find("data");
  // A "data" that is missing, null or not an object makes the outer object the source:
  // {"patientId": "P1", "id": "x"} yields both ids. When "data" is an object, ids beside it are
  // ignored.
  m.data = Data::fromJson(data != object.end() && data->is_object() ? *data : object);
  m.statusCode = intOr(object, "statusCode", 200);
  m.error = boolOr(object, "error", false);
  m.message = stringOr(object, "message");
  return m;
}

ordered_json CreatePatientResponseModel::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}

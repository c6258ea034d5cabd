/*
 * Reads a doctor's profile from the backend's answer and writes it back. The two levels treat gaps
 * differently: the envelope keeps a missing key as an unset optional, while the profile replaces
 * it with a default. After a read, a missing profile can therefore be told from a present one, but
 * a missing profile field cannot be told from an empty one.
 */
#include "data/models/doctor_model.h"

using namespace JsonRead;

DoctorModel::Data DoctorModel::Data::fromJson(const json& object) {
  requireObject(object, "doctor");
  Data d;
  d.id = stringOr(object, "id");
  d.name = stringOr(object, "name");
  d.emailId = stringOr(object, "emailId");
  d.phoneNumber = stringOr(object, "phoneNumber");
  d.hospitalName = stringOr(object, "hospitalName");
  d.department = stringOr(object, "department");
  d.sex = stringOr(object, "sex");
  // 0 also stands for an age that was not sent, so it must not be taken as a real age.
  d.age = intOr(object, "age", 0);
  d.designation = stringOr(object, "designation");
  return d;
}

ordered_json DoctorModel::Data::toJson() const {
  ordered_json out;
  out["id"] = id.toStdString();
  out["name"] = name.toStdString();
  out["emailId"] = emailId.toStdString();
  out["phoneNumber"] = phoneNumber.toStdString();
  out["hospitalName"] = hospitalName.toStdString();
  out["department"] = department.toStdString();
  out["sex"] = sex.toStdString();
  out["age"] = age;
  out["designation"] = designation.toStdString();
  return out;
}

DoctorModel DoctorModel::fromJson(const json& object) {
  requireObject(object, "doctor envelope");
  DoctorModel m;
  // Stays unset without a profile, so callers must test data before using it.
  m.data = optionalModel<Data>(object, "data");
  m.statusCode = optionalInt(object, "statusCode");
  m.error = optionalBool(object, "error");
  m.message = optionalString(object, "message");
  return m;
}

ordered_json DoctorModel::toJson() const {
  ordered_json out;
  // Both branches are wrapped because the conditional operator needs one common type. An unset
  // value is written as null and its key is kept.
  out["data"] = data ? data->toJson() : ordered_json(nullptr);
  out["statusCode"] = statusCode ? ordered_json(*statusCode) : ordered_json(nullptr);
  // Tests whether error was received, not whether it is true: a received false is written as
  // false, and only an unset one as null.
  out["error"] = error ? ordered_json(*error) : ordered_json(nullptr);
  out["message"] = message ? ordered_json(message->toStdString()) : ordered_json(nullptr);
  return out;
}

DoctorModel doctorModelFromJson(QByteArrayView text) { return DoctorModel::fromJson(parseObject(text)); }

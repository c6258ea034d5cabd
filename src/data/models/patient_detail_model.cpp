/*
 * Turns a patient record answer from JSON text into typed values and back, and wraps a record for
 * use in the console. Decoding runs inward: the text is parsed to an object, the envelope reader
 * takes "data", and that reader builds the diagnoses, the medication rows and the meta object.
 * Encoding spells the same keys out again, so a key changed in one direction has to change in the
 * other. The loosely typed profile fields stay raw json in the record and become text when an
 * accessor of the wrapper is called.
 */
#include "data/models/patient_detail_model.h"

#include <QDateTime>

#include "core/utils/json_text_form.h"
#include "data/models/patient_model.h"

using namespace JsonRead;

namespace {
QString _textOf(const json& object, const char* key) { return JsonTextForm::textOr(object, key); }

// Keeps a loosely typed value as it came, whatever its kind. The absence test has to come first
// because at() throws on a missing key. Null is then the one mark for "no value", which _str turns
// into empty text.
json _valueOf(const json& object, const char* key) {
  if (isAbsent(object, key)) return nullptr;
  return object.at(key);
}

WireTime _now() { return WireTime::fromDateTime(QDateTime::currentDateTime()); }

// Sets dob alone; the other members keep their defaults, so age is 0 and the raw json fields are
// null.
PatientDetailModel::Data _emptyData() {
  PatientDetailModel::Data d;
  d.dob = _now();
  return d;
}

// Null is tested before the conversion so that a missing value gives empty text and not some text
// form of null. For the rest the outer spaces go last: "  Teacher " gives "Teacher".
QString _str(const json& value) { return value.is_null() ? QString() : JsonTextForm::of(value).trimmed(); }

}  // namespace

PatientDetailModel::Diagnosis PatientDetailModel::Diagnosis::fromJson(const json& object) {
  requireObject(object, "diagnosis");
  Diagnosis d;
  d.id = _textOf(object, "id");
  d.name = _textOf(object, "name");
  d.code = _textOf(object, "code");
  d.type = _textOf(object, "type");
  d.remarks = _textOf(object, "remarks");
  return d;
}

ordered_json PatientDetailModel::Diagnosis::toJson() const {
  ordered_json out;
  out["id"] = id.toStdString();
  out["name"] = name.toStdString();
  out["code"] = code.toStdString();
  out["type"] = type.toStdString();
  out["remarks"] = remarks.toStdString();
  return out;
}

PatientDetailModel::Meta PatientDetailModel::Meta::fromJson(const json& object) {
  // requireObject hands back the object it has checked, and it is stored whole, so keys this code
  // does not know survive a round trip.
  return Meta{requireObject(object, "meta")};
}

PatientDetailModel::Data PatientDetailModel::Data::fromJson(const json& object) {
  requireObject(object, "patient record");
  Data d;
  d.id = _textOf(object, "id");
  d.patientId = _textOf(object, "patientId");
  d.name = _textOf(object, "name");
  d.firstName = _textOf(object, "firstName");
  d.lastName = _textOf(object, "lastName");
  d.age = intOr(object, "age", 0);
  if (isAbsent(object, "dob")) {
    d.dob = _now();
  } else {
    // A dob that is there but does not parse fails the whole record, unlike a missing one. The
    // error is rethrown with the key in front because the parser sees just the text: "bad time"
    // would become: key "dob": bad time.
    try {
      d.dob = WireTime::parse(_textOf(object, "dob"));
    } catch (const JsonReadError& e) {
      throw JsonReadError(std::string("key \"dob\": ") + e.what());
    }
  }
  d.sex = _textOf(object, "sex");
  d.address = _valueOf(object, "address");
  d.phoneNumber = _textOf(object, "phoneNumber");
  d.emailId = _valueOf(object, "emailId");
  d.emergencyContactName = _valueOf(object, "emergencyContactName");
  d.emergencyContactNumber = _valueOf(object, "emergencyContactNumber");
  d.monthlyIncome = _valueOf(object, "monthlyIncome");
  d.occupation = _valueOf(object, "occupation");
  d.education = _valueOf(object, "education");
  d.handedness = _textOf(object, "handedness");
  d.maritalStatus = _valueOf(object, "maritalStatus");
  d.medicalHistory = _valueOf(object, "medicalHistory");
  // Without a diagnosis the default one stays, and toJson then writes it as an object of five
  // empty strings, so absent and empty look alike after decoding.
  if (auto diagnosis = optionalModel<Diagnosis>(object, "diagnosis")) d.diagnosis = *diagnosis;
  d.comorbidities = modelListOr<Diagnosis>(object, "comorbidities");
  if (!isAbsent(object, "currentMedication")) {
    for (const json& row : requiredArray(object, "currentMedication")) d.currentMedication.append(row);
  }
  if (auto meta = optionalModel<Meta>(object, "meta")) d.meta = *meta;
  return d;
}

// ordered_json keeps insertion order, so the order of these statements is the key order of the
// output.
ordered_json PatientDetailModel::Data::toJson() const {
  ordered_json out;
  out["id"] = id.toStdString();
  out["patientId"] = patientId.toStdString();
  out["name"] = name.toStdString();
  out["firstName"] = firstName.toStdString();
  out["lastName"] = lastName.toStdString();
  out["age"] = age;
  out["dob"] = JsonWrite::time(dob);
  out["sex"] = sex.toStdString();
  out["address"] = address;
  out["phoneNumber"] = phoneNumber.toStdString();
  out["emailId"] = emailId;
  out["emergencyContactName"] = emergencyContactName;
  out["emergencyContactNumber"] = emergencyContactNumber;
  out["monthlyIncome"] = monthlyIncome;
  out["occupation"] = occupation;
  out["education"] = education;
  out["handedness"] = handedness.toStdString();
  out["maritalStatus"] = maritalStatus;
  out["medicalHistory"] = medicalHistory;
  out["diagnosis"] = diagnosis.toJson();
  out["comorbidities"] = JsonWrite::modelList(comorbidities);
  // Set before the loop so that a record without medication still writes []; the loop alone would
  // leave the key out.
  out["currentMedication"] = ordered_json::array();
  // The rows are held as json, a different type from ordered_json, hence the conversion for each
  // row.
  for (const json& row : currentMedication) out["currentMedication"].push_back(ordered_json(row));
  out["meta"] = meta.meta;
  return out;
}

PatientDetailModel PatientDetailModel::fromJson(const json& object) {
  requireObject(object, "patient record answer");
  PatientDetailModel m;
  // The record is read before the envelope, so when both are faulty the error reported is the one
  // about "data".
  m.data = requiredModel<Data>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json PatientDetailModel::toJson() const {
  ordered_json out;
  out["data"] = data.toJson();
  JsonWrite::envelope(out, *this);
  return out;
}

PatientDetailModel patientDetailModelFromJson(QByteArrayView text) { return PatientDetailModel::fromJson(parseObject(text)); }

PatientInformationData PatientInformationData::fromData(const PatientDetailModel::Data& data) {
  // Aggregate initialisation: the values must stay in the order in which the members are declared.
  // The record is copied, the session and impedance holders start from newly made values, and -1
  // marks a patient without a card.
  return PatientInformationData{data, Rx<SessionData>(initSessionDataModel()), Rx<ImpedanceData>(initImpedanceModel()),
                                -1, Rx<std::optional<QDateTime>>()};
}

PatientInformationData PatientInformationData::empty() { return fromData(_emptyData()); }

// This accessor and the eight below convert on each call, so they follow later changes to the
// record and cannot tell null from blank text.
QString PatientInformationData::medicalHistory() const { return _str(data.medicalHistory); }
QString PatientInformationData::emergencyContactNumber() const { return _str(data.emergencyContactNumber); }
QString PatientInformationData::emergencyContactName() const { return _str(data.emergencyContactName); }
QString PatientInformationData::address() const { return _str(data.address); }
QString PatientInformationData::maritalStatus() const { return _str(data.maritalStatus); }
QString PatientInformationData::monthlyIncome() const { return _str(data.monthlyIncome); }
QString PatientInformationData::education() const { return _str(data.education); }
QString PatientInformationData::occupation() const { return _str(data.occupation); }
QString PatientInformationData::emailId() const { return _str(data.emailId); }

/*
 * Reads the library documents answer and writes it back as JSON. Text passes through parseObject
 * to the envelope reader, which decodes the document list first and then fills the shared status
 * fields. Both directions of the type field use the one table behind typeValues, so a new kind of
 * document needs an entry there as well as a case in typeName.
 */
#include "data/models/doctor_resources_model.h"

using namespace JsonRead;

const DoctorResourcesModel::EnumValues<DoctorResourcesModel::Type>& DoctorResourcesModel::typeValues() {
  static const EnumValues<Type> values({{QStringLiteral("doctor-blogs"), Type::doctorBlogs}});
  return values;
}

QString DoctorResourcesModel::typeName(Type type) {
  switch (type) {
    case Type::doctorBlogs:
      return QStringLiteral("Type.doctorBlogs");
  }
  // Reached only by a value no case names; the result is then a null string.
  return {};
}

DoctorResourcesModel::Datum DoctorResourcesModel::Datum::fromJson(const json& object) {
  requireObject(object, "resource document");
  Datum d;
  d.id = requiredString(object, "_id");
  d.title = requiredString(object, "title");
  d.url = requiredString(object, "url");
  d.subType = requiredString(object, "sub_type");
  const QString type = requiredString(object, "type");
  const auto found = typeValues().map.constFind(type);
  if (found == typeValues().map.cend()) {
    throw JsonReadError("key \"type\": unknown resource type \"" + type.toStdString() + "\"");
  }
  d.type = found.value();
  return d;
}

ordered_json DoctorResourcesModel::Datum::toJson() const {
  ordered_json out;
  out["_id"] = id.toStdString();
  out["title"] = title.toStdString();
  out["url"] = url.toStdString();
  out["sub_type"] = subType.toStdString();
  // QMap::value gives an empty QString for a type without a table entry, so a new enumerator must
  // be in the table before it is written out.
  out["type"] = typeValues().reverse().value(type).toStdString();
  return out;
}

DoctorResourcesModel DoctorResourcesModel::fromJson(const json& object) {
  requireObject(object, "resource documents envelope");
  DoctorResourcesModel m;
  m.data = requiredModelList<Datum>(object, "data");
  JsonRead::requiredEnvelope(object, m);
  return m;
}

ordered_json DoctorResourcesModel::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  JsonWrite::envelope(out, *this);
  return out;
}

DoctorResourcesModel doctorResourcesModelFromJson(QByteArrayView text) {
  return DoctorResourcesModel::fromJson(parseObject(text));
}

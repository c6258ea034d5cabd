/*
 * Reads and writes diagnosis lists and converts classification names between wire and display
 * form. Datum goes through the shared typeValues() table in both directions, while the two free
 * functions use the more tolerant namesIcd11. Both ways fall back to ICD-10 for a text they do not
 * know.
 */
#include "data/models/diagnosis_search.h"

using namespace JsonRead;

const DiagnosisSearch::EnumValues<DiagnosisSearch::Type>& DiagnosisSearch::typeValues() {
  // A function-local static is built once, even with several threads calling, and the returned
  // reference stays valid until the program ends.
  static const EnumValues<Type> values({{QStringLiteral("icd_10"), Type::ICD_10}, {QStringLiteral("icd_11"), Type::ICD_11}});
  return values;
}

DiagnosisSearch::Datum DiagnosisSearch::Datum::fromJson(const json& object) {
  requireObject(object, "diagnosis");
  Datum d;
  d.id = stringOr(object, "_id");
  d.code = stringOr(object, "code");
  // The lookup is exact, including case and separator, unlike namesIcd11 below.
  d.type = typeValues().map.value(stringOr(object, "type"), Type::ICD_10);
  d.name = stringOr(object, "name");
  return d;
}

ordered_json DiagnosisSearch::Datum::toJson() const {
  ordered_json out;
  out["_id"] = id.toStdString();
  out["code"] = code.toStdString();
  // Works because each value has exactly one text in the table. With two texts for a value,
  // reverse() would keep the one that sorts last.
  out["type"] = typeValues().reverse().value(type).toStdString();
  out["name"] = name.toStdString();
  return out;
}

DiagnosisSearch DiagnosisSearch::fromJson(const json& object) {
  requireObject(object, "diagnosis search answer");
  DiagnosisSearch s;
  const auto data = object.find("data");
  // The type is checked first, so a "data" of another kind leaves the list empty instead of
  // reaching modelList.
  if (data != object.end() && data->is_array()) s.data = modelList<Datum>(*data);
  s.statusCode = optionalInt(object, "statusCode");
  s.error = boolOr(object, "error", false);
  s.message = optionalString(object, "message");
  return s;
}

ordered_json DiagnosisSearch::toJson() const {
  ordered_json out;
  out["data"] = JsonWrite::modelList(data);
  out["statusCode"] = JsonWrite::optional(statusCode);
  out["error"] = error;
  out["message"] = JsonWrite::text(message);
  return out;
}

namespace {

// "ICD 11", "ICD-11", "icd_11" and "ICD11" all name the eleventh revision: the
// separator someone typed must not change the classification that is sent.
bool namesIcd11(const QString& text) {
  // " ICD-11 " becomes "icd-11" and then "icd11", which matches. The whole text must match: "ICD
  // 11 x" becomes "icd11x" and counts as ICD-10.
  QString compact = text.trimmed().toLower();
  compact.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
  return compact == QLatin1String("icd11");
}

}  // namespace

QString diagnosisDisplayToApiType(const QString& display) {
  return namesIcd11(display) ? QStringLiteral("icd_11") : QStringLiteral("icd_10");
}

QString diagnosisApiTypeToDisplay(const QString& apiType) {
  return namesIcd11(apiType) ? QStringLiteral("ICD 11") : QStringLiteral("ICD 10");
}

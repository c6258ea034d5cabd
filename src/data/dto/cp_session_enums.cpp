/*
 * Turns wire text into the two enums: a status is reshaped into an enum name and looked up, a type
 * is compared with each value's wire form.
 */
#include "data/dto/cp_session_enums.h"

#include "core/utils/json_reader.h"

CPSessionStatus cpSessionStatusFromJson(const QString& text) {
  if (text.isEmpty()) return CPSessionStatus::SCHEDULED;
  QString name = text.toUpper();
  // So "partially-completed" finds PARTIALLY_COMPLETED.
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  return enumFromName<CPSessionStatus>(name).value_or(CPSessionStatus::SCHEDULED);
}

CPSessionType cpSessionTypeFromJson(const QString& text) {
  const QString wanted = text.toLower();
  for (const CPSessionType value : enumValues<CPSessionType>()) {
    if (toWire(value).toLower() == wanted) return value;
  }
  throw JsonReadError("no CPSessionType named \"" + text.toStdString() + "\"");
}

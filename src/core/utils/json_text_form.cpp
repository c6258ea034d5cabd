/*
 * Reads loosely typed JSON values by way of their text form. Where the strict readers would throw
 * on a wrong kind, these convert the value or return nothing. The container itself must still be
 * an object, since the absence test throws otherwise.
 */
#include "core/utils/json_text_form.h"

#include "core/utils/wire_time.h"

namespace JsonTextForm {

QString of(const json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

std::optional<QString> optionalText(const json& object, const char* key) {
  if (JsonRead::isAbsent(object, key)) return std::nullopt;
  return of(object.at(key));
}

QString textOr(const json& object, const char* key, const QString& fallback) {
  return optionalText(object, key).value_or(fallback);
}

std::optional<qint64> wholeNumber(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      // Too large for qint64, so it gives nothing instead of wrapping to a negative number.
      return std::nullopt;
    }
    return value.get<qint64>();
  }
  if (value.is_null()) return std::nullopt;
  bool ok = false;
  // " 42 " gives 42, while 12.0 has the text "12.0" and gives nothing.
  const qint64 parsed = of(value).trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> wholeNumberAt(const json& object, const char* key) {
  if (JsonRead::isAbsent(object, key)) return std::nullopt;
  return wholeNumber(object.at(key));
}

std::optional<WireTime> lenientTime(const json& object, const char* key) {
  const auto text = optionalText(object, key);
  if (!text) return std::nullopt;
  try {
    return WireTime::parse(*text);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

}  // namespace JsonTextForm

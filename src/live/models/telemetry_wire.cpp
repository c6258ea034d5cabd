/*
 * Reads whole numbers and text lists strictly from JSON, and builds the text form of payloads. The
 * readers throw JsonReadError naming the key, and the optional forms are built on the required
 * one, so they differ only in how they treat absence. TextForm collects its fields through the
 * textOf overloads.
 */
#include "live/models/telemetry_wire.h"

#include <cmath>

namespace TelemetryWire {
namespace {
[[noreturn]] void _fail(const char* key, const char* expected, const json& found) {
  throw JsonReadError(std::string("key \"") + key + "\": expected " + expected + ", found " + found.type_name());
}
}  // namespace

qint64 requiredWhole(const json& object, const char* key) {
  JsonRead::requireObject(object);
  const auto found = object.find(key);
  if (found == object.end()) throw JsonReadError(std::string("key \"") + key + "\" is missing");
  const json& value = *found;
  if (value.is_number_integer()) return JsonRead::requiredInt(object, key);
  if (!value.is_number_float()) _fail(key, "number", value);
  // Truncated before the range check, so 12.9 gives 12 and -3.7 gives -3. The check must come
  // before the cast, which is undefined for a real outside the range.
  const double real = std::trunc(value.get<double>());
  // 2^63 is the first double past the range; the lower bound -2^63 itself fits.
  if (!std::isfinite(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0) {
    throw JsonReadError(std::string("key \"") + key + "\": " + value.dump() + " cannot be a whole number");
  }
  return static_cast<qint64>(real);
}

std::optional<qint64> optionalWhole(const json& object, const char* key) {
  if (JsonRead::isAbsent(object, key)) return std::nullopt;
  return requiredWhole(object, key);
}

qint64 wholeOr(const json& object, const char* key, qint64 fallback) {
  // A sent 0 stays 0, and a wrong kind still throws: the fallback covers absence alone.
  return optionalWhole(object, key).value_or(fallback);
}

QStringList textListOr(const json& object, const char* key) {
  if (JsonRead::isAbsent(object, key)) return {};
  const json& list = JsonRead::requiredArray(object, key);
  QStringList out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const json& item : list) {
    if (!item.is_string()) _fail(key, "list of text", item);
    out.append(QString::fromStdString(item.get_ref<const std::string&>()));
  }
  return out;
}

QString textOf(const QString& value) { return value; }
// Texts are not quoted, so a missing text and the text "null" look the same.
QString textOf(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
// A string literal passed to textOf would land here, as a pointer converts to bool before it
// converts to QString.
QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString textOf(qint64 value) { return QString::number(value); }
QString textOf(const std::optional<qint64>& value) { return value ? textOf(*value) : QStringLiteral("null"); }
QString textOf(const std::optional<bool>& value) { return value ? textOf(*value) : QStringLiteral("null"); }
QString textOf(double value) {
  // JSON has no infinity and dump would write null for it; not-a-number does come out as "null".
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  return QString::fromStdString(json(value).dump());
}
QString textOf(const QStringList& value) { return QLatin1Char('[') + value.join(QStringLiteral(", ")) + QLatin1Char(']'); }

TextForm::TextForm(const char* typeName) : _text(QLatin1String(typeName) + QLatin1Char('(')) {}

// The separator goes before each field but the first, and done adds the closing bracket:
// "PresencePayload(userOnline: true, reason: null)".
void TextForm::_append(const char* name, const QString& text) {
  if (!_first) _text += QStringLiteral(", ");
  _first = false;
  _text += QLatin1String(name) + QStringLiteral(": ") + text;
}

}  // namespace TelemetryWire

#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/utils/json_reader.h"

// Readers and value helpers the telemetry payloads share on top of JsonRead.
namespace TelemetryWire {

// A number read as a whole number: an integer as it is, a real truncated
// towards zero. Infinite, not-a-number or out-of-range reals fail, as does
// any other kind; absent or null fails for the required form.
qint64 requiredWhole(const json& object, const char* key);
std::optional<qint64> optionalWhole(const json& object, const char* key);
qint64 wholeOr(const json& object, const char* key, qint64 fallback);

// Every element must be text.
QStringList textListOr(const json& object, const char* key);

// The value parts of a payload's text form: "Type(field: value, ...)".
QString textOf(const QString& value);
QString textOf(const std::optional<QString>& value);
QString textOf(bool value);
QString textOf(qint64 value);
QString textOf(const std::optional<qint64>& value);
QString textOf(const std::optional<bool>& value);
QString textOf(double value);
QString textOf(const QStringList& value);

class TextForm {
 public:
  explicit TextForm(const char* typeName);
  template <class T>
  TextForm& field(const char* name, const T& value) {
    _append(name, textOf(value));
    return *this;
  }
  TextForm& raw(const char* name, const QString& text) {
    _append(name, text);
    return *this;
  }
  QString done() const { return _text + QLatin1Char(')'); }

 private:
  void _append(const char* name, const QString& text);
  QString _text;
  bool _first = true;
};

template <class T>
size_t hashOf(const std::optional<T>& value, size_t seed = 0) {
  return value ? qHash(*value, seed) : qHash(0x5f3759df, seed);
}

template <class K, class V>
size_t hashOf(const QMap<K, V>& map, size_t seed = 0) {
  size_t h = seed;
  for (auto it = map.cbegin(); it != map.cend(); ++it) h = qHashMulti(h, it.key(), it.value());
  return h;
}

}  // namespace TelemetryWire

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

// A payload's keys over a parsed JSON object, asked the way FlatFields is
// asked, answered by the readers above with their error texts: one decoder
// per payload serves both.
class JsonFields {
 public:
  explicit JsonFields(const json& object) : _object(object) {}
  const json& object() const { return _object; }

  bool isAbsent(const char* key) const { return JsonRead::isAbsent(_object, key); }
  // Texts are made anew: the texts to share are FlatFields' business, on the
  // frequent path; the parameters are here so one decoder serves both readers.
  QString requiredString(const char* key, const QString& = {}) const { return JsonRead::requiredString(_object, key); }
  std::optional<QString> optionalString(const char* key, const std::optional<QString>& = {}) const {
    return JsonRead::optionalString(_object, key);
  }
  QString stringOr(const char* key, const QString& fallback, const QString& = {}) const {
    return JsonRead::stringOr(_object, key, fallback);
  }
  qint64 requiredWhole(const char* key) const { return TelemetryWire::requiredWhole(_object, key); }
  std::optional<qint64> optionalWhole(const char* key) const { return TelemetryWire::optionalWhole(_object, key); }
  qint64 wholeOr(const char* key, qint64 fallback) const { return TelemetryWire::wholeOr(_object, key, fallback); }
  double requiredDouble(const char* key) const { return JsonRead::requiredDouble(_object, key); }
  bool requiredBool(const char* key) const { return JsonRead::requiredBool(_object, key); }
  std::optional<bool> optionalBool(const char* key) const { return JsonRead::optionalBool(_object, key); }
  bool boolOr(const char* key, bool fallback) const { return JsonRead::boolOr(_object, key, fallback); }
  QStringList textListOr(const char* key) const { return TelemetryWire::textListOr(_object, key); }
  std::optional<double> numberIfAny(const char* key) const {
    const auto found = _object.find(key);
    if (found == _object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
  }
  template <class Visit>
  void eachObjectIn(const char* key, Visit visit) const {
    const json& inner = JsonRead::requiredObject(_object, key);
    for (auto it = inner.begin(); it != inner.end(); ++it) {
      if (!it.value().is_object()) {
        throw JsonReadError(std::string(key) + " \"" + it.key() + "\": expected object, found " + it.value().type_name());
      }
      visit(QString::fromStdString(it.key()), JsonFields(it.value()));
    }
  }

 private:
  const json& _object;
};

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

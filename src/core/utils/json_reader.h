#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/utils/outside_failure.h"

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

class WireTime;  // core/utils/wire_time.h, which callers of the time readers include

// Thrown by model readers on malformed input; callers catch it and hand it to errorHandling.
class JsonReadError final : public std::runtime_error, public OutsideFailure {
 public:
  using std::runtime_error::runtime_error;
};

// Key readers shared by every model. "required": the key must hold a value of
// the kind; "Or": a missing key or null gives the fallback, a value of another
// kind still fails. A whole number refuses 3.0 and 3e0.
namespace JsonRead {

// The JSON text of a whole answer, which must be an object.
json parseObject(QByteArrayView text);
// The same, keeping every object's keys in the order the text has them.
ordered_json parseOrderedObject(QByteArrayView text);

const json& requireObject(const json& value, const char* what = "value");
bool isAbsent(const json& object, const char* key);
// An "any value" key: kept as received; the fallback when absent or null.
json anyOr(const json& object, const char* key, const json& fallback);

QString requiredString(const json& object, const char* key);
QString stringOr(const json& object, const char* key, const QString& fallback = {});
std::optional<QString> optionalString(const json& object, const char* key);

qint64 requiredInt(const json& object, const char* key);
qint64 intOr(const json& object, const char* key, qint64 fallback = 0);
std::optional<qint64> optionalInt(const json& object, const char* key);
// A whole number, or a text holding one in decimal ("25", "-3"); no blanks,
// no fraction. Anything else, null or absence fails.
qint64 requiredIntOrIntText(const json& object, const char* key);

double requiredDouble(const json& object, const char* key);
double doubleOr(const json& object, const char* key, double fallback = 0);
std::optional<double> optionalDouble(const json& object, const char* key);

bool requiredBool(const json& object, const char* key);
bool boolOr(const json& object, const char* key, bool fallback = false);
std::optional<bool> optionalBool(const json& object, const char* key);

// ISO-8601 text read as a WireTime; unparsable text fails like a wrong kind.
WireTime requiredTime(const json& object, const char* key);
WireTime timeOr(const json& object, const char* key, const WireTime& fallback);
std::optional<WireTime> optionalTime(const json& object, const char* key);

const json& requiredObject(const json& object, const char* key);
const json& requiredArray(const json& object, const char* key);

template <class T>
T requiredModel(const json& object, const char* key) {
  return T::fromJson(requiredObject(object, key));
}

template <class T>
std::optional<T> optionalModel(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return T::fromJson(requiredObject(object, key));
}

template <class T>
QList<T> modelList(const json& array) {
  QList<T> out;
  for (const auto& item : array) out.append(T::fromJson(item));
  return out;
}

template <class T>
QList<T> requiredModelList(const json& object, const char* key) {
  return modelList<T>(requiredArray(object, key));
}

template <class T>
QList<T> modelListOr(const json& object, const char* key) {
  if (isAbsent(object, key)) return {};
  return modelList<T>(requiredArray(object, key));
}

}  // namespace JsonRead

namespace JsonRead {
// The envelope keys a list answer must carry besides "data".
template <class Model>
void requiredEnvelope(const json& object, Model& model) {
  model.statusCode = requiredInt(object, "statusCode");
  model.error = requiredBool(object, "error");
  model.message = requiredString(object, "message");
}
}  // namespace JsonRead

// Writers for the optional values models carry, nulls included.
namespace JsonWrite {
template <class List>
ordered_json modelList(const List& items) {
  ordered_json out = ordered_json::array();
  for (const auto& item : items) out.push_back(item.toJson());
  return out;
}
template <class Model>
void envelope(ordered_json& out, const Model& model) {
  out["statusCode"] = model.statusCode;
  out["error"] = model.error;
  out["message"] = model.message.toStdString();
}
inline json text(const QString& value) { return value.toStdString(); }
inline json text(const std::optional<QString>& value) { return value ? json(value->toStdString()) : json(nullptr); }
template <class T>
json optional(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}
template <class T>
json model(const std::optional<T>& value) {
  return value ? json(value->toJson()) : json(nullptr);
}
json time(const WireTime& value);
json time(const std::optional<WireTime>& value);
}  // namespace JsonWrite

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

/*
 * Reads typed values out of JSON answers and reports each mismatch as a JsonReadError. An answer
 * is first parsed as a whole and must be an object; the key readers then work on that tree. The
 * required readers do the checking, the optional ones test for absence first and then call them,
 * and the "Or" ones put a fallback on top. A rule changed in a required reader therefore reaches
 * its whole family.
 */
#include "core/utils/json_reader.h"

#include <charconv>

#include "core/utils/bounded_json.h"
#include "core/utils/wire_time.h"

namespace JsonRead {
namespace {
// Names the key and the kind of value found, not the value itself. It never returns, so callers
// can go on as if the check had passed.
[[noreturn]] void _fail(const char* key, const char* expected, const json& found) {
  throw JsonReadError(std::string("key \"") + key + "\": expected " + expected + ", found " + found.type_name());
}

// Tells a missing key from one holding null in the error text. The result points into the object,
// so it is valid only while that object lives unchanged.
const json& _present(const json& object, const char* key, const char* expected) {
  requireObject(object);
  const auto found = object.find(key);
  if (found == object.end()) throw JsonReadError(std::string("key \"") + key + "\" is missing");
  if (found->is_null()) _fail(key, expected, *found);
  return *found;
}
}  // namespace

json parseObject(QByteArrayView text) {
  // Depth is checked on the raw text, before a tree is built from it.
  if (!BoundedJson::withinDepth(text)) throw JsonReadError("answer nests too deeply");
  // With exceptions turned off, the parser marks bad text as discarded, so callers see a
  // JsonReadError and not the library's own parse error.
  json decoded = json::parse(text.begin(), text.end(), nullptr, false);
  if (decoded.is_discarded()) throw JsonReadError("answer is not JSON text");
  requireObject(decoded, "answer");
  return decoded;
}

ordered_json parseOrderedObject(QByteArrayView text) {
  if (!BoundedJson::withinDepth(text)) throw JsonReadError("answer nests too deeply");
  ordered_json decoded = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (decoded.is_discarded()) throw JsonReadError("answer is not JSON text");
  // Checked here because requireObject takes the other JSON type, and calling it would convert the
  // whole tree just to learn its kind.
  if (!decoded.is_object()) throw JsonReadError(std::string("answer: expected object, found ") + decoded.type_name());
  return decoded;
}

const json& requireObject(const json& value, const char* what) {
  if (!value.is_object()) throw JsonReadError(std::string(what) + ": expected object, found " + value.type_name());
  return value;
}

json anyOr(const json& object, const char* key, const json& fallback) {
  return isAbsent(object, key) ? fallback : object.at(key);
}

bool isAbsent(const json& object, const char* key) {
  // A value that isn't an object throws here, so it is never mistaken for an object lacking the
  // key.
  requireObject(object);
  const auto found = object.find(key);
  return found == object.end() || found->is_null();
}

QString requiredString(const json& object, const char* key) {
  const json& value = _present(object, key, "text");
  if (!value.is_string()) _fail(key, "text", value);
  return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> optionalString(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  // Only a missing key or null gives nothing; a value of the wrong kind still throws from the
  // required reader. The other optional readers follow the same pattern.
  return requiredString(object, key);
}

QString stringOr(const json& object, const char* key, const QString& fallback) {
  return optionalString(object, key).value_or(fallback);
}

qint64 requiredInt(const json& object, const char* key) {
  const json& value = _present(object, key, "whole number");
  if (!value.is_number_integer()) _fail(key, "whole number", value);
  // The parser stores non-negative whole numbers as unsigned. Without this check
  // 9223372036854775808, one above the largest qint64, would come out negative.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    _fail(key, "whole number in range", value);
  }
  return value.get<qint64>();
}

std::optional<qint64> optionalInt(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requiredInt(object, key);
}

qint64 intOr(const json& object, const char* key, qint64 fallback) { return optionalInt(object, key).value_or(fallback); }

qint64 requiredIntOrIntText(const json& object, const char* key) {
  const json& value = _present(object, key, "whole number or its text");
  // A value that isn't text goes through requiredInt, which brings its kind and range checks
  // along.
  if (!value.is_string()) return requiredInt(object, key);
  const std::string& text = value.get_ref<const std::string&>();
  // from_chars takes no blanks and no "+", so only the sign needs help.
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // "+25" is read from the 2. In "+-3" the plus stays, so the parse fails instead of giving -3.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  qint64 parsed = 0;
  const auto [end, status] = std::from_chars(first, last, parsed, 10);
  // Parsing stops at the first character that doesn't fit, so "2.5" leaves end before last and is
  // refused. Empty text and numbers out of range fail through the status.
  if (status != std::errc() || end != last) _fail(key, "whole number or its text", value);
  return parsed;
}

double requiredDouble(const json& object, const char* key) {
  const json& value = _present(object, key, "number");
  // Whole numbers count too, so 3 is read as 3.0.
  if (!value.is_number()) _fail(key, "number", value);
  return value.get<double>();
}

std::optional<double> optionalDouble(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requiredDouble(object, key);
}

double doubleOr(const json& object, const char* key, double fallback) {
  return optionalDouble(object, key).value_or(fallback);
}

bool requiredBool(const json& object, const char* key) {
  const json& value = _present(object, key, "boolean");
  if (!value.is_boolean()) _fail(key, "boolean", value);
  return value.get<bool>();
}

std::optional<bool> optionalBool(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requiredBool(object, key);
}

bool boolOr(const json& object, const char* key, bool fallback) { return optionalBool(object, key).value_or(fallback); }

WireTime requiredTime(const json& object, const char* key) {
  const QString text = requiredString(object, key);
  try {
    return WireTime::parse(text);
  } catch (const JsonReadError& e) {
    // The parser is given only the text, so its error is thrown again with the key in front.
    throw JsonReadError(std::string("key \"") + key + "\": " + e.what());
  }
}

std::optional<WireTime> optionalTime(const json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requiredTime(object, key);
}

WireTime timeOr(const json& object, const char* key, const WireTime& fallback) {
  return optionalTime(object, key).value_or(fallback);
}

const json& requiredObject(const json& object, const char* key) {
  const json& value = _present(object, key, "object");
  if (!value.is_object()) _fail(key, "object", value);
  return value;
}

const json& requiredArray(const json& object, const char* key) {
  const json& value = _present(object, key, "list");
  if (!value.is_array()) _fail(key, "list", value);
  return value;
}

}  // namespace JsonRead

namespace JsonWrite {
json time(const WireTime& value) { return value.toIso().toStdString(); }
// An empty time is written as JSON null, which the optional reader takes back as nothing.
json time(const std::optional<WireTime>& value) { return value ? time(*value) : json(nullptr); }
}  // namespace JsonWrite

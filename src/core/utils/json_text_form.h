#pragma once

#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// Readers for keys the backend fills loosely (a number where a text is
// expected, an id that is sometimes a number): they take the value's text
// form and never fail on its kind.
namespace JsonTextForm {

// A string as it is; any other value as its JSON text (12 gives "12", 2.0 gives "2.0").
QString of(const json& value);
// The key's text form; the fallback when the key is absent or null.
QString textOr(const json& object, const char* key, const QString& fallback = {});
std::optional<QString> optionalText(const json& object, const char* key);

// A whole number as it is; any other value's text form read as a decimal
// whole number (blanks around it allowed); nothing when that fails.
std::optional<qint64> wholeNumber(const json& value);
std::optional<qint64> wholeNumberAt(const json& object, const char* key);

// The key's text form read as an ISO-8601 date-time; nothing when the key is
// absent or null or the text is not a date-time.
std::optional<WireTime> lenientTime(const json& object, const char* key);

}  // namespace JsonTextForm

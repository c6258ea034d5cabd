#pragma once

#include <QByteArrayView>
#include <nlohmann/json.hpp>

// JSON text from outside (answers, telemetry, stored values) is read through
// here: copying, comparing or writing a value recurses once per level, so a
// value nested deeply enough overflows the stack long after the parser took it.
namespace BoundedJson {

// Far above any real answer or payload, far below what that recursion survives.
inline constexpr int kMaxDepth = 256;

// Whether no array or object opens deeper than maxDepth. Brackets inside
// strings do not count; the text need not be valid JSON.
bool withinDepth(QByteArrayView text, int maxDepth = kMaxDepth);

// The value of the text; a discarded value when it is not JSON or nests deeper than kMaxDepth.
nlohmann::json parse(QByteArrayView text);
// The same, with every object's keys kept in the order of the text.
nlohmann::ordered_json parseOrdered(QByteArrayView text);

// Whether the text reads as JSON up to where it stops short: the end of a value
// that was cut off. False for valid JSON and for text that goes wrong earlier.
bool endsEarly(QByteArrayView text);

}  // namespace BoundedJson

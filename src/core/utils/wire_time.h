#pragma once

#include <QDateTime>
#include <QString>
#include <compare>

// A date-time as the backend sends it. Keeps the instant to the microsecond
// (QDateTime stops at milliseconds), whether the text named a zone, and the
// text itself, so a value read and written back looks the way it came.
//
// Accepted: the ISO-8601 calendar date (extended YYYY-MM-DD, basic YYYYMMDD or
// an expanded year such as +012024-01-15), optionally followed by "T", "t" or a
// blank and a time hh[:mm[:ss[.f]]] (or hhmmss), with any number of fraction
// digits (those past the sixth are cut off, not rounded), and optionally a zone
// "Z", "z", +hh, +hhmm or +hh:mm. A zone makes the value UTC; without one it
// is local wall-clock time, and a date alone is local midnight. 24:00 is the
// end of the day; a leap second (:60) is refused.
class WireTime final {
 public:
  WireTime() = default;

  // Throws JsonReadError when the text is not such a date-time.
  static WireTime parse(const QString& text);
  static WireTime fromMicros(qint64 microsSinceEpoch, bool isUtc);
  // A date-time in any zone other than local time counts as UTC.
  static WireTime fromDateTime(const QDateTime& dateTime);

  qint64 microsSinceEpoch() const { return _micros; }
  bool isUtc() const { return _isUtc; }
  // The text it was parsed from; for a value made otherwise, its toIso().
  QString text() const { return _text; }

  // YYYY-MM-DDTHH:MM:SS.mmm, then three more digits only when the
  // microseconds are not zero, then "Z" for a UTC value.
  QString toIso() const;
  // Millisecond precision; UTC or local time as held.
  QDateTime toDateTime() const;

  friend bool operator==(const WireTime& a, const WireTime& b) { return a._micros == b._micros; }
  friend std::strong_ordering operator<=>(const WireTime& a, const WireTime& b) { return a._micros <=> b._micros; }

 private:
  qint64 _micros = 0;
  bool _isUtc = true;
  QString _text = QStringLiteral("1970-01-01T00:00:00.000Z");
};

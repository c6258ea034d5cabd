/*
 * Converts between ISO-8601 text and a count of microseconds since the start of 1970. Parsing
 * moves a cursor once over the text, left to right, and throws at the first thing that does not
 * fit; the fields then become a day number and a wall-clock count, which a zone offset or the
 * system's local rules turn into the instant. Formatting runs the same arithmetic backwards from
 * the count. Both directions round down rather than towards zero, so times before 1970 split
 * correctly.
 */
#include "core/utils/wire_time.h"

#include "core/utils/json_reader.h"

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;
// Keeps every accepted year's microseconds inside qint64 (about ±292,000 years).
constexpr qint64 kMaxYear = 290'000;

// Rounds down where C++ division cuts towards zero: floorDiv(-1, 1000) is -1, not 0, so the
// remainder left over is never negative for a positive divisor.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Proleptic Gregorian calendar with a year 0, as ISO-8601 counts; the
// arithmetic is our own because QDate has no year 0.
qint64 daysFromCivil(qint64 y, int m, int d) {
  // January and February count as the end of the year before, which puts a leap day last in its
  // year.
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01, so
  // 1970-01-01 gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  qint64 year;
  int month;
  int day;
};

Civil civilFromDays(qint64 z) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  // Takes the leap days out before dividing, or a cycle's last day would spill into the next year:
  // for 146096 it is (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(qint64 y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

class Cursor {
 public:
  explicit Cursor(const QString& text) : _text(text) {}

  bool atEnd() const { return _pos >= _text.size(); }
  // A null character at the end, so take() simply fails there.
  QChar peek() const { return atEnd() ? QChar() : _text.at(_pos); }
  bool peekDigit() const { return !atEnd() && isDigit(_text.at(_pos)); }
  bool take(char c) {
    if (peek() != QLatin1Char(c)) return false;
    ++_pos;
    return true;
  }
  // Exactly count ASCII digits (QChar::isDigit would let other scripts' digits in).
  int digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!peekDigit()) fail();
      value = value * 10 + (_text.at(_pos++).unicode() - '0');
    }
    return value;
  }
  // One or more digits as microseconds: the first six count, the rest are cut off.
  qint64 fraction() {
    if (!peekDigit()) fail();
    qint64 micros = 0;
    int count = 0;
    while (peekDigit()) {
      const int digit = _text.at(_pos++).unicode() - '0';
      if (count < 6) micros = micros * 10 + digit;
      ++count;
    }
    // Pads a short fraction: ".5" reads as 5 and becomes 500000.
    for (; count < 6; ++count) micros *= 10;
    return micros;
  }
  [[noreturn]] void fail() const {
    throw JsonReadError("not an ISO-8601 date-time: \"" + _text.toStdString() + "\"");
  }

 private:
  static bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

  // Held by reference, so the text must outlive the cursor.
  const QString& _text;
  qsizetype _pos = 0;
};

}  // namespace

WireTime WireTime::parse(const QString& text) {
  Cursor in(text);

  qint64 year = 0;
  if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
    const bool negative = in.take('-');
    if (!negative) in.take('+');
    year = in.digits(6);
    if (year > kMaxYear) in.fail();
    if (negative) year = -year;
  } else {
    year = in.digits(4);
  }
  int month = 0;
  int day = 0;
  // The first dash settles the form: with it the second is required, without it none may follow.
  if (in.take('-')) {
    month = in.digits(2);
    if (!in.take('-')) in.fail();
    day = in.digits(2);
  } else {
    month = in.digits(2);
    day = in.digits(2);
  }
  // The month is tested first, so daysInMonth only sees one it can look up.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) in.fail();

  int hour = 0;
  int minute = 0;
  int second = 0;
  qint64 fraction = 0;
  bool isUtc = false;
  qint64 offsetSeconds = 0;
  if (!in.atEnd()) {
    if (!in.take('T') && !in.take('t') && !in.take(' ')) in.fail();
    hour = in.digits(2);
    const bool extended = in.take(':');
    if (extended || in.peekDigit()) {
      minute = in.digits(2);
      // The form of the minutes binds the seconds: "12:3045" stops after 30, and the leftover
      // digits fail the end check below.
      if (extended ? in.take(':') : in.peekDigit()) {
        second = in.digits(2);
        if (in.take('.') || in.take(',')) fraction = in.fraction();
      }
    }
    if (hour > 24 || minute > 59 || second > 59) in.fail();
    // Needs no further step: 24 hours added to the day's start give the next day's midnight.
    if (hour == 24 && (minute != 0 || second != 0 || fraction != 0)) in.fail();

    if (in.take('Z') || in.take('z')) {
      isUtc = true;
    } else if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
      const int sign = in.take('-') ? -1 : 1;
      if (sign > 0) in.take('+');
      const int offsetHours = in.digits(2);
      int offsetMinutes = 0;
      if (in.take(':') || in.peekDigit()) offsetMinutes = in.digits(2);
      if (offsetHours > 23 || offsetMinutes > 59) in.fail();
      isUtc = true;
      offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!in.atEnd()) in.fail();
  }

  const qint64 wall = daysFromCivil(year, month, day) * kMicrosPerDay +
                      (hour * 3600 + minute * 60 + second) * kMicrosPerSecond + fraction;
  WireTime out;
  out._isUtc = isUtc;
  out._text = text;
  if (isUtc) {
    // The offset is how far the wall clock runs ahead of UTC: 12:00+02:00 is 10:00 UTC.
    out._micros = wall - offsetSeconds * kMicrosPerSecond;
  } else {
    // Local wall-clock time: the system's zone rules decide the instant,
    // including the shift across a daylight-saving gap.
    const qint64 wallMs = floorDiv(wall, 1000);
    // UTC here only splits the count into date and time fields unshifted; the same fields are then
    // read as local time.
    const QDateTime fields = QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC);
    const QDateTime local(fields.date(), fields.time(), Qt::LocalTime);
    if (!local.isValid()) in.fail();
    // Puts back the 0 to 999 microseconds that QDateTime cannot hold.
    out._micros = local.toMSecsSinceEpoch() * 1000 + (wall - wallMs * 1000);
  }
  return out;
}

WireTime WireTime::fromMicros(qint64 microsSinceEpoch, bool isUtc) {
  WireTime out;
  out._micros = microsSinceEpoch;
  out._isUtc = isUtc;
  // Last, because toIso() reads the two fields set above.
  out._text = out.toIso();
  return out;
}

WireTime WireTime::fromDateTime(const QDateTime& dateTime) {
  return fromMicros(dateTime.toMSecsSinceEpoch() * 1000, dateTime.timeSpec() != Qt::LocalTime);
}

QString WireTime::toIso() const {
  qint64 wall = _micros;
  if (!_isUtc) wall += qint64(toDateTime().offsetFromUtc()) * kMicrosPerSecond;
  // One microsecond before 1970 gives day -1 and 23:59:59.999999.
  const qint64 days = floorDiv(wall, kMicrosPerDay);
  const qint64 ofDay = wall - days * kMicrosPerDay;
  const Civil date = civilFromDays(days);
  const qint64 secondOfDay = ofDay / kMicrosPerSecond;
  const qint64 micros = ofDay % kMicrosPerSecond;

  // Written digit by digit: exports turn hundreds of thousands of these into text.
  char text[40];
  char* at = text;
  // Digits come out lowest first and are copied in reverse. The value must not be negative; width
  // only pads, never cuts.
  const auto put = [&at](qint64 value, int width) {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i) *at++ = '0';
    while (count > 0) *at++ = digits[--count];
  };
  if (date.year >= 0 && date.year <= 9999) {
    put(date.year, 4);
  } else {
    *at++ = date.year < 0 ? '-' : '+';
    // The sign and six digits are the form parse() expects for such years.
    put(qAbs(date.year), 6);
  }
  *at++ = '-';
  put(date.month, 2);
  *at++ = '-';
  put(date.day, 2);
  *at++ = 'T';
  put(secondOfDay / 3600, 2);
  *at++ = ':';
  put(secondOfDay / 60 % 60, 2);
  *at++ = ':';
  put(secondOfDay % 60, 2);
  *at++ = '.';
  put(micros / 1000, 3);
  if (micros % 1000 != 0) put(micros % 1000, 3);
  if (_isUtc) *at++ = 'Z';
  return QString::fromLatin1(text, at - text);
}

QDateTime WireTime::toDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(floorDiv(_micros, 1000), _isUtc ? Qt::UTC : Qt::LocalTime);
}

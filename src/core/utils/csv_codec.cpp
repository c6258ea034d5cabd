#include "core/utils/csv_codec.h"

#include <QLocale>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr quint64 kExactInDouble = quint64(1) << 53;
// Digits gathered into one 64-bit mantissa before the slow path takes over.
constexpr int kFastDigits = 18;

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Number {
  enum Kind { NotNumber, Integer, Real } kind = NotNumber;
  qint64 integer = 0;
  double real = 0;
  qint64 mantissa = 0;  // real == mantissa / 10^decimals when decimals >= 0
  int decimals = -1;
};

// A real read the general way; an overflow leaves the field text, as a
// number without a finite value has never been a cell.
Number slowReal(const char* p, const char* e) {
  if (p < e && *p == '+') ++p;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(p, e, value);
  Number n;
  if (ptr != e) return n;
  if (ec == std::errc::result_out_of_range) {
    // A denormal is kept; a number too large, or so small that it reads as
    // zero, stays text as it always has.
    const std::string copy(p, e);
    value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value) || value == 0.0) return n;
  } else if (ec != std::errc()) {
    return n;
  }
  n.kind = Number::Real;
  n.real = value;
  return n;
}

// The pattern [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? over the
// whole range, read without a regular expression; whole numbers that fit 64
// bits are integers.
Number classify(const char* p, const char* e) {
  Number n;
  const char* s = p;
  bool negative = false;
  if (s < e && (*s == '+' || *s == '-')) negative = *s++ == '-';
  quint64 mantissa = 0;
  int digits = 0, intDigits = 0, fracDigits = 0;
  while (s < e && isDigit(*s)) {
    if (digits < kFastDigits) mantissa = mantissa * 10 + static_cast<quint64>(*s - '0');
    ++digits;
    ++intDigits;
    ++s;
  }
  bool dot = false;
  if (s < e && *s == '.') {
    dot = true;
    ++s;
    while (s < e && isDigit(*s)) {
      if (digits < kFastDigits) mantissa = mantissa * 10 + static_cast<quint64>(*s - '0');
      ++digits;
      ++fracDigits;
      ++s;
    }
  }
  if (intDigits == 0 && fracDigits == 0) return n;
  bool exponent = false;
  if (s < e && (*s == 'e' || *s == 'E')) {
    exponent = true;
    ++s;
    if (s < e && (*s == '+' || *s == '-')) ++s;
    if (s == e || !isDigit(*s)) return n;
    while (s < e && isDigit(*s)) ++s;
  }
  if (s != e) return n;

  const bool fast = digits <= kFastDigits;
  if (!dot && !exponent) {
    if (fast) {
      n.kind = Number::Integer;
      n.integer = negative ? -static_cast<qint64>(mantissa) : static_cast<qint64>(mantissa);
      return n;
    }
    const char* from = (*p == '+') ? p + 1 : p;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(from, e, value);
    if (ec == std::errc() && ptr == e) {
      n.kind = Number::Integer;
      n.integer = value;
      return n;
    }
    return slowReal(p, e);
  }
  if (fast && !exponent && mantissa <= kExactInDouble) {
    // Both exact in a double, so the division rounds as the text reads.
    double value = static_cast<double>(mantissa) / kPow10[fracDigits];
    if (negative) value = -value;
    n.kind = Number::Real;
    n.real = value;
    n.mantissa = negative ? -static_cast<qint64>(mantissa) : static_cast<qint64>(mantissa);
    n.decimals = fracDigits;
    return n;
  }
  return slowReal(p, e);
}

void appendBare(CsvTable& table, const char* start, const char* end) {
  const char* p = start;
  const char* e = end;
  while (p < e && isAsciiSpace(*p)) ++p;
  while (e > p && isAsciiSpace(e[-1])) --e;
  Number n = classify(p, e);
  if (n.kind == Number::NotNumber) {
    // Other white space (a no-break space, say) is trimmed the Unicode way.
    bool wide = false;
    for (const char* c = start; c < end && !wide; ++c) wide = static_cast<unsigned char>(*c) >= 0x80;
    const QString text = QString::fromUtf8(start, end - start);
    if (wide) {
      const QString trimmed = text.trimmed();
      bool ascii = true;
      for (const QChar c : trimmed) ascii = ascii && c.unicode() < 0x80;
      if (ascii && trimmed.size() != text.size()) {
        const QByteArray latin = trimmed.toLatin1();
        n = classify(latin.cbegin(), latin.cend());
      }
    }
    if (n.kind == Number::NotNumber) {
      table.appendText(text);
      return;
    }
  }
  if (n.kind == Number::Integer) table.appendInteger(n.integer);
  else table.appendReal(n.real, n.mantissa, n.decimals);
}

// Bytes that may end a bare field.
struct Stops {
  bool table[256] = {};
  constexpr Stops() { table[static_cast<unsigned char>(',')] = table[static_cast<unsigned char>('\n')] =
                          table[static_cast<unsigned char>('\r')] = true; }
};
constexpr Stops kStops;

// Finds where the field starting at p ends. Returns the end of its bytes and
// sets `next` past the separator and `rowEnds` when a row ends there (also
// at the end of the input).
const char* scanField(const char* p, const char* end, bool carriageReturnEndsRows, const char*& next, bool& rowEnds) {
  while (p < end) {
    if (!kStops.table[static_cast<unsigned char>(*p)]) {
      ++p;
      continue;
    }
    const char c = *p;
    if (c == ',') {
      next = p + 1;
      rowEnds = false;
      return p;
    }
    if (c == '\n' || carriageReturnEndsRows) {
      next = p + 1;
      rowEnds = true;
      return p;
    }
    if (p + 1 < end && p[1] == '\n') {
      next = p + 2;
      rowEnds = true;
      return p;
    }
    ++p;  // a lone carriage return among line feeds is text
  }
  next = end;
  rowEnds = true;
  return end;
}

// Appends the digits at `s` to `mantissa`; past 19 digits it wraps, and the
// caller then does not use it.
quint64 readDigits(const char*& s, const char* end, quint64 mantissa) {
  while (s < end && isDigit(*s)) mantissa = mantissa * 10 + static_cast<quint64>(*s++ - '0');
  return mantissa;
}

// The common cell of a recording, read in the same pass that finds its end:
// an optional minus, at most kFastDigits digits with an optional fraction,
// then a separator or a line end. It gives what classify() gives for such a
// field; anything else (blanks, '+', '.5', exponents, long mantissas, text,
// a lone carriage return) returns false with nothing appended, and the field
// is read the general way from its start.
bool appendPlainNumber(CsvTable& table, const char* p, const char* end, bool carriageReturnEndsRows,
                       const char*& next, bool& rowEnds) {
  const char* s = p;
  const bool negative = *s == '-';
  s += negative;
  const char* const digitsStart = s;
  quint64 mantissa = readDigits(s, end, 0);
  if (s == digitsStart) return false;
  int fracDigits = -1;
  if (s < end && *s == '.') {
    const char* const fracStart = ++s;
    mantissa = readDigits(s, end, mantissa);
    fracDigits = static_cast<int>(s - fracStart);
  }
  // Wrapped digits are never used: a long mantissa goes the general way.
  if (s - digitsStart - (fracDigits >= 0) > kFastDigits) return false;
  if (s == end) {
    next = end;
    rowEnds = true;
  } else if (*s == ',') {
    next = s + 1;
    rowEnds = false;
  } else if (*s == '\n') {
    next = s + 1;
    rowEnds = true;
  } else if (*s == '\r' && carriageReturnEndsRows) {
    next = s + 1;
    rowEnds = true;
  } else if (*s == '\r' && s + 1 < end && s[1] == '\n') {
    next = s + 2;
    rowEnds = true;
  } else {
    return false;
  }
  const qint64 value = negative ? -static_cast<qint64>(mantissa) : static_cast<qint64>(mantissa);
  if (fracDigits < 0) {
    table.appendInteger(value);
    return true;
  }
  if (mantissa > kExactInDouble) return false;
  table.appendDecimal(value, fracDigits, negative);
  return true;
}

}  // namespace

namespace CsvCodec {

CsvTable parse(QByteArrayView bytes) {
  CsvTable table;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (p == end) return table;
  const auto size = static_cast<size_t>(bytes.size());
  const bool hasLineFeed = std::memchr(p, '\n', size) != nullptr;
  const bool carriageReturnEndsRows = !hasLineFeed && std::memchr(p, '\r', size) != nullptr;

  // Counting the line ends first costs about a byte scan and lets every
  // column be sized once.
  qsizetype lineEnds = 0;
  const char rowEnd = carriageReturnEndsRows ? '\r' : '\n';
  for (const char* at = p; (at = static_cast<const char*>(std::memchr(at, rowEnd, static_cast<size_t>(end - at)))) != nullptr; ++at) {
    ++lineEnds;
  }
  table.reserveRows(lineEnds + 1);

  QByteArray quotedText;
  bool rowOpen = false;
  while (p < end || rowOpen) {
    if (p == end) {  // a separator right before the end leaves one empty cell
      table.appendText(QString());
      table.endRow();
      break;
    }
    const char* next = end;
    bool rowEnds = true;
    if (*p != '"') {
      if (appendPlainNumber(table, p, end, carriageReturnEndsRows, next, rowEnds)) {
        if (rowEnds) table.endRow();
        rowOpen = !rowEnds;
        p = next;
        continue;
      }
      const char* fieldEnd = scanField(p, end, carriageReturnEndsRows, next, rowEnds);
      appendBare(table, p, fieldEnd);
    } else {
      quotedText.clear();
      ++p;
      bool closed = false;
      while (p < end) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (quote == nullptr) {
          quotedText.append(p, end - p);
          p = end;
          break;
        }
        quotedText.append(p, quote - p);
        if (quote + 1 < end && quote[1] == '"') {
          quotedText.append('"');
          p = quote + 2;
          continue;
        }
        p = quote + 1;
        closed = true;
        break;
      }
      if (closed) {
        // Text after the closing quote is kept, quotes included.
        const char* fieldEnd = scanField(p, end, carriageReturnEndsRows, next, rowEnds);
        quotedText.append(p, fieldEnd - p);
      } else {
        next = end;
        rowEnds = true;
      }
      table.appendText(QString::fromUtf8(quotedText));
    }
    if (rowEnds) table.endRow();
    rowOpen = !rowEnds;
    p = next;
  }
  return table;
}

QString cellText(const CsvCell& cell) {
  switch (cell.typeId()) {
    case QMetaType::UnknownType:
      return {};
    case QMetaType::Bool:
      return cell.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
      const double value = cell.toDouble();
      QString written = QString::number(value, 'g', QLocale::FloatingPointShortest);
      if (std::isfinite(value) && !written.contains(QLatin1Char('.')) && !written.contains(QLatin1Char('e'))) {
        written.append(QStringLiteral(".0"));
      }
      return written;
    }
    default:
      return cell.toString();
  }
}

QString encode(const CsvRows& rows) {
  QStringList lines;
  lines.reserve(rows.size());
  for (const CsvRow& row : rows) {
    QStringList cells;
    cells.reserve(row.size());
    for (const CsvCell& cell : row) {
      QString written = cellText(cell);
      if (written.contains(QLatin1Char(',')) || written.contains(QLatin1Char('"')) ||
          written.contains(QLatin1Char('\r')) || written.contains(QLatin1Char('\n'))) {
        written.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        written = QLatin1Char('"') + written + QLatin1Char('"');
      }
      cells.append(written);
    }
    lines.append(cells.join(QLatin1Char(',')));
  }
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace CsvCodec

#include "support/reference_csv_reader.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// ASCII digits only: \d would also take other scripts' digits, which the
// number conversions refuse.
const QRegularExpression& numberPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
  return pattern;
}

CsvCell unquotedCell(const QString& field) {
  const QString trimmed = field.trimmed();
  if (!numberPattern().match(trimmed).hasMatch()) return field;
  const bool whole = !trimmed.contains(QLatin1Char('.')) && !trimmed.contains(QLatin1Char('e')) &&
                     !trimmed.contains(QLatin1Char('E'));
  bool ok = false;
  if (whole) {
    const qint64 integer = trimmed.toLongLong(&ok);
    if (ok) return integer;
  }
  // Infinity has no JSON form and the cache keeps rows as JSON, so an
  // overflowing number stays text.
  const double real = trimmed.toDouble(&ok);
  if (ok && std::isfinite(real)) return real;
  return field;
}

}  // namespace

namespace ReferenceCsvReader {

CsvRows parse(const QString& text) {
  CsvRows rows;
  if (text.isEmpty()) return rows;

  const bool hasLineFeed = text.contains(QLatin1Char('\n'));
  const bool carriageReturnOnly = !hasLineFeed && text.contains(QLatin1Char('\r'));

  CsvRow row;
  QString field;
  bool quoted = false;     // the field began with a double quote
  bool inQuotes = false;   // still between its opening and closing quote
  bool rowOpen = false;    // something of the current row has been read

  const auto endField = [&] {
    row.append(quoted ? CsvCell(field) : unquotedCell(field));
    field.clear();
    quoted = false;
    rowOpen = true;
  };
  const auto endRow = [&] {
    endField();
    rows.append(row);
    row.clear();
    rowOpen = false;
  };

  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (inQuotes) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
          field.append(c);
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field.append(c);
      }
      continue;
    }
    rowOpen = true;
    if (c == QLatin1Char(',')) {
      endField();
    } else if (c == QLatin1Char('\n')) {
      endRow();
    } else if (c == QLatin1Char('\r') && carriageReturnOnly) {
      endRow();
    } else if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
      ++i;
      endRow();
    } else if (c == QLatin1Char('"') && field.isEmpty() && !quoted) {
      quoted = true;
      inQuotes = true;
    } else {
      // Also text after a closing quote, and quotes inside a bare field:
      // bad quoting is kept rather than refused.
      field.append(c);
    }
  }
  if (rowOpen || inQuotes) endRow();
  return rows;
}

}  // namespace ReferenceCsvReader

#pragma once

#include <QByteArrayView>
#include <QString>

#include "core/utils/csv_table.h"

namespace CsvCodec {

// Lenient reader for the session CSV files, straight from the downloaded
// bytes (UTF-8). Fields are separated by ",", a field may be enclosed in
// double quotes (two of them inside stand for one), rows end at a line feed,
// or at a carriage return and line feed, or at a lone carriage return when the
// text holds no line feed at all. An unquoted field whose trimmed text is a
// decimal number becomes an integer (or a real when it has a fraction, an
// exponent or does not fit 64 bits); quoted fields stay text, and so does a
// number too large for a double. A line break at the very end adds no row.
// Bad quoting is kept as text.
CsvTable parse(QByteArrayView bytes);

// Writer for exports: cells separated by ",", a cell holding a comma, a double
// quote, a carriage return or a line feed is quoted with its quotes doubled,
// rows separated by "\r\n" with none after the last.
QString encode(const CsvRows& rows);

// The text a cell is written as: numbers in plain decimal form (a whole
// double keeps ".0" so that it reads back as a double), bools as
// "true"/"false", an empty QVariant as "".
QString cellText(const CsvCell& cell);

}  // namespace CsvCodec

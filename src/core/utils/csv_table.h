#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/utils/column_memory.h"

// One table cell as the table screens and exports see it: a QString, a qint64,
// a double or (in tables built from game runs) a bool.
using CsvCell = QVariant;
using CsvRow = QVariantList;
using CsvRows = QList<CsvRow>;

// A parsed CSV file kept by column: numbers in contiguous arrays (scaled
// 32-bit integers while every number of the column fits one decimal scale,
// else doubles), text only where a cell is text. A recording of an hour
// holds millions of cells, so nothing here is a QVariant per cell; `cell()`
// makes one on demand for the few rows a view shows.
class CsvTable final {
 public:
  // Powers of ten exact in a double, 10^0 to 10^18.
  static constexpr double kDecimalPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  enum class Kind : quint8 { None, Integer, Real, Text };

  qsizetype rowCount() const { return static_cast<qsizetype>(_rowCount); }
  bool isEmpty() const { return _rowCount == 0; }
  int cellCount(qsizetype row) const {
    const auto at = static_cast<size_t>(row);
    return static_cast<int>(at < _rowLengths.size() ? _rowLengths[at] : _tailLength);
  }
  int columnCount() const { return static_cast<int>(_columns.size()); }

  Kind kind(qsizetype row, int column) const;
  // The value of a number cell; NaN for a text cell or a missing one.
  double number(qsizetype row, int column) const;
  // The value of an integer cell (exact, also beyond 2^53); 0 otherwise.
  qint64 integer(qsizetype row, int column) const;
  // The text of a text cell; empty otherwise.
  QString text(qsizetype row, int column) const;
  // The cell as the reader has always given it: QString, qint64 or double;
  // an invalid QVariant past the row's end.
  CsvCell cell(qsizetype row, int column) const;
  CsvRow row(qsizetype row) const;
  CsvRows toRows() const;
  static CsvTable fromRows(const CsvRows& rows);

  // Bytes held by the cell storage; what a benchmark compares with the file.
  qsizetype storageBytes() const;

  // A compact binary form for the cache: raw column arrays behind a short
  // header, so reading it back is little more than copying memory. The
  // header names the form's version; bytes of any other version are refused.
  QByteArray serialize() const;
  static std::optional<CsvTable> deserialize(QByteArrayView bytes);

  friend bool operator==(const CsvTable& a, const CsvTable& b) { return a.toRows() == b.toRows(); }

  // ---- building, row by row (used by the reader) ----
  // Sizes the arrays for about this many rows, so that growing them does not
  // hold two copies at once.
  void reserveRows(qsizetype rows);
  void appendInteger(qint64 value) {
    Column& column = columnForAppend();
    if (column.tryPushFast(value, 0, Stored::Integer)) return;
    appendIntegerSlow(column, value);
  }
  // `mantissa` and `decimals` describe the written decimal exactly when
  // decimals >= 0 (value == mantissa / 10^decimals); -1 when it does not.
  void appendReal(double value, qint64 mantissa, int decimals) {
    Column& column = columnForAppend();
    if (!(mantissa == 0 && std::signbit(value)) && column.tryPushFast(mantissa, decimals, Stored::Real)) return;
    appendRealSlow(column, value, mantissa, decimals);
  }
  // A real written as a plain decimal: mantissa / 10^decimals exactly, with
  // `negative` telling a negative zero apart. Same as appendReal() with the
  // value that division gives, computed only when the column needs it.
  void appendDecimal(qint64 mantissa, int decimals, bool negative) {
    Column& column = columnForAppend();
    if (!(mantissa == 0 && negative) && column.tryPushFast(mantissa, decimals, Stored::Real)) return;
    double value = static_cast<double>(mantissa) / kDecimalPowers[decimals];
    if (negative && mantissa == 0) value = -0.0;
    appendRealSlow(column, value, mantissa, decimals);
  }
  void appendText(QString text);
  void endRow() {
    if (_openCells != _tailLength) endRowSlow();
    ++_rowCount;
    _openCells = 0;
  }

 private:
  // Stored kinds; a wide integer does not fit the number arrays exactly.
  enum class Stored : quint8 { None, Integer, Real, Text, WideInteger };

  struct Column {
    bool fixed = true;          // `fixedValues` in use, else `reals`
    qint8 scale = 0;            // fixed value = fixedValues[i] / 10^scale
    ColumnArray<qint32> fixedValues;
    ColumnArray<double> reals;
    // The kinds of the first kinds.size() cells; every later cell is of kind
    // `tail`. A column keeps kinds only up to its last change of kind, so
    // one of numbers under a header holds a single one.
    ColumnArray<Stored> kinds;
    Stored tail = Stored::None;
    QHash<quint32, QString> texts;
    QHash<quint32, qint64> wideIntegers;
    // Rows, ascending, of the reals that are a negative zero: stored as 0 so
    // that a column of scaled integers keeps its sign (-0.000 is written by
    // many recorders) without a kind of their own breaking up its kinds.
    std::vector<quint32> negativeZeros;
    quint32 size = 0;
    quint32 expected = 0;  // rows the arrays were sized for

    // The common case, kept inline for the reader: a number of the column's
    // own scale and kind.
    bool tryPushFast(qint64 mantissa, int decimals, Stored kind) {
      if (!fixed || decimals != scale || mantissa > std::numeric_limits<qint32>::max() ||
          mantissa < std::numeric_limits<qint32>::min()) {
        return false;
      }
      if (kind != tail) {
        if (size != 0) return false;
        tail = kind;
      }
      fixedValues.push_back(static_cast<qint32>(mantissa));
      ++size;
      return true;
    }
    Stored stored(quint32 row) const;
    void setKind(Stored kind);
    void padTo(quint32 row);
    void pushNumber(double value, qint64 mantissa, int decimals, Stored kind);
    void toReals();
    double value(quint32 row) const;
  };

  Column& columnForAppend() {
    if (_openCells < _columns.size() && _columns[_openCells].size == _rowCount) return _columns[_openCells++];
    return columnForAppendSlow();
  }
  Column& columnForAppendSlow();
  void appendRealSlow(Column& column, double value, qint64 mantissa, int decimals);
  void appendIntegerSlow(Column& column, qint64 value);
  void endRowSlow();

  // Row lengths as the kinds above: those of the first _rowLengths.size()
  // rows, and _tailLength for every later one.
  ColumnArray<quint32> _rowLengths;
  quint32 _tailLength = 0;
  quint32 _rowCount = 0;
  std::vector<Column> _columns;
  quint32 _openCells = 0;
  quint32 _expectedRows = 0;
};

// Parsed files are shared, never copied: the cache, the flow and a chart hold the same table.
using CsvTablePtr = std::shared_ptr<const CsvTable>;

/*
 * Stores CSV cells column by column and converts them to and from a binary form. Each cell takes
 * one numeric slot in its column, a 32-bit integer over a shared power of ten while the values
 * allow it and a double otherwise. Texts, integers too wide for a double and negative zeros are
 * kept aside by row number, with a zero in their slot. Appending goes through pushNumber(), which
 * records the cell's kind and advances the column; reading asks kind() first and then looks in the
 * matching place. Kinds and row lengths are listed only up to their last change, and a tail value
 * stands for the rest.
 */
#include "core/utils/csv_table.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Powers of ten up to 1e22 are exact in a double, which the division of a fixed value relies on.
constexpr double kTablePow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr qint64 kIntPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
// Scaled values stay exact while the scale's power of ten fits an int32.
constexpr int kMaxScale = 9;
// Integers up to this magnitude are exact in a double.
constexpr qint64 kTableExactInDouble = qint64(1) << 53;

// The last two bytes are the form's version. The first form (01) kept a
// length for every row and a kind for every cell of a column with any two.
constexpr char kMagic[8] = {'O', 'V', 'C', 'S', 'V', 'T', '0', '2'};
// Written in the machine's own byte order, so a form from a machine of the opposite order reads as
// 0x04030201 and is refused.
constexpr quint32 kByteOrderMark = 0x01020304;

template <typename T>
void put(QByteArray& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void putArray(QByteArray& out, const ColumnArray<T>& values) {
  out.append(reinterpret_cast<const char*>(values.data()), static_cast<qsizetype>(values.size() * sizeof(T)));
}

// Reads the binary form with a bounds check on every step.
class Reader {
 public:
  explicit Reader(QByteArrayView bytes) : _p(bytes.data()), _end(bytes.data() + bytes.size()) {}
  template <typename T>
  bool get(T& value) {
    // A read that does not fit leaves both the position and the value as they were.
    if (static_cast<size_t>(_end - _p) < sizeof value) return false;
    std::memcpy(&value, _p, sizeof value);
    _p += sizeof value;
    return true;
  }
  // Sized without zeroing, then copied once.
  template <typename T>
  bool getArray(ColumnArray<T>& values, size_t count) {
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
    // overflowing the check.
    if (count > static_cast<size_t>(_end - _p) / sizeof(T)) return false;
    values.resize(count);
    // An empty vector's data() may be null, which memcpy must never get.
    if (count > 0) std::memcpy(values.data(), _p, count * sizeof(T));
    _p += count * sizeof(T);
    return true;
  }
  bool getBytes(const char*& data, size_t count) {
    if (count > static_cast<size_t>(_end - _p)) return false;
    // Points into the input without copying, so it is valid only as long as those bytes are.
    data = _p;
    _p += count;
    return true;
  }
  bool atEnd() const { return _p == _end; }

 private:
  const char* _p;
  const char* _end;
};

}  // namespace

// ---- columns ----

CsvTable::Stored CsvTable::Column::stored(quint32 row) const {
  // After the cells Integer, Integer, Text, Text, kinds holds two entries and tail is Text: rows 0
  // and 1 are read from the list, rows 2 and 3 from tail, and row 4 is None.
  if (row >= size) return Stored::None;
  return row < kinds.size() ? kinds[row] : tail;
}

// Called before the cell at row `size` is stored.
void CsvTable::Column::setKind(Stored kind) {
  if (kind == tail) return;
  // Writes out the old tail for the rows since the last change, before the new kind replaces it.
  // An empty column has no such rows.
  if (size > 0) kinds.resize(size, tail);
  tail = kind;
}

// Gives a slot to each earlier row that was too short to reach this column, so that a slot's index
// is always its row number. A column first reached in row 5 starts with five None slots.
void CsvTable::Column::padTo(quint32 row) {
  while (size < row) {
    setKind(Stored::None);
    if (fixed) fixedValues.push_back(0); else reals.push_back(0.0);
    ++size;
  }
}

void CsvTable::Column::toReals() {
  // Makes room for the expected rows, or at least for the value pushNumber() adds next, so that
  // the resize and that push need no second allocation.
  reals.reserve(std::max(expected, size + 1));
  reals.resize(size);
  for (quint32 i = 0; i < size; ++i) reals[i] = static_cast<double>(fixedValues[i]) / kTablePow10[scale];
  // Swapping with an empty array gives the memory back, which clear() would not.
  ColumnArray<qint32>().swap(fixedValues);
  fixed = false;
}

// A fixed value m / 10^scale reproduces the parsed double exactly: both are
// exact in a double and the division rounds correctly, as the reading of the
// decimal text did.
void CsvTable::Column::pushNumber(double value, qint64 mantissa, int decimals, Stored kind) {
  setKind(kind);
  if (fixed) {
    // Negative decimals mean that no exact mantissa is known. Minus zero has no integer form
    // either.
    const bool representable = decimals >= 0 && decimals <= kMaxScale && !(value == 0.0 && std::signbit(value));
    // More decimals than the column has so far: all stored values are scaled up to match. A column
    // holding 12.5 as 125 at scale 1 that receives 3.14 turns 125 into 1250, moves to scale 2 and
    // then stores 314.
    if (representable && decimals > scale) {
      const qint64 factor = kIntPow10[decimals - scale];
      bool fits = true;
      // All values are tested before one is changed. If any would leave the 32-bit range, the
      // scale stays as it is, the test below fails and the column turns to doubles.
      for (qint32 v : fixedValues) {
        const qint64 scaled = qint64(v) * factor;
        if (scaled > std::numeric_limits<qint32>::max() || scaled < std::numeric_limits<qint32>::min()) {
          fits = false;
          break;
        }
      }
      if (fits) {
        for (qint32& v : fixedValues) v = static_cast<qint32>(qint64(v) * factor);
        scale = static_cast<qint8>(decimals);
      }
    }
    // With the mantissa held to 32 bits first, its product with at most 10^9 cannot overflow 64
    // bits.
    if (representable && decimals <= scale && mantissa <= std::numeric_limits<qint32>::max() &&
        mantissa >= std::numeric_limits<qint32>::min()) {
      const qint64 scaled = mantissa * kIntPow10[scale - decimals];
      if (scaled <= std::numeric_limits<qint32>::max() && scaled >= std::numeric_limits<qint32>::min()) {
        fixedValues.push_back(static_cast<qint32>(scaled));
        ++size;
        return;
      }
    }
    // The value has no fixed form at this scale, so the whole column changes to doubles before it
    // is added.
    toReals();
  }
  reals.push_back(value);
  ++size;
}

double CsvTable::Column::value(quint32 row) const {
  // The same division as in toReals(), so a cell reads the same before and after its column
  // changes form.
  return fixed ? static_cast<double>(fixedValues[row]) / kTablePow10[scale] : reals[row];
}

CsvTable::Column& CsvTable::columnForAppendSlow() {
  // The number of cells in the open row is also the index of the next column. A row wider than
  // those before it adds one, which padTo() then fills up to the current row.
  if (_openCells >= _columns.size()) {
    Column& added = _columns.emplace_back();
    added.expected = _expectedRows;
    added.fixedValues.reserve(_expectedRows);
  }
  Column& column = _columns[_openCells++];
  column.padTo(_rowCount);
  return column;
}

// ---- building ----

void CsvTable::reserveRows(qsizetype rows) {
  // Row numbers are 32-bit, so the expected count is held to that range.
  _expectedRows = static_cast<quint32>(std::clamp<qsizetype>(rows, 0, std::numeric_limits<quint32>::max()));
}

void CsvTable::endRowSlow() {
  // Lists the old length for the rows before this one, then makes the new length the tail. With
  // two rows of 3 cells stored, closing a row of 2 leaves the list {3, 3} and the tail 2.
  if (_rowCount > 0) _rowLengths.resize(_rowCount, _tailLength);
  _tailLength = _openCells;
}

void CsvTable::appendIntegerSlow(Column& column, qint64 value) {
  // Within these bounds the double is exact, so the integer survives even when the column turns to
  // doubles, as 3000000000 makes it do.
  if (value > -kTableExactInDouble && value < kTableExactInDouble) {
    column.pushNumber(static_cast<double>(value), value, 0, Stored::Integer);
    return;
  }
  // Keyed by the current size, so this must come before pushNumber() advances it. The zero in the
  // slot fits any scale and lets the column stay fixed.
  column.wideIntegers.insert(column.size, value);
  column.pushNumber(0.0, 0, 0, Stored::WideInteger);
}

void CsvTable::appendRealSlow(Column& column, double value, qint64 mantissa, int decimals) {
  if (value == 0.0 && std::signbit(value)) {
    // Rows are added in rising order, which keeps this list sorted for the binary search in
    // number().
    column.negativeZeros.push_back(column.size);
    column.pushNumber(0.0, 0, 0, Stored::Real);
    return;
  }
  column.pushNumber(value, mantissa, decimals, Stored::Real);
}

void CsvTable::appendText(QString text) {
  Column& column = columnForAppend();
  // The key is the row about to be filled, so the text goes in before pushNumber() moves the size
  // on.
  column.texts.insert(column.size, std::move(text));
  column.pushNumber(0.0, 0, 0, Stored::Text);
}

// ---- reading ----

CsvTable::Kind CsvTable::kind(qsizetype row, int column) const {
  // Positions outside the table, or past the end of a short row, answer None. The other readers
  // ask here first, so they index the column's arrays only for a cell that exists.
  if (row < 0 || row >= rowCount() || column < 0 || column >= cellCount(row)) return Kind::None;
  switch (_columns[static_cast<size_t>(column)].stored(static_cast<quint32>(row))) {
    case Stored::Integer:
    case Stored::WideInteger:
      return Kind::Integer;
    case Stored::Real:
      return Kind::Real;
    case Stored::Text:
      return Kind::Text;
    case Stored::None:
      break;
  }
  return Kind::None;
}

double CsvTable::number(qsizetype row, int column) const {
  const Kind k = kind(row, column);
  // Text and missing cells give NaN, so that they cannot be mistaken for a zero.
  if (k != Kind::Integer && k != Kind::Real) return std::numeric_limits<double>::quiet_NaN();
  const Column& c = _columns[static_cast<size_t>(column)];
  const auto r = static_cast<quint32>(row);
  // The slot holds only a zero, so the value comes from the map. The double may be rounded:
  // 9007199254740993 becomes 9007199254740992.
  if (c.stored(r) == Stored::WideInteger) return static_cast<double>(c.wideIntegers.value(r));
  const double value = c.value(r);
  // The list is searched only when the slot reads as zero, so other values cost no lookup.
  if (value == 0.0 && std::binary_search(c.negativeZeros.begin(), c.negativeZeros.end(), r)) return -0.0;
  return value;
}

qint64 CsvTable::integer(qsizetype row, int column) const {
  if (kind(row, column) != Kind::Integer) return 0;
  const Column& c = _columns[static_cast<size_t>(column)];
  const auto r = static_cast<quint32>(row);
  if (c.stored(r) == Stored::WideInteger) return c.wideIntegers.value(r);
  // Undoes the scaling without a remainder: at scale 2 the integer 7 is stored as 700, and 700 /
  // 100 is 7.
  if (c.fixed) return c.fixedValues[r] / kIntPow10[c.scale];
  // Exact, as integers of 2^53 or more in magnitude were put in wideIntegers.
  return static_cast<qint64>(c.reals[r]);
}

QString CsvTable::text(qsizetype row, int column) const {
  if (kind(row, column) != Kind::Text) return {};
  return _columns[static_cast<size_t>(column)].texts.value(static_cast<quint32>(row));
}

CsvCell CsvTable::cell(qsizetype row, int column) const {
  switch (kind(row, column)) {
    case Kind::Integer:
      return CsvCell(integer(row, column));
    case Kind::Real:
      return CsvCell(number(row, column));
    case Kind::Text:
      return CsvCell(text(row, column));
    case Kind::None:
      break;
  }
  return {};
}

CsvRow CsvTable::row(qsizetype row) const {
  CsvRow cells;
  const int count = cellCount(row);
  cells.reserve(count);
  for (int column = 0; column < count; ++column) cells.append(cell(row, column));
  return cells;
}

CsvRows CsvTable::toRows() const {
  CsvRows rows;
  rows.reserve(rowCount());
  for (qsizetype i = 0; i < rowCount(); ++i) rows.append(row(i));
  return rows;
}

CsvTable CsvTable::fromRows(const CsvRows& rows) {
  CsvTable table;
  for (const CsvRow& row : rows) {
    for (const CsvCell& cell : row) {
      switch (cell.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::UShort:
          table.appendInteger(cell.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          // A double brings no decimal text, so decimals is -1 and the column is kept as doubles.
          table.appendReal(cell.toDouble(), 0, -1);
          break;
        default:
          // Any other type is kept as its text, so an empty cell comes back as an empty text and
          // not as None.
          table.appendText(cell.toString());
      }
    }
    table.endRow();
  }
  return table;
}

// An estimate: texts count two bytes per UTF-16 unit plus an allowance for each entry, and
// reserved but unused room is not counted.
qsizetype CsvTable::storageBytes() const {
  size_t bytes = _rowLengths.size() * sizeof(quint32);
  for (const Column& c : _columns) {
    bytes += c.fixedValues.size() * sizeof(qint32) + c.reals.size() * sizeof(double) + c.kinds.size();
    for (const QString& text : c.texts) bytes += static_cast<size_t>(text.size()) * 2 + 24;
    bytes += static_cast<size_t>(c.wideIntegers.size()) * 16;
    bytes += c.negativeZeros.size() * sizeof(quint32);
  }
  return static_cast<qsizetype>(bytes);
}

// ---- binary form ----

QByteArray CsvTable::serialize() const {
  QByteArray out;
  out.append(kMagic, sizeof kMagic);
  put(out, kByteOrderMark);
  put(out, static_cast<quint64>(_rowCount));
  put(out, _tailLength);
  put(out, static_cast<quint64>(_rowLengths.size()));
  putArray(out, _rowLengths);
  put(out, static_cast<quint32>(_columns.size()));
  for (const Column& c : _columns) {
    // The flag goes first because it tells the reader whether 4-byte or 8-byte slots follow. The
    // field order here must match deserialize(), and a change to it needs a new version in kMagic.
    put(out, static_cast<quint8>(c.fixed));
    put(out, c.scale);
    put(out, static_cast<quint8>(c.tail));
    put(out, c.size);
    put(out, static_cast<quint32>(c.kinds.size()));
    if (c.fixed) putArray(out, c.fixedValues); else putArray(out, c.reals);
    putArray(out, c.kinds);
    put(out, static_cast<quint32>(c.texts.size()));
    for (auto it = c.texts.cbegin(); it != c.texts.cend(); ++it) {
      // The length written is that of the UTF-8 bytes, not of the string's UTF-16 units.
      const QByteArray utf8 = it.value().toUtf8();
      put(out, it.key());
      put(out, static_cast<quint32>(utf8.size()));
      out.append(utf8);
    }
    put(out, static_cast<quint32>(c.wideIntegers.size()));
    for (auto it = c.wideIntegers.cbegin(); it != c.wideIntegers.cend(); ++it) {
      put(out, it.key());
      put(out, it.value());
    }
    put(out, static_cast<quint32>(c.negativeZeros.size()));
    for (quint32 row : c.negativeZeros) put(out, row);
  }
  return out;
}

std::optional<CsvTable> CsvTable::deserialize(QByteArrayView bytes) {
  Reader in(bytes);
  const char* magic = nullptr;
  quint32 order = 0;
  quint64 rows = 0, lengths = 0;
  CsvTable table;
  if (!in.getBytes(magic, sizeof kMagic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (!in.get(order) || order != kByteOrderMark || !in.get(rows) || !in.get(table._tailLength) || !in.get(lengths)) {
    return std::nullopt;
  }
  if (rows > std::numeric_limits<quint32>::max() || lengths > rows) return std::nullopt;
  table._rowCount = static_cast<quint32>(rows);
  if (!in.getArray(table._rowLengths, lengths)) return std::nullopt;
  const bool tailRows = rows > lengths;
  // When every row has a listed length, the tail describes no row and must be zero, or it would
  // count towards the widest row below.
  if (!tailRows && table._tailLength != 0) return std::nullopt;
  quint32 columns = 0;
  if (!in.get(columns)) return std::nullopt;
  quint32 widest = table._tailLength;
  for (quint32 length : table._rowLengths) widest = std::max(widest, length);
  if (columns != widest) return std::nullopt;
  table._columns.resize(columns);
  const auto validKind = [](quint8 k) { return k <= static_cast<quint8>(Stored::WideInteger); };
  for (Column& c : table._columns) {
    quint8 fixed = 0, tail = 0;
    quint32 kinds = 0;
    if (!in.get(fixed) || !in.get(c.scale) || !in.get(tail) || !in.get(c.size) || !in.get(kinds)) return std::nullopt;
    // The limit on scale keeps the lookups in both tables of powers within range.
    if (fixed > 1 || !validKind(tail) || c.scale < 0 || c.scale > kMaxScale || c.size > rows || kinds > c.size) {
      return std::nullopt;
    }
    c.fixed = fixed == 1;
    c.tail = static_cast<Stored>(tail);
    if (!(c.fixed ? in.getArray(c.fixedValues, c.size) : in.getArray(c.reals, c.size))) return std::nullopt;
    if (!in.getArray(c.kinds, kinds)) return std::nullopt;
    // The kinds were copied in as raw bytes, so the highest is checked before any of them is used
    // as a Stored value.
    quint8 highest = 0;
    for (Stored k : c.kinds) highest = std::max(highest, static_cast<quint8>(k));
    if (!validKind(highest)) return std::nullopt;
    quint32 count = 0;
    if (!in.get(count)) return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
      quint32 row = 0, length = 0;
      const char* data = nullptr;
      if (!in.get(row) || !in.get(length) || !in.getBytes(data, length)) return std::nullopt;
      c.texts.insert(row, QString::fromUtf8(data, length));
    }
    if (!in.get(count)) return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
      quint32 row = 0;
      qint64 value = 0;
      if (!in.get(row) || !in.get(value)) return std::nullopt;
      c.wideIntegers.insert(row, value);
    }
    // Checked before the resize, so the list cannot be made longer than the column whose slots
    // were already read.
    if (!in.get(count) || count > c.size) return std::nullopt;
    c.negativeZeros.resize(count);
    for (quint32& row : c.negativeZeros) {
      if (!in.get(row)) return std::nullopt;
    }
    // The binary search in number() depends on this order.
    if (!std::is_sorted(c.negativeZeros.begin(), c.negativeZeros.end())) return std::nullopt;
  }
  // Bytes left over mean that the counts do not describe this input, so it is refused as a whole.
  if (!in.atEnd()) return std::nullopt;
  // Every cell a row claims must be held by its column.
  std::vector<quint64> needed(columns, 0);
  // Notes, for the last column of each row length, the latest row that ends there, counted from 1.
  // For rows of 3 and 1 cells, needed is {2, 0, 1}.
  for (size_t r = 0; r < table._rowLengths.size(); ++r) {
    if (table._rowLengths[r] > 0) needed[table._rowLengths[r] - 1] = r + 1;
  }
  if (tailRows && table._tailLength > 0) needed[table._tailLength - 1] = rows;
  quint64 longest = 0;
  // Going from right to left, a row that reaches a column also needs all those before it. From {2,
  // 0, 1} the columns must hold at least 2, 1 and 1 slots.
  for (quint32 col = columns; col-- > 0;) {
    longest = std::max(longest, needed[col]);
    if (table._columns[col].size < longest) return std::nullopt;
  }
  return table;
}

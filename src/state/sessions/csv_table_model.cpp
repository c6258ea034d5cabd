/*
 * Presents CSV rows to a Qt view as a flat, read-only table. setRows replaces the rows, header
 * index and column texts inside one model reset, and the other methods derive their answers from
 * these three, so they must change together.
 */
#include "state/sessions/csv_table_model.h"

#include "core/utils/app_logger.h"
#include "core/utils/csv_codec.h"

CsvTableModel::CsvTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int CsvTableModel::findHeaderIndex(const CsvRows& rows) {
  if (rows.size() <= 1) return 0;
  for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
    // Cell counts 1, 3, 3 give index 1: the lone title is narrower than its successor. Counts 1,
    // 1, 3 give 0, since equal width is enough.
    if (rows.at(i).size() > 1 || rows.at(i).size() >= rows.at(i + 1).size()) return static_cast<int>(i);
  }
  return static_cast<int>(rows.size() - 1);
}

void CsvTableModel::setRows(CsvRows rows) {
  beginResetModel();
  _rows = std::move(rows);
  _headerIndex = findHeaderIndex(_rows);
  _columns.clear();
  if (_rows.isEmpty() || _headerIndex >= _rows.size()) {
    _columns << QStringLiteral("No Data");
  } else {
    for (const CsvCell& cell : _rows.at(_headerIndex)) _columns << CsvCodec::cellText(cell);
    if (!hasDataRows()) AppLogger::warn(QStringLiteral("CSV"), QStringLiteral("_buildRows: no data rows after header"));
  }
  endResetModel();
}

bool CsvTableModel::hasDataRows() const { return _headerIndex + 1 < _rows.size(); }

int CsvTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || _rows.isEmpty()) return 0;
  // Ten rows with the header at index 2 leave 10 - 2 - 1 = 7. A header alone still counts one row,
  // which data() fills with the placeholder.
  return hasDataRows() ? static_cast<int>(_rows.size()) - _headerIndex - 1 : 1;
}

int CsvTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QVariant CsvTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // This must precede the row lookup: the placeholder has no entry in _rows, so at() would run
  // past the end.
  if (!hasDataRows()) return index.column() == 0 ? QStringLiteral("No data rows") : QString();
  const CsvRow& row = _rows.at(_headerIndex + 1 + index.row());
  // Shorter rows are padded with empty cells, longer ones cut at the header's width.
  return index.column() < row.size() ? CsvCodec::cellText(row.at(index.column())) : QString();
}

QVariant CsvTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Numbering starts at 1 on the first data row, not at the file's first line.
  if (orientation == Qt::Vertical) return section + 1;
  return section < _columns.size() ? _columns.at(section) : QString();
}

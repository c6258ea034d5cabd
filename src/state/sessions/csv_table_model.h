#pragma once

#include <QAbstractTableModel>

#include "core/utils/csv_table.h"

// A task table for a QTableView: the header row is found among the first
// rows (rows before it are not shown), every later row is fitted to the
// header's width, and a table without data rows shows one "No data rows" row.
class CsvTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CsvTableModel(QObject* parent = nullptr);

  void setRows(CsvRows rows);
  const CsvRows& rows() const { return _rows; }
  int headerIndex() const { return _headerIndex; }

  // The first row with more than one cell, or at least as many cells as the
  // next row; the last row when none is; 0 for one row or none.
  static int findHeaderIndex(const CsvRows& rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool hasDataRows() const;

  CsvRows _rows;
  int _headerIndex = 0;
  QStringList _columns;
};

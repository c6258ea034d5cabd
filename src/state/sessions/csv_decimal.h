#pragma once

#include <cmath>
#include <optional>

#include "core/utils/csv_table.h"

// A cell read as a decimal number, as its text would read; none for an empty
// cell or text that is not a finite number.
inline std::optional<double> csvDecimal(const CsvTable& rows, qsizetype row, int column) {
  switch (rows.kind(row, column)) {
    case CsvTable::Kind::Integer:
    case CsvTable::Kind::Real:
      return rows.number(row, column);
    case CsvTable::Kind::Text: {
      bool ok = false;
      const double value = rows.text(row, column).trimmed().toDouble(&ok);
      if (ok && std::isfinite(value)) return value;
      break;
    }
    case CsvTable::Kind::None:
      break;
  }
  return std::nullopt;
}

#pragma once

#include <QVector>

class CsvTable;

// The stimulation current of a session's log as two series in milliampere:
// Expected (cell 3) and Actual (cell 4), both written in microampere. Rows of
// fewer than four cells and rows whose second cell is not a number (a header)
// are skipped and do not advance the time; the n-th accepted row sits at
// n × 60 / divisor seconds, the divisor being the log's rows per minute at the
// session's current.
struct TdcsSeries {
  QVector<double> keys;
  QVector<double> expected;
  QVector<double> actual;

  // 100, 200, 300, 400 rows a minute at 0.5, 1.0, 1.5, 2.0 mA; 100 otherwise.
  static double divisorByCurrent(double milliamperes);
  static TdcsSeries fromTable(const CsvTable& rows, double milliamperes);
};

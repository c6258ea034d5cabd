#pragma once

#include <QWidget>

#include "core/utils/csv_table.h"
#include "state/sessions/tdcs_series.h"

class QCustomPlot;

// A full screen with a session's stimulation current: Expected (dashed) and
// Actual over time in milliampere, on axes fitted to the data, without zoom.
// The header always reads "TDCS"; the title is kept for the opener only.
class TdcsChartScreen final : public QWidget {
  Q_OBJECT

 public:
  TdcsChartScreen(QString title, CsvTablePtr rows, double current, QWidget* parent = nullptr);

  QCustomPlot* plot() const { return _plot; }
  const TdcsSeries& series() const { return _series; }

 signals:
  void backRequested();
  void loaded();

 private:
  void loadCSVData();

  QString _title;
  CsvTablePtr _rows;
  double _current;
  TdcsSeries _series;
  QCustomPlot* _plot = nullptr;
};

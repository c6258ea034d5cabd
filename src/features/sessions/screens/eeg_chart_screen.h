#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <array>
#include <memory>

#include "core/utils/csv_table.h"

class BuildChartView;
class EegChannels;
class QLabel;
class RangeSlider;

// A full screen with one EEG recording ("PRE EEG" or "POST EEG") as four
// stacked charts, F7, Fp1, Fp2 and F8, and a two-thumb slider under them that
// narrows all four to one time window. The rows are read once, after the
// first frame, on a worker: the screen opens at once with empty charts.
class EegChartScreen final : public QWidget {
  Q_OBJECT

 public:
  EegChartScreen(QString title, CsvTablePtr rows, QWidget* parent = nullptr);
  ~EegChartScreen() override;

  BuildChartView* chart(int channel) const { return _charts[static_cast<size_t>(channel)]; }
  RangeSlider* rangeSlider() const { return _slider; }
  double maxX() const { return _maxX; }
  double rangeStart() const { return _rangeStart; }
  double rangeEnd() const { return _rangeEnd; }
  std::shared_ptr<const EegChannels> channels() const { return _channels; }
  bool isLoaded() const { return _loaded; }

 signals:
  void backRequested();
  // The rows have been read into the charts.
  void loaded();

 private:
  QCoro::Task<> loadCSVData();
  void applyWindow(double start, double end);

  QString _title;
  CsvTablePtr _rows;  // until the channels are built from it
  std::shared_ptr<const EegChannels> _channels;
  std::array<BuildChartView*, 4> _charts{};
  RangeSlider* _slider = nullptr;
  double _maxX = 100;
  double _rangeStart = 0;
  double _rangeEnd = 0;
  bool _loaded = false;
};

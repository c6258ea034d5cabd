#pragma once

#include <memory>
#include <qcustomplot.h>

class EegChannels;
class EegLine;

// One EEG channel's chart: the x axis shows exactly the window it is given,
// the y axis fits the channel, the line is drawn from a min/max reduction to
// the plot's pixel width, redone whenever the x range moves (window, zoom or
// pan) and whenever the plot's width changes (a resize, or the y labels
// taking another width), so a redraw costs the same for
// 150 seconds or an hour. Zoom and pan act on the x axis only.
class BuildChartView final : public QCustomPlot {
  Q_OBJECT

 public:
  explicit BuildChartView(QWidget* parent = nullptr);

  void setPoints(std::shared_ptr<const EegChannels> channels, int channel);
  void setWindow(double windowStart, double windowEnd);
  // Points drawn at the last reduction (for tests and the benchmark).
  int drawnPointCount() const;
  // Reductions done since construction (for tests).
  int reductionCount() const { return _reductions; }

 private:
  // Refills the points for the current window and width; drawn at the next replot.
  void reduce();

  std::shared_ptr<const EegChannels> _channels;
  int _channel = 0;
  EegLine* _graph = nullptr;
  // Kept from one reduction to the next, so a pan allocates nothing.
  QVector<double> _keys;
  QVector<double> _values;
  QVector<QCPGraphData> _points;
  int _reductions = 0;
  // The pixel width of the last reduction.
  int _reducedPixels = 0;
};

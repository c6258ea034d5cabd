#include "features/sessions/widgets/build_chart_view.h"

#include "core/constants/chart_theme.h"
#include "features/sessions/controllers/eeg_channels.h"

BuildChartView::BuildChartView(QWidget* parent) : QCustomPlot(parent) {
  _graph = addGraph();
  _graph->setPen(QPen(QColor::fromRgba(ChartColors::kEegLine), 1));
  _graph->setLineStyle(QCPGraph::lsLine);
  _graph->setScatterStyle(QCPScatterStyle::ssNone);
  // The points are already reduced to the pixel width.
  _graph->setAdaptiveSampling(false);
  setNotAntialiasedElements(QCP::aeAll);
  // Drawn as one polyline: the library's segment-by-segment path is slower
  // here and, with keys on pixel centres, leaves out parts of some columns.
  setPlottingHint(QCP::phFastPolylines, false);
  // Nothing is drawn on the overlay; its own buffer would cost a clear and a
  // blend on every replot.
  layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  axisRect()->setRangeDrag(Qt::Horizontal);
  axisRect()->setRangeZoom(Qt::Horizontal);
  legend->setVisible(false);
  xAxis->setRange(0, 0);
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { reduce(); });
  // Laid out before anything is drawn: a new width is reduced for in time for
  // this very replot.
  connect(this, &QCustomPlot::afterLayout, this, [this] {
    if (_channels && axisRect()->width() != _reducedPixels) reduce();
  });
}

void BuildChartView::setPoints(std::shared_ptr<const EegChannels> channels, int channel) {
  _channels = std::move(channels);
  _channel = channel;
  if (_channels && _channels->sampleCount() > 0) {
    const double lo = _channels->minY(channel);
    const double hi = _channels->maxY(channel);
    const double pad = hi > lo ? (hi - lo) * 0.05 : 1.0;
    yAxis->setRange(lo - pad, hi + pad);
  }
  reduce();
}

void BuildChartView::setWindow(double windowStart, double windowEnd) {
  // A range that moves is reduced by rangeChanged; one that stays emits nothing.
  const int before = _reductions;
  xAxis->setRange(windowStart, windowEnd);
  if (_reductions == before) reduce();
}

int BuildChartView::drawnPointCount() const { return _graph->dataCount(); }

void BuildChartView::reduce() {
  ++_reductions;
  QVector<double> keys;
  QVector<double> values;
  if (_channels) {
    const QCPRange range = xAxis->range();
    const int pixels = std::max(1, axisRect()->width() > 0 ? axisRect()->width() : width());
    _reducedPixels = pixels;
    _channels->decimate(_channel, range.lower, range.upper, pixels, keys, values);
  }
  _graph->setData(keys, values, true);
  replot(QCustomPlot::rpQueuedReplot);
}

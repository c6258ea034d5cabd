#include "features/sessions/widgets/build_chart_view.h"

#include "core/constants/chart_theme.h"
#include "state/sessions/eeg_channels.h"

// The reduced points drawn as they are, as one polyline. The library's own
// pass copies them and maps them into fresh arrays on every replot, and looks
// for gaps and selections the EEG line never has; its segment-by-segment
// mode, with keys on pixel centres, also left out parts of some columns.
class EegLine final : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  void draw(QCPPainter* painter) override {
    const QCPAxis* keys = keyAxis();
    const QCPAxis* values = valueAxis();
    const QCPGraphDataContainer& points = *mDataContainer;
    if (keys == nullptr || values == nullptr || points.isEmpty()) return;
    _pixels.resize(points.size());
    QPointF* out = _pixels.data();
    for (auto point = points.constBegin(); point != points.constEnd(); ++point) {
      *out++ = QPointF(keys->coordToPixel(point->key), values->coordToPixel(point->value));
    }
    applyDefaultAntialiasingHint(painter);
    // Cosmetic, like the library's own one-pixel lines: the same pixels
    // without the wide-pen stroker.
    QPen line = pen();
    line.setWidth(0);
    painter->setPen(line);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(_pixels.constData(), static_cast<int>(_pixels.size()));
  }

 private:
  QVector<QPointF> _pixels;
};

BuildChartView::BuildChartView(QWidget* parent) : QCustomPlot(parent) {
  _graph = new EegLine(xAxis, yAxis);
  _graph->setPen(QPen(QColor::fromRgba(ChartColors::kEegLine), 1));
  setNotAntialiasedElements(QCP::aeAll);
  // Nothing is drawn on the overlay; its own buffer would cost a clear and a
  // blend on every replot.
  layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  axisRect()->setRangeDrag(Qt::Horizontal);
  axisRect()->setRangeZoom(Qt::Horizontal);
  legend->setVisible(false);
  xAxis->setRange(0, 0);
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    reduce();
    replot(QCustomPlot::rpQueuedReplot);
  });
  // Laid out before anything is drawn: a new width is reduced for in time for
  // this very replot, which needs no second one after it.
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
  replot(QCustomPlot::rpQueuedReplot);
}

void BuildChartView::setWindow(double windowStart, double windowEnd) {
  // A range that moves is reduced by rangeChanged; one that stays emits nothing.
  const int before = _reductions;
  xAxis->setRange(windowStart, windowEnd);
  if (_reductions == before) {
    reduce();
    replot(QCustomPlot::rpQueuedReplot);
  }
}

int BuildChartView::drawnPointCount() const { return _graph->dataCount(); }

void BuildChartView::reduce() {
  ++_reductions;
  _keys.clear();
  _values.clear();
  if (_channels) {
    const QCPRange range = xAxis->range();
    const int pixels = std::max(1, axisRect()->width() > 0 ? axisRect()->width() : width());
    _reducedPixels = pixels;
    _channels->decimate(_channel, range.lower, range.upper, pixels, _keys, _values);
  }
  // The graph shares _points: let go of it first, so they are refilled in
  // place rather than copied or allocated anew.
  _graph->data()->set(QVector<QCPGraphData>(), true);
  _points.resize(_keys.size());
  for (qsizetype i = 0; i < _keys.size(); ++i) _points[i] = QCPGraphData(_keys[i], _values[i]);
  _graph->data()->set(_points, true);
}

/*
 * Draws a session's expected and actual current over time, and registers the functions that create
 * both kinds of chart screen. The constructor lays out the header, a legend box and an empty plot,
 * then queues loadCSVData(), which turns the table into a series, fills the graphs and emits
 * loaded(). The screen does not close itself: it emits backRequested(), which the registered
 * makers connect to ScreenRoutes::pop().
 */
#include "features/sessions/screens/tdcs_chart_screen.h"

#include "features/sessions/screens/eeg_chart_screen.h"
#include "features/sessions/screens/session_chart_screens.h"
#include "kit/widgets/screen_routes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "core/constants/chart_theme.h"
#include "features/sessions/widgets/session_screen_header.h"

namespace {

// Qt counts dash patterns in pen widths. With the one-pixel pen used here, 2 pixels are drawn and
// 10 left open, a period of 12.
constexpr qreal kDash = 2;
constexpr qreal kGap = 10;

QWidget* legendLine(QRgb colour, const QString& text, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  auto* swatch = new QFrame(line);
  swatch->setFixedSize(15, 15);
  // Needed for the swatch to show: a child widget does not fill itself with its palette's Window
  // colour by default.
  swatch->setAutoFillBackground(true);
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(colour));
  swatch->setPalette(palette);
  row->addWidget(swatch);
  row->addSpacing(10);
  auto* caption = sessionScreenText(text, 14, QFont::Normal, line);
  // The box draws its border in its own text colour; the captions stay dark.
  QPalette captionPalette = caption->palette();
  captionPalette.setColor(QPalette::WindowText, QColor::fromRgba(ChartColors::kActualCurrent));
  caption->setPalette(captionPalette);
  row->addWidget(caption);
  row->addStretch();
  return line;
}

}  // namespace

TdcsChartScreen::TdcsChartScreen(QString title, CsvTablePtr rows, double current, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _rows(std::move(rows)), _current(current) {
  setObjectName(QStringLiteral("tdcsChartScreen"));
  fillChartScreenBackground(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  auto* header = sessionScreenHeader(this, QStringLiteral("TDCS"), QStringLiteral("tdcsChartBack"),
                                     QStringLiteral("tdcsChartTitle"), [this] { emit backRequested(); });
  header->addStretch();
  column->addLayout(header);

  auto* legend = new QFrame(this);
  legend->setObjectName(QStringLiteral("tdcsChartLegend"));
  legend->setFrameShape(QFrame::Box);
  legend->setAutoFillBackground(true);
  QPalette legendPalette = legend->palette();
  // An alpha of 230 out of 255 makes the box about 90 percent opaque.
  legendPalette.setColor(QPalette::Window, QColor(255, 255, 255, 230));
  legendPalette.setColor(QPalette::WindowText, QColor::fromRgba(ChartColors::kLegendBorder));
  legend->setPalette(legendPalette);
  auto* legendColumn = new QVBoxLayout(legend);
  legendColumn->addWidget(legendLine(ChartColors::kExpectedCurrent, QStringLiteral("Expected Current"), legend));
  legendColumn->addWidget(legendLine(ChartColors::kActualCurrent, QStringLiteral("Actual Current"), legend));
  auto* legendRow = new QHBoxLayout;
  legendRow->addSpacing(60);
  // Keeps the box at its natural size; the stretch after it takes the rest of the row.
  legend->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  legendRow->addWidget(legend);
  legendRow->addStretch();
  column->addLayout(legendRow);

  _plot = new QCustomPlot(this);
  _plot->setObjectName(QStringLiteral("tdcsChart"));
  QPen expected(QColor::fromRgba(ChartColors::kExpectedCurrent), 1);
  expected.setDashPattern({kDash, kGap});
  // The first graph added gets index 0 and the second index 1. loadCSVData() relies on this order.
  _plot->addGraph()->setPen(expected);
  _plot->addGraph()->setPen(QPen(QColor::fromRgba(ChartColors::kActualCurrent), 1));
  // Where the current follows the plan the two lines coincide: the dashed
  // expected line goes on top, the solid one shows through its gaps.
  const QString expectedLayer = QStringLiteral("expected");
  // Within one layer the graph added later is drawn on top, so without this layer the actual line
  // would cover the dashes.
  _plot->addLayer(expectedLayer, _plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
  _plot->graph(0)->setLayer(expectedLayer);
  _plot->yAxis->setLabel(QStringLiteral("Current (milliAmpere)"));
  _plot->xAxis->setLabel(QStringLiteral("time (seconds)"));
  _plot->legend->setVisible(false);
  column->addWidget(_plot, 1);

  // Runs once control is back in the event loop, so whoever creates the screen can connect to
  // loaded() first. With this as context the call is dropped if the screen is destroyed before
  // then.
  QTimer::singleShot(0, this, [this] { loadCSVData(); });
}

// A current log is a few thousand rows, well within one frame.
void TdcsChartScreen::loadCSVData() {
  // Without a table the series stays as constructed, and loaded() is still emitted.
  if (_rows) _series = TdcsSeries::fromTable(*_rows, _current);
  // The final true tells the plot that the keys are already in ascending order, so it does not
  // sort them. Both graphs share the same keys.
  _plot->graph(0)->setData(_series.keys, _series.expected, true);
  _plot->graph(1)->setData(_series.keys, _series.actual, true);
  _plot->rescaleAxes();
  // The drawing is queued, so loaded() means that the data is set, not that it is on screen.
  _plot->replot(QCustomPlot::rpQueuedReplot);
  emit loaded();
}

void installSessionChartScreens() {
  SessionChartScreens::setMakers(
      [](const QString& title, CsvTablePtr rows) -> QWidget* {
        // Created without a parent, so whoever receives the returned screen has to take ownership
        // of it.
        auto* screen = new EegChartScreen(title, std::move(rows));
        // The screen is also the context object, so the connection ends with it and the captured
        // pointer is not used after its deletion.
        QObject::connect(screen, &EegChartScreen::backRequested, screen, [screen] { ScreenRoutes::pop(screen); });
        return screen;
      },
      [](const QString& title, CsvTablePtr rows, double current) -> QWidget* {
        auto* screen = new TdcsChartScreen(title, std::move(rows), current);
        QObject::connect(screen, &TdcsChartScreen::backRequested, screen, [screen] { ScreenRoutes::pop(screen); });
        return screen;
      });
}

// What the console calls once it has opened this library (see Startup::installChartScreens).
extern "C" Q_DECL_EXPORT void ovraInstallSessionChartScreens() { installSessionChartScreens(); }

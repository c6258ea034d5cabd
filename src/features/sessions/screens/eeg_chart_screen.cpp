/*
 * Lays out the EEG screen with empty charts first, then fills them from a worker. The constructor
 * builds the widgets and queues loadCSVData, which turns the rows into one shared EegChannels and
 * hands it to each chart with its channel number. From then on the slider drives applyWindow,
 * which gives the charts the same start and end. The row table is moved out to the worker, so a
 * second load would find no rows.
 */
#include "features/sessions/screens/eeg_chart_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "state/sessions/eeg_channels.h"
#include "core/utils/memory_return.h"
#include "core/utils/worker.h"
#include "features/sessions/widgets/build_chart_view.h"
#include "features/sessions/widgets/session_screen_header.h"
#include "kit/widgets/range_slider.h"

namespace {

// Indexed by channel number, so the order has to match the channels of EegChannels. The names also
// end the charts' object names, as in eegChartFp1.
const char* const kChannelNames[] = {"F7", "Fp1", "Fp2", "F8"};

}  // namespace

EegChartScreen::EegChartScreen(QString title, CsvTablePtr rows, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _rows(std::move(rows)) {
  setObjectName(QStringLiteral("eegChartScreen"));
  fillChartScreenBackground(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  auto* header = sessionScreenHeader(this, _title, QStringLiteral("eegChartBack"), QStringLiteral("eegChartTitle"),
                                     [this] { emit backRequested(); });
  header->addStretch();
  column->addLayout(header);

  auto* middle = new QHBoxLayout;
  auto* caption = sessionScreenText(QStringLiteral("Amplitude\n(µV)"), 20, QFont::Normal, this);
  caption->setAlignment(Qt::AlignCenter);
  middle->addWidget(caption);
  auto* charts = new QVBoxLayout;
  for (int c = 0; c < EegChannels::kChannelCount; ++c) {
    auto* chart = new BuildChartView(this);
    chart->setObjectName(QStringLiteral("eegChart%1").arg(QString::fromLatin1(kChannelNames[c])));
    _charts[static_cast<size_t>(c)] = chart;
    charts->addWidget(chart, 1);
    charts->addWidget(sessionScreenText(QString::fromLatin1(kChannelNames[c]), 16, QFont::DemiBold, this));
  }
  middle->addLayout(charts, 1);
  column->addLayout(middle, 1);
  auto* timeCaption = sessionScreenText(QStringLiteral("Time (seconds)"), 20, QFont::Normal, this);
  timeCaption->setAlignment(Qt::AlignRight);
  column->addWidget(timeCaption);

  _slider = new RangeSlider(this);
  _slider->setObjectName(QStringLiteral("eegRangeSlider"));
  // _maxX still holds its initial 100 here, a stand-by span until loadCSVData sets the real one.
  _slider->setBounds(0, _maxX);
  column->addWidget(_slider);
  connect(_slider, &RangeSlider::rangeChanged, this, &EegChartScreen::applyWindow);

  // Read after the first frame, so the screen shows at once.
  QTimer::singleShot(0, this, [this] { loadCSVData(); });
}

// The channels go with the charts, after this body; what they held is handed back then.
EegChartScreen::~EegChartScreen() { MemoryReturn::giveBackSoon(); }

QCoro::Task<> EegChartScreen::loadCSVData() {
  // The screen can be closed while the worker reads. The pointer is then null after the co_await,
  // and the coroutine leaves before it touches a member.
  QPointer<EegChartScreen> self(this);
  // The screen draws from the channels alone: the table goes once they are built.
  auto reading = runOnRecordingWorker([rows = std::move(_rows)]() mutable {
    // A null table gives empty channels, so the code after the co_await gets a valid pointer in
    // either case.
    auto built = std::make_shared<const EegChannels>(rows ? EegChannels::fromTable(*rows) : EegChannels());
    rows.reset();
    return built;
  });
  auto channels = co_await reading;
  if (!self) co_return;
  _channels = channels;
  for (int c = 0; c < EegChannels::kChannelCount; ++c) _charts[static_cast<size_t>(c)]->setPoints(_channels, c);
  _maxX = _channels->maxX();
  _slider->setBounds(0, _maxX);
  // The bounds are set first so that the full range fits in them. applyWindow is called directly,
  // so the charts get their window whether or not setRange emits rangeChanged.
  _slider->setRange(0, _maxX);
  applyWindow(0, _maxX);
  _loaded = true;
  emit loaded();
}

void EegChartScreen::applyWindow(double start, double end) {
  _rangeStart = start;
  _rangeEnd = end;
  for (BuildChartView* chart : _charts) chart->setWindow(start, end);
}

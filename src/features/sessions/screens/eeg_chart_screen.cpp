#include "features/sessions/screens/eeg_chart_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/chart_theme.h"
#include "features/sessions/controllers/eeg_channels.h"
#include "core/utils/worker.h"
#include "features/sessions/widgets/build_chart_view.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/range_slider.h"

namespace {

const char* const kChannelNames[] = {"F7", "Fp1", "Fp2", "F8"};

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

}  // namespace

EegChartScreen::EegChartScreen(QString title, CsvTablePtr rows, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _rows(std::move(rows)) {
  setObjectName(QStringLiteral("eegChartScreen"));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor::fromRgba(ChartColors::kScreenBackground));
  setPalette(background);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  auto* header = new QHBoxLayout;
  AppIconButton::Params back;
  back.onTap = [this] { emit backRequested(); };
  auto* backButton = new AppIconButton(back, this);
  backButton->setObjectName(QStringLiteral("eegChartBack"));
  header->addWidget(backButton);
  header->addSpacing(16);
  auto* titleLabel = textLabel(_title, 30, QFont::DemiBold, this);
  titleLabel->setObjectName(QStringLiteral("eegChartTitle"));
  header->addWidget(titleLabel);
  header->addStretch();
  column->addLayout(header);

  auto* middle = new QHBoxLayout;
  auto* caption = textLabel(QStringLiteral("Amplitude\n(µV)"), 20, QFont::Normal, this);
  caption->setAlignment(Qt::AlignCenter);
  middle->addWidget(caption);
  auto* charts = new QVBoxLayout;
  for (int c = 0; c < EegChannels::kChannelCount; ++c) {
    auto* chart = new BuildChartView(this);
    chart->setObjectName(QStringLiteral("eegChart%1").arg(QString::fromLatin1(kChannelNames[c])));
    _charts[static_cast<size_t>(c)] = chart;
    charts->addWidget(chart, 1);
    charts->addWidget(textLabel(QString::fromLatin1(kChannelNames[c]), 16, QFont::DemiBold, this));
  }
  middle->addLayout(charts, 1);
  column->addLayout(middle, 1);
  auto* timeCaption = textLabel(QStringLiteral("Time (seconds)"), 20, QFont::Normal, this);
  timeCaption->setAlignment(Qt::AlignRight);
  column->addWidget(timeCaption);

  _slider = new RangeSlider(this);
  _slider->setObjectName(QStringLiteral("eegRangeSlider"));
  _slider->setBounds(0, _maxX);
  column->addWidget(_slider);
  connect(_slider, &RangeSlider::rangeChanged, this, &EegChartScreen::applyWindow);

  // Read after the first frame, so the screen shows at once.
  QTimer::singleShot(0, this, [this] { loadCSVData(); });
}

EegChartScreen::~EegChartScreen() = default;

QCoro::Task<> EegChartScreen::loadCSVData() {
  QPointer<EegChartScreen> self(this);
  CsvTablePtr rows = _rows;
  auto reading = runOnWorker([rows]() {
    return std::make_shared<const EegChannels>(rows ? EegChannels::fromTable(*rows) : EegChannels());
  });
  auto channels = co_await reading;
  if (!self) co_return;
  _channels = channels;
  for (int c = 0; c < EegChannels::kChannelCount; ++c) _charts[static_cast<size_t>(c)]->setPoints(_channels, c);
  _maxX = _channels->maxX();
  _slider->setBounds(0, _maxX);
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

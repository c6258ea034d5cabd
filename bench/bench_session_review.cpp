// The session review's data path on the demo clinic's hour-long EEG recording
// (3,600 s at 256 samples a second, about 900,000 rows): parsing the
// downloaded bytes, reading the cached form back, and redrawing the four
// channel charts after a zoom or pan at 1600x900. A plain byte scan of the
// same buffer runs in the same process, so the parse figure can be read as a
// ratio that holds across machines (x_byte_scan); the cache read gives how
// many times faster than that parse it is (parse_over_read). Offscreen, one core.
//
// Peak memory is printed before the benchmarks: the highest resident size
// while parsing (and while reading the cache), minus the size before the
// file's bytes were loaded, so it counts the bytes themselves, the table and
// anything transient. Before that, the review is opened and closed as the
// console does it (the downloaded bytes parsed and cached, or the cached form
// read, on the recording worker, then the EEG screen shown until its charts
// are in, then closed) ten times, with the resident size before the first
// opening, the highest while open, and after each close; the program fails
// when a close leaves more than 15 MB over the size before opening, or when
// the closes grow it from one cycle to the next. Everything runs under the
// allocator settings the console starts with.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include "app/startup.h"
#include "core/services/csv_cache_service.h"
#include "core/services/key_value_store.h"
#include "core/utils/csv_codec.h"
#include "core/utils/worker.h"
#include "features/sessions/screens/eeg_chart_screen.h"
#include "features/sessions/screens/tdcs_chart_screen.h"
#include "features/sessions/widgets/build_chart_view.h"
#include "kit/widgets/range_slider.h"
#include "support/demo_clinic.h"
#include "support/demo_files.h"

namespace {

struct Data {
  QTemporaryDir dir;
  QString csvPath;
  QString cachePath;
  QByteArray bytes;
};
std::unique_ptr<Data> gData;
// Milliseconds per pass of the last run of each, so the next one can print its ratio.
double gByteScanMs = 0;
double gParseMs = 0;

double msPerIteration(std::chrono::steady_clock::time_point began, const benchmark::State& state) {
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  return state.iterations() > 0 ? took.count() / static_cast<double>(state.iterations()) : 0;
}

// Resident and peak resident size in bytes (Linux); 0 elsewhere.
qint64 statusField(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(name)) return line.mid(static_cast<qsizetype>(std::strlen(name))).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void BM_ByteScan(benchmark::State& state) {
  const QByteArray& bytes = gData->bytes;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // What any reader must do at least: look at every byte once.
    qint64 lines = 0;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  gByteScanMs = msPerIteration(began, state);
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const QByteArray& bytes = gData->bytes;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CsvTable table = CsvCodec::parse(bytes);
    benchmark::DoNotOptimize(table.rowCount());
  }
  gParseMs = msPerIteration(began, state);
  if (gByteScanMs > 0) state.counters["x_byte_scan"] = gParseMs / gByteScanMs;
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Bytes per second counted against the CSV file, so the two compare.
void BM_CacheRead(benchmark::State& state) {
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QFile file(gData->cachePath);
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("no cache file");
    const uchar* mapped = file.map(0, file.size());
    std::optional<CsvTable> table =
        CsvTable::deserialize(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()));
    benchmark::DoNotOptimize(table->rowCount());
  }
  const double readMs = msPerIteration(began, state);
  if (gParseMs > 0 && readMs > 0) state.counters["parse_over_read"] = gParseMs / readMs;
  state.SetBytesProcessed(state.iterations() * gData->bytes.size());
}
BENCHMARK(BM_CacheRead)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Smallest, middle and largest of a run's figures, under the given prefix.
void countSpread(benchmark::State& state, const char* prefix, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const std::string name(prefix);
  state.counters[name + "min_ms"] = ms.front();
  state.counters[name + "median_ms"] = ms[ms.size() / 2];
  state.counters[name + "max_ms"] = ms.back();
}

// One zoom or pan: the window moves, all four charts reduce and draw. Each
// step is timed on its own, so the counters give the slowest and the typical
// step next to the 16 ms of a frame; the drawing alone (the four replots,
// without the reduction) is counted apart as replot_*, and the step's own
// processor time as cpu_* (on a shared machine, the wall time less waiting).
void BM_RedrawFourChannels(benchmark::State& state) {
  EegChartScreen screen(QStringLiteral("PRE EEG"), std::make_shared<const CsvTable>(CsvCodec::parse(gData->bytes)));
  screen.resize(1600, 900);
  screen.show();
  QEventLoop wait;
  QObject::connect(&screen, &EegChartScreen::loaded, &wait, &QEventLoop::quit);
  wait.exec();
  const bool zoomed = state.range(0) == 1;
  // The recording's own length: windows are its fifth, panned by a twentieth,
  // so each step draws as many samples whatever the axis reads.
  const double whole = screen.maxX();
  double start = 0;
  bool flip = false;
  std::vector<double> stepMs;
  std::vector<double> replotMs;
  std::vector<double> cpuMs;
  for (auto _ : state) {
    const double cpuBefore = threadCpuMs();
    const auto began = std::chrono::steady_clock::now();
    if (zoomed) {  // a fifth of the recording panned by a twentieth
      start = start + whole / 20 > whole * 4 / 5 ? 0 : start + whole / 20;
      screen.rangeSlider()->setRange(start, start + whole / 5);
    } else {  // the whole recording, its end nudged so that every step redraws
      flip = !flip;
      screen.rangeSlider()->setRange(0, flip ? whole * 0.999 : whole);
    }
    const auto reduced = std::chrono::steady_clock::now();
    for (int c = 0; c < 4; ++c) screen.chart(c)->replot(QCustomPlot::rpImmediateRefresh);
    const auto drawn = std::chrono::steady_clock::now();
    cpuMs.push_back(threadCpuMs() - cpuBefore);
    const std::chrono::duration<double> took = drawn - began;
    state.SetIterationTime(took.count());
    stepMs.push_back(took.count() * 1e3);
    replotMs.push_back(std::chrono::duration<double, std::milli>(drawn - reduced).count());
  }
  state.counters["points"] = screen.chart(0)->drawnPointCount();
  if (stepMs.empty()) return;
  countSpread(state, "", stepMs);
  countSpread(state, "replot_", replotMs);
  countSpread(state, "cpu_", cpuMs);
  state.counters["frame_ms"] = 16;
  std::sort(stepMs.begin(), stepMs.end());
  state.counters["over_frame"] = static_cast<double>(stepMs.end() - std::upper_bound(stepMs.begin(), stepMs.end(), 16.0));
}
BENCHMARK(BM_RedrawFourChannels)->Arg(0)->Arg(1)->ArgName("zoomed")->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs the event loop for a while, so queued replots and layouts settle.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// With OVRA_GRAB_DIR set, the EEG screen (whole recording and a 30-second
// window) and a current chart are saved as PNGs at both window sizes, so a
// change to the drawing can be looked at and compared pixel for pixel.
void grabCharts() {
  const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
  if (dir.isEmpty()) return;
  const QList<QSize> sizes{QSize(1920, 1080), QSize(1366, 768)};
  {
    EegChartScreen screen(QStringLiteral("PRE EEG"), std::make_shared<const CsvTable>(CsvCodec::parse(gData->bytes)));
    screen.show();
    QEventLoop wait;
    QObject::connect(&screen, &EegChartScreen::loaded, &wait, &QEventLoop::quit);
    wait.exec();
    for (const QSize size : sizes) {
      screen.resize(size);
      screen.rangeSlider()->setRange(0, screen.maxX());
      settle(200);
      screen.grab().save(QStringLiteral("%1/eeg_whole_%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      screen.rangeSlider()->setRange(30, 60);
      settle(200);
      screen.grab().save(QStringLiteral("%1/eeg_zoomed_%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
    }
  }
  {
    TdcsChartScreen screen(QStringLiteral("TDCS"), std::make_shared<const CsvTable>(CsvCodec::parse(DemoFiles::currentCsv(2.0, 20, 7))),
                           2.0);
    screen.show();
    QEventLoop wait;
    QObject::connect(&screen, &TdcsChartScreen::loaded, &wait, &QEventLoop::quit);
    wait.exec();
    for (const QSize size : sizes) {
      screen.resize(size);
      settle(200);
      screen.grab().save(QStringLiteral("%1/current_%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
    }
  }
}

void printMemory() {
  const double fileMb = QFileInfo(gData->csvPath).size() / 1e6;
  const qint64 before = statusField("VmRSS:");
  {
    QFile file(gData->csvPath);
    file.open(QIODevice::ReadOnly);
    resetPeak();
    QByteArray bytes = file.readAll();
    CsvTable table = CsvCodec::parse(bytes);
    const qint64 peak = statusField("VmHWM:") - before;
    std::printf("parse: file %.1f MB, table %.1f MB, peak %.1f MB (%.2f x the file)\n", fileMb,
                table.storageBytes() / 1e6, peak / 1e6, peak / 1e6 / fileMb);
  }
  const qint64 beforeRead = statusField("VmRSS:");
  {
    resetPeak();
    QFile file(gData->cachePath);
    file.open(QIODevice::ReadOnly);
    const uchar* mapped = file.map(0, file.size());
    std::optional<CsvTable> table = CsvTable::deserialize(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()));
    const qint64 peak = statusField("VmHWM:") - beforeRead;
    std::printf("cache read: cached form %.1f MB, peak %.1f MB (%.2f x the file)\n", file.size() / 1e6, peak / 1e6,
                peak / 1e6 / fileMb);
  }
}

// A close may leave this much over the size before the first opening.
constexpr double kAfterCloseLimitMb = 15;
// Closes after the first may sit this much above it (the allocator's own
// bookkeeping moves by a few pages), but not more.
constexpr double kCycleGrowthLimitMb = 4;
constexpr int kReviewCycles = 10;

// One opening and closing of the hour-long pre-EEG review: the first finds
// no cached form and parses the downloaded bytes, as the console does, the
// later ones read the cached form. Then the screen is shown until its charts
// are in; the caller closes it.
QCoro::Task<EegChartScreen*> openReview(CsvCacheService& cache, const QString& url) {
  CsvTablePtr rows;
  if (cache.isCacheValid(url)) {
    rows = (co_await cache.getCachedData(url)).value_or(nullptr);
  } else {
    QFile csv(gData->csvPath);
    csv.open(QIODevice::ReadOnly);
    {
      auto parsing = runOnRecordingWorker([downloaded = csv.readAll()]() {
        return std::make_shared<const CsvTable>(CsvCodec::parse(downloaded));
      });
      rows = co_await parsing;
    }
    co_await cache.storeCachedData(url, rows);
  }
  auto* screen = new EegChartScreen(QStringLiteral("PRE EEG"), std::move(rows));
  screen->resize(1600, 900);
  screen->show();
  co_await qCoro(screen, &EegChartScreen::loaded);
  co_return screen;
}

// Resident size once what the console hands back after a close has gone back.
qint64 residentAfterClose() {
  settle(50);
  recordingWorker().waitForDone();
  return statusField("VmRSS:");
}

bool printReviewMemory() {
  KeyValueStore store;
  store.open(gData->dir.filePath(QStringLiteral("store.sqlite3")));
  CsvCacheService cache(store, gData->dir.filePath(QStringLiteral("cache")));
  QCoro::waitFor(cache.initialize());
  const QString url = QStringLiteral("https://files.example/pre-eeg.csv");
  const qint64 before = residentAfterClose();
  const qint64 anonBefore = statusField("RssAnon:");
  const qint64 fileBefore = statusField("RssFile:");
  qint64 peak = 0;
  std::vector<qint64> closed;
  for (int cycle = 0; cycle < kReviewCycles; ++cycle) {
    resetPeak();
    EegChartScreen* screen = QCoro::waitFor(openReview(cache, url));
    settle(50);
    peak = std::max(peak, statusField("VmHWM:"));
    delete screen;
    closed.push_back(residentAfterClose());
  }
  const auto mb = [](qint64 bytes) { return static_cast<double>(bytes) / 1e6; };
  std::printf("review memory: before opening %.1f MB, peak while open %.1f MB (+%.1f), after close %.1f MB (+%.1f)\n",
              mb(before), mb(peak), mb(peak - before), mb(closed.front()), mb(closed.front() - before));
  // What the first opening loads for good (the charts' code, fonts) is file-backed.
  std::printf("  anonymous before %.1f MB, after the last close %.1f MB; file-backed before %.1f MB, after %.1f MB\n",
              mb(anonBefore), mb(statusField("RssAnon:")), mb(fileBefore), mb(statusField("RssFile:")));
  std::printf("  after each of %d closes:", kReviewCycles);
  for (const qint64 size : closed) std::printf(" %.1f", mb(size));
  std::printf(" MB\n");
  const double overBefore = mb(*std::max_element(closed.begin(), closed.end()) - before);
  const double growth = mb(*std::max_element(closed.begin(), closed.end()) - closed.front());
  bool met = true;
  if (overBefore > kAfterCloseLimitMb) {
    std::printf("FAILED: a close left %.1f MB over the size before opening (limit %.0f)\n", overBefore,
                kAfterCloseLimitMb);
    met = false;
  }
  if (growth > kCycleGrowthLimitMb) {
    std::printf("FAILED: %d open/close cycles grew the size after close by %.1f MB\n", kReviewCycles, growth);
    met = false;
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  // Measured under the allocator settings the console starts with.
  Startup::configureAllocator();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gData = std::make_unique<Data>();
  {
    const QByteArray bytes = DemoFiles::eegCsv(DemoClinic::kLongRecordingSeconds, 13);
    gData->csvPath = gData->dir.filePath(QStringLiteral("eeg.csv"));
    gData->cachePath = gData->dir.filePath(QStringLiteral("eeg.rows"));
    QFile csv(gData->csvPath);
    csv.open(QIODevice::WriteOnly);
    csv.write(bytes);
    QFile cache(gData->cachePath);
    cache.open(QIODevice::WriteOnly);
    cache.write(CsvCodec::parse(bytes).serialize());
  }
  const bool memoryMet = printReviewMemory();
  printMemory();
  {
    QFile csv(gData->csvPath);
    csv.open(QIODevice::ReadOnly);
    gData->bytes = csv.readAll();
  }
  std::printf("recording: %lld bytes\n", static_cast<long long>(gData->bytes.size()));
  grabCharts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gData.reset();
  return memoryMet ? 0 : 1;
}

// The session-logs workbook with 100,000 sessions: the xlsx encoded alone,
// the same sheet through the general xlsx library for comparison (with our
// file's size over its own), and the whole export (worker, file moved into
// place, message), offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include "state/sessions/sessions_workbook.h"
#include "state/sessions/sessions_workbook_export.h"
#include "support/recorders.h"
#include "support/session_log_rows.h"

namespace {
// With 2,000 distinct patients below, 100,000 rows give each patient 50 sessions.
constexpr int kSessions = 100000;
// The size of our own workbook, so the library's run can print the two side by side.
qint64 gOwnBytes = 0;

// The rows are built once, on the first call, and kept for the whole run. Returning the QList by
// value only shares its data, so every benchmark works on the same rows, and calling this before
// the timed loop keeps the building out of the figures.
QList<DoctorAllSessions::Datum> sessions() {
  static const QList<DoctorAllSessions::Datum> made = [] {
    QList<DoctorAllSessions::Datum> rows;
    rows.reserve(kSessions);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kSessions; ++i) {
      // About 2,000 patients; times with microseconds, every tenth still running.
      const QDateTime created = start.addSecs(i * 97LL);
      // Qt's zzz gives three digits of milliseconds, and the appended 100 to 999 makes six
      // fractional digits: row 1 starts 97 seconds after 08:00 and reads
      // 2024-01-01T08:01:37.000101Z.
      const QString createdText = created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                                  QString::number(100 + i % 900) + QLatin1Char('Z');
      const bool running = i % 10 == 0;
      // A running session has no end time; the others end 1,200 seconds after they were created.
      rows.append(sessionLogDatum(QStringLiteral("Patient %1 Lastname").arg(i % 2000), QStringLiteral("PT-%1").arg(10000 + i % 2000),
                                  createdText, running ? QStringLiteral("INPROGRESS") : QStringLiteral("COMPLETED"),
                                  0.5 * (1 + i % 4), 10 + 5 * (i % 5), i % 3 != 0,
                                  running ? std::nullopt : std::optional<QString>(created.addSecs(1200).toString(Qt::ISODateWithMs))));
    }
    return rows;
  }();
  return made;
}

void BM_EncodeWorkbook(benchmark::State& state) {
  const auto rows = sessions();
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray bytes = SessionsWorkbook::encode(rows);
    if (bytes.isEmpty()) state.SkipWithError("the workbook was not encoded");
    size = bytes.size();
  }
  // Stays 0 when encoding failed or a filter left this benchmark out, and the library's run then
  // prints no ratio.
  gOwnBytes = size;
  state.SetLabel(std::to_string(size / 1024) + " KiB");
}
BENCHMARK(BM_EncodeWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cells, shared strings too, written by libxlsxwriter to a file.
void BM_LibraryWorkbook(benchmark::State& state) {
  const auto rows = sessions();
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("sessions.xlsx")));
  for (auto _ : state) {
    // Closing a workbook also frees it, so each pass starts a new one and writes over the same
    // path.
    lxw_workbook* workbook = workbook_new(path.constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const auto put = [sheet](lxw_row_t row, const QStringList& cells) {
      for (int column = 0; column < cells.size(); ++column) {
        worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), cells.at(column).toUtf8().constData(), nullptr);
      }
    };
    put(0, SessionsWorkbook::headers());
    // Row 0 holds the headers, so session i lands in row i + 1.
    for (qsizetype i = 0; i < rows.size(); ++i) put(static_cast<lxw_row_t>(i + 1), SessionsWorkbook::rowOf(rows.at(i)));
    // The library assembles and writes the file on close, so the close has to be inside the timed
    // loop.
    if (workbook_close(workbook) != LXW_NO_ERROR) state.SkipWithError("the library failed");
  }
  const qint64 size = QFileInfo(QFile::decodeName(path)).size();
  state.SetLabel(std::to_string(size / 1024) + " KiB");
  // Below 1 means our own file is the smaller one.
  if (gOwnBytes > 0 && size > 0) state.counters["own_over_library_size"] = static_cast<double>(gOwnBytes) / size;
}
BENCHMARK(BM_LibraryWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeExport(benchmark::State& state) {
  const auto rows = sessions();
  QTemporaryDir dir;
  RecordingSnackPresenter snacks;
  SessionsExportEnvironment env;
  // Both folders lie in the temporary directory, so the user's own are left alone; the lambdas
  // hold a reference to dir, which must outlive the export.
  env.profileFolder = [&dir] { return dir.filePath(QStringLiteral("profile")); };
  env.documentsFolder = [&dir] { return dir.filePath(QStringLiteral("Documents")); };
  env.openFolder = [](const QString&) { return true; };
  for (auto _ : state) {
    if (!QCoro::waitFor(SessionsWorkbookExport::run(rows, env))) state.SkipWithError("the export failed");
  }
}
// Wall time, because the main thread's processor time would miss what the worker does.
BENCHMARK(BM_WholeExport)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is built, so this must come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

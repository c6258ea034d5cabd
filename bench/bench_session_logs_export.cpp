// The session-logs workbook with 100,000 sessions: the xlsx written alone,
// and the whole export (worker, file moved into place, message), offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>

#include "features/sessions/controllers/sessions_workbook.h"
#include "features/sessions/controllers/sessions_workbook_export.h"
#include "support/recorders.h"
#include "support/session_log_rows.h"

namespace {
constexpr int kSessions = 100000;

QList<DoctorAllSessions::Datum> sessions() {
  static const QList<DoctorAllSessions::Datum> made = [] {
    QList<DoctorAllSessions::Datum> rows;
    rows.reserve(kSessions);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kSessions; ++i) {
      // About 2,000 patients; times with microseconds, every tenth still running.
      const QDateTime created = start.addSecs(i * 97LL);
      const QString createdText = created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                                  QString::number(100 + i % 900) + QLatin1Char('Z');
      const bool running = i % 10 == 0;
      rows.append(sessionLogDatum(QStringLiteral("Patient %1 Lastname").arg(i % 2000), QStringLiteral("PT-%1").arg(10000 + i % 2000),
                                  createdText, running ? QStringLiteral("INPROGRESS") : QStringLiteral("COMPLETED"),
                                  0.5 * (1 + i % 4), 10 + 5 * (i % 5), i % 3 != 0,
                                  running ? std::nullopt : std::optional<QString>(created.addSecs(1200).toString(Qt::ISODateWithMs))));
    }
    return rows;
  }();
  return made;
}

void BM_WriteWorkbook(benchmark::State& state) {
  const auto rows = sessions();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sessions.xlsx"));
  for (auto _ : state) {
    if (!SessionsWorkbook::write(rows, path)) state.SkipWithError("the workbook was not written");
  }
  state.SetLabel(std::to_string(QFileInfo(path).size() / 1024) + " KiB");
}
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeExport(benchmark::State& state) {
  const auto rows = sessions();
  QTemporaryDir dir;
  RecordingSnackPresenter snacks;
  SessionsExportEnvironment env;
  env.profileFolder = [&dir] { return dir.filePath(QStringLiteral("profile")); };
  env.documentsFolder = [&dir] { return dir.filePath(QStringLiteral("Documents")); };
  env.openFolder = [](const QString&) { return true; };
  for (auto _ : state) {
    if (!QCoro::waitFor(SessionsWorkbookExport::run(rows, env))) state.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_WholeExport)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

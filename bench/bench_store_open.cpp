// What opening the local store costs at start, now that every page is checked
// first: the whole open (pragmas, the page check, the default box) and the
// page check alone, on stores with 10 and 200 cached recordings (what a
// doctor's console holds) and on one with 20,000, far larger than any. The file is in the machine's file cache after the first round, as it
// is for most starts.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "core/services/key_value_store.h"

namespace {

// A store with the default box's own keys (the sign-in marker, the install id,
// the alarm's mute, each doctor's tours), the recent diagnoses and `recordings`
// cached recordings, whose keys are as long as a presigned address makes them.
struct MadeStore {
  explicit MadeStore(int recordings) : path(dir.filePath(QStringLiteral("store.sqlite3"))) {
    KeyValueStore store;
    store.open(path);
    Box& main = store.defaultBox();
    main.put(QStringLiteral("token"), nlohmann::json{{"vault", "keychain"}});
    main.put(QStringLiteral("mqtt_client_install_id"), "05af6c28-24a6-4a09-93ff-240a54c72cd9");
    main.put(QStringLiteral("error_sound_muted"), false);
    for (int doctor = 0; doctor < 3; ++doctor) {
      for (int tour = 0; tour < 12; ++tour) {
        main.put(QStringLiteral("tour_%1_seen:doctor-%2").arg(tour).arg(doctor), "true");
      }
    }
    Box* recent = store.openBox(QStringLiteral("recent_diagnosis"));
    nlohmann::json picks = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
      picks.push_back({{"diagnosisId", "dx-" + std::to_string(i)}, {"code", "F32." + std::to_string(i)},
                       {"name", "Moderate depressive episode"}});
    }
    recent->put(QStringLiteral("icd_10"), picks);
    recent->put(QStringLiteral("icd_11"), picks);
    Box* cache = store.openBox(QStringLiteral("csv_cache"));
    const QString address(220, QLatin1Char('x'));
    for (int i = 0; i < recordings; ++i) {
      cache->put(QStringLiteral("csv_cache_%1%2").arg(i).arg(address), nlohmann::json{{"timestamp", 1797513368000 + i}});
    }
    store.close();
    bytes = QFileInfo(path).size();
  }
  QTemporaryDir dir;
  QString path;
  qint64 bytes = 0;
};

MadeStore& madeStore(int recordings) {
  static std::map<int, std::unique_ptr<MadeStore>> made;
  auto& store = made[recordings];
  if (!store) store = std::make_unique<MadeStore>(recordings);
  return *store;
}

void BM_OpenStore(benchmark::State& state) {
  MadeStore& made = madeStore(static_cast<int>(state.range(0)));
  KeyValueStore store;
  for (auto _ : state) {
    if (!store.open(made.path)) state.SkipWithError("the store did not open");
    store.close();
  }
  state.counters["file_kB"] = static_cast<double>(made.bytes) / 1024.0;
}
BENCHMARK(BM_OpenStore)->ArgName("recordings")->Arg(10)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A connection of its own, as the open makes, reading the header (what the
// open did before the check) or every page as well: the difference is the check.
void BM_FreshConnection(benchmark::State& state) {
  MadeStore& made = madeStore(static_cast<int>(state.range(0)));
  const bool check = state.range(1) != 0;
  for (auto _ : state) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
      db.setDatabaseName(made.path);
      db.open();
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
          (check && (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next() ||
                     query.value(0).toString() != QLatin1String("ok")))) {
        state.SkipWithError("the read failed");
      }
      query.finish();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  }
  state.counters["file_kB"] = static_cast<double>(made.bytes) / 1024.0;
}
BENCHMARK(BM_FreshConnection)
    ->ArgNames({"recordings", "check"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The patient list with 2,000 patients: how long a search answer takes from
// arriving in the hub to the list drawn again, and one scroll step drawn.
// Offscreen, one core; the panel as the patients page shows it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "support/patient_hub_fixture.h"

namespace {
constexpr int kPatients = 2000;

struct Bench {
  Bench() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    KeyValueStore::instance().open(storeDir.filePath(QStringLiteral("console.sqlite3")));
    hub = std::make_unique<PatientHub>();
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < kPatients; ++i) {
      const std::string id = "r" + std::to_string(i);
      const std::string patientId = "PT-" + std::to_string(10000 + i);
      nlohmann::json row = patientRow(id.c_str(), patientId.c_str(), i % 4 == 0 ? "INACTIVE" : "ACTIVE", i % 3);
      row["firstName"] = "patient" + std::to_string(i);
      row["lastName"] = "lastname" + std::to_string(i % 97);
      if (i % 50 == 0) row["courseStatusReason"] = "new";
      rows.push_back(row);
    }
    hub->patients.patients = rows;
    hub->hub().setCourseStatusFilter(PatientController::kCourseStatusAll);
    finish(hub->hub().fetchPatient());
    panel = std::make_unique<BuildPatientViewLeftSection>();
    panel->resize(qRound(design::w(380)), 1080);
    panel->show();
    QApplication::processEvents();
    all = hub->hub().allPatientData();
  }
  QTemporaryDir storeDir;
  std::unique_ptr<PatientHub> hub;
  std::unique_ptr<BuildPatientViewLeftSection> panel;
  QList<ShortPatientData> all;
};

// Made on first use, gone before the application object.
std::unique_ptr<Bench> gBench;
Bench& bench() {
  if (!gBench) gBench = std::make_unique<Bench>();
  return *gBench;
}

// A search answer of state.range(0) rows replaces the list; it is ordered by
// live status and the visible rows are drawn.
void BM_SearchAnswerRedraw(benchmark::State& state) {
  Bench& b = bench();
  const QList<ShortPatientData> answer = b.all.mid(0, state.range(0));
  const QList<ShortPatientData> other = b.all.mid(kPatients - state.range(0));
  bool flip = false;
  for (auto _ : state) {
    b.hub->hub().setListPatientData(flip ? answer : other);
    b.hub->hub().sortPatientListActiveOnTop();
    b.panel->listView()->viewport()->repaint();
    flip = !flip;
  }
  state.SetLabel(std::to_string(b.panel->listView()->model()->rowCount()) + " rows shown");
}
BENCHMARK(BM_SearchAnswerRedraw)->Arg(20)->Arg(500)->Arg(kPatients)->Unit(benchmark::kMillisecond);

// One step of a wheel scroll through the whole list, drawn.
void BM_ScrollStep(benchmark::State& state) {
  Bench& b = bench();
  b.hub->hub().setListPatientData(b.all);
  QScrollBar* bar = b.panel->listView()->verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value = value + 120 > bar->maximum() ? 0 : value + 120;
    bar->setValue(value);
    b.panel->listView()->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gBench.reset();
  return 0;
}

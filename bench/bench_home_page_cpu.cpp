// The console's CPU share with the home page on screen (offscreen platform):
// simulated patients at 1 Hz through a real broker, the whole live path, the
// home controller's tick, the shared one-second clock and the dashboard with
// its session pager and cards. Also counts how often each session card is
// painted against how often its live values changed, and how many messages
// arrived (none fails the run). A timed tool, not a test.
//   bench_home_page_cpu [live cards=20] [listed patients=200] [seconds=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "state/home/home_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "state/patients/patient_controller.h"
#include "live/mqtt_client_service.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "live_clinic.h"
#include "live_load.h"
#include "support/backend_routes.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_routes.h"
#include "support/stand_in_backend.h"

namespace {
// Paints of every session card, and whether its live values changed since its last paint.
class PaintCounter final : public QObject {
 public:
  struct Card {
    int paints = 0;
    int changes = 0;
    int paintsWithoutChange = 0;
    // Of those, paints that follow the previous one within 50 ms: the same change finishing its layout.
    int followUps = 0;
    bool changedSincePaint = true;  // the first paint is the card appearing
    QElapsedTimer lastPaint;
  };

  void watch(OngoingSessionCard* card) {
    if (_cards.contains(card)) return;
    _cards.insert(card, Card{});
    card->installEventFilter(this);
    if (auto* overlay = card->parentWidget()->findChild<QWidget*>(QStringLiteral("error_overlay"))) {
      overlay->installEventFilter(this);
    }
    auto note = [this, card] {
      Card& c = _cards[card];
      ++c.changes;
      c.changedSincePaint = true;
    };
    connect(card->patient().sessionData.notifier(), &RxNotifier::changed, this, note);
    connect(card->patient().impedanceData.notifier(), &RxNotifier::changed, this, note);
    connect(card->patient().liveDataStaleSince.notifier(), &RxNotifier::changed, this, note);
  }
  void reset() {
    for (Card& c : _cards) c = Card{0, 0, 0, 0, false, {}};
    overlayPaints = 0;
  }
  // Paints of the error overlays that lie over the cards (their errors or countdown changed).
  int overlayPaints = 0;
  Card total() const {
    Card sum;
    for (const Card& c : _cards) {
      sum.paints += c.paints;
      sum.changes += c.changes;
      sum.paintsWithoutChange += c.paintsWithoutChange;
      sum.followUps += c.followUps;
    }
    return sum;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched->objectName() == QLatin1String("error_overlay")) {
      if (event->type() == QEvent::Paint) ++overlayPaints;
      return false;
    }
    if (event->type() == QEvent::Show) {
      // A card that comes into view (the pager turned) is painted for that reason.
      auto found = _cards.find(static_cast<OngoingSessionCard*>(watched));
      if (found != _cards.end()) found->changedSincePaint = true;
    }
    if (event->type() == QEvent::Paint) {
      auto found = _cards.find(static_cast<OngoingSessionCard*>(watched));
      if (found != _cards.end()) {
        ++found->paints;
        if (!found->changedSincePaint) {
          ++found->paintsWithoutChange;
          if (found->lastPaint.isValid() && found->lastPaint.elapsed() < 50) ++found->followUps;
        }
        found->lastPaint.start();
        found->changedSincePaint = false;
      }
    }
    return false;
  }

 private:
  QHash<OngoingSessionCard*, Card> _cards;
};
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int liveCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
  const int listed = qMax(liveCount, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200);
  const int seconds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 30;
  QTextStream out(stdout);

  MqttBrokerFixture broker;
  if (!broker.start()) {
    out << "the broker did not start" << Qt::endl;
    return 1;
  }
  QTemporaryDir dir;
  KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")));

  // The first ones are in a session and get a card; the rest are listed only.
  live_load::Clinic clinic = live_load::clinicOn(broker, listed, liveCount);
  StandInBackend backend;
  live_load::signIn(backend, clinic);

  DesignScale::setWindowSize(QSizeF(1920, 1080));
  DashboardScreen screen;
  screen.resize(1920, 1080);
  screen.show();
  Registry::instance().notifyFrameDrawn();  // starts the home tick, its first load and the clock

  live_load::HelperProcess simulator;
  if (!live_load::startSimulator(simulator, broker, QStringLiteral("42"), clinic.liveIds)) {
    out << "the simulator did not start" << Qt::endl;
    return 1;
  }

  qint64 messages = 0;
  QObject::connect(Registry::instance().find<MqttClientService>(), &MqttClientService::messageReceived, &app,
                   [&messages] { ++messages; });

  PaintCounter counter;
  auto watchCards = [&] {
    for (auto* card : screen.findChildren<OngoingSessionCard*>()) {
      if (!card->patient().patientId().isEmpty()) counter.watch(card);
    }
  };
  QObject::connect(&homeController(), &HomeController::activePatientsChanged, &counter, watchCards);

  double cpuAtStart = 0;
  qint64 messagesAtStart = 0;
  QElapsedTimer wall;
  QTimer::singleShot(15000, [&] {
    watchCards();
    counter.reset();
    messagesAtStart = messages;
    cpuAtStart = live_load::cpuSeconds();
    wall.start();
    QTimer::singleShot(seconds * 1000, [&] {
      const double elapsed = wall.elapsed() / 1000.0;
      const double cpu = live_load::cpuSeconds() - cpuAtStart;
      const PaintCounter::Card paints = counter.total();
      const qint64 arrived = messages - messagesAtStart;
      out << liveCount << " live of " << patientController().listPatientData().size() << " listed patients, "
          << elapsed << " s: " << homeController().activePatients().size() << " cards, " << arrived << " messages ("
          << arrived / elapsed << "/s), CPU " << 100.0 * cpu / elapsed
          << " % of one core; card paints " << paints.paints << " for " << paints.changes
          << " live-value changes, paints without a change " << paints.paintsWithoutChange << " (" << paints.followUps
          << " within 50 ms of the previous paint), overlay paints "
          << counter.overlayPaints << Qt::endl;
      if (arrived == 0) out << "no message arrived: the figures above measure nothing" << Qt::endl;
      simulator.stop();
      Registry::instance().reset();
      app.exit(arrived == 0 ? 1 : 0);
    });
  });
  return app.exec();
}

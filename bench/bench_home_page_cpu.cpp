// The console with the home page on screen (offscreen platform): simulated
// patients at 1 Hz through a real broker, the whole live path, the home
// controller's tick, the shared one-second clock and the dashboard with its
// session pager and cards. A timed tool, not a test.
//
// Set-up (not measured): the broker, the stand-in backend, the console signed
// in with its dashboard shown and subscribed to every listed patient, and an
// independent subscriber (`mosquitto_sub`, recording each message's arrival)
// on the same streams. Then the simulator starts and the tool prints:
//  - when each tenth of the cards was in, and for every patient how long its
//    card took after the patient's first message (as the independent
//    subscriber heard it; a card made from the patient list before any message
//    counts as 0);
//  - once every card has been in for a few seconds, the steady state over
//    `seconds`: CPU share, the longest stretch the event loop went without
//    waiting for input, and each session card's paints against the changes of
//    its live values;
//  - the messages the console read and applied next to those the independent
//    subscriber received over the whole run.
// Fails (exit 1) when a card never came, when nothing arrived, or when the
// console read or applied a different number of messages than the subscriber
// received.
//   bench_home_page_cpu [live cards=20] [listed patients=200] [seconds=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/left_section.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_store.h"
#include "live_clinic.h"
#include "live_load.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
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
  int watched() const { return static_cast<int>(_cards.size()); }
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

// What the independent subscriber wrote: one line per message, its arrival
// (Unix time with nanoseconds) and its topic.
struct Recorded {
  qint64 messages = 0;
  QHash<QString, qint64> firstMessageMs;  // per patient
};

Recorded readRecording(const QString& path) {
  Recorded recorded;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return recorded;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) continue;
    ++recorded.messages;
    const QList<QByteArray> levels = line.mid(space + 1).split('/');
    // doctor/<doctor>/patient/<patient>/<stream>
    if (levels.size() != 5) continue;
    const QString patientId = QString::fromUtf8(levels[3]);
    if (!recorded.firstMessageMs.contains(patientId)) {
      recorded.firstMessageMs.insert(patientId, qint64(line.left(space).toDouble() * 1000.0));
    }
  }
  return recorded;
}

// The broker's own command-line subscriber on the doctor's patient streams,
// each message's arrival time and topic written to a file.
bool startRecordingSubscriber(live_load::HelperProcess& subscriber, const MqttBrokerFixture& broker,
                              const QString& doctorId, const QString& path) {
  QProcess setup;
  setup.setProgram(QStringLiteral("mosquitto_sub"));
  setup.setArguments({QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.port()), QStringLiteral("-u"), broker.username(), QStringLiteral("-P"),
                      broker.password(), QStringLiteral("-V"), QStringLiteral("mqttv5"), QStringLiteral("-q"),
                      QStringLiteral("0"), QStringLiteral("-F"), QStringLiteral("%U %t"), QStringLiteral("-t"),
                      QStringLiteral("doctor/%1/patient/+/+").arg(doctorId)});
  return subscriber.start(setup, path);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int liveCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
  const int listed = qMax(liveCount, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200);
  const int seconds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 30;
  QTextStream out(stdout);
  const QString doctorId = QStringLiteral("42");

  MqttBrokerFixture broker;
  if (!broker.start()) {
    out << "the broker did not start" << Qt::endl;
    return 1;
  }
  QTemporaryDir dir;
  KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3")));

  // The first ones run a session and get a card; the rest are listed only. The
  // list says the live ones are online, so their cards come from what they
  // send, each as its first message arrives (not from the list before any).
  live_load::Clinic clinic = live_load::clinicOn(broker, listed, liveCount, 1);
  StandInBackend backend;
  live_load::signIn(backend, clinic);

  DesignScale::setWindowSize(QSizeF(1920, 1080));
  DashboardScreen screen;
  screen.resize(1920, 1080);
  screen.show();
  Registry::instance().notifyFrameDrawn();  // starts the home tick, its first load and the clock
  auto* left = screen.findChild<LeftSection*>();
  auto* mqtt = Registry::instance().find<MqttClientService>();
  auto* store = Registry::instance().find<PatientTelemetryStore>();
  if (left == nullptr || mqtt == nullptr || store == nullptr) {
    out << "the dashboard or the live path is missing" << Qt::endl;
    return 1;
  }

  // What the console read (every message on its subscriptions) and applied (to the live state).
  qint64 read = 0;
  qint64 readTelemetry = 0;
  qint64 applied = 0;
  QObject::connect(mqtt, &MqttClientService::messageReceived, &app, [&](const QString& topic) {
    ++read;
    if (!topic.endsWith(QLatin1String("/command"))) ++readTelemetry;
  });
  QObject::connect(store, &PatientTelemetryStore::statesChanged, &app, [&applied] { ++applied; });

  // When each patient's card came, in wall-clock milliseconds.
  QHash<QString, qint64> cardAtMs;
  qsizetype cardsSeen = 0;
  int nextTenth = 1;
  QElapsedTimer sinceStart;
  auto noteCards = [&] {
    const QList<PatientInformationData>& cards = homeController().activePatients();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Cards are appended; a rebuild may reorder them, then every one is looked at.
    const qsizetype from = cards.size() >= cardsSeen ? cardsSeen : 0;
    for (qsizetype i = from; i < cards.size(); ++i) {
      if (!cardAtMs.contains(cards[i].patientId())) cardAtMs.insert(cards[i].patientId(), now);
    }
    cardsSeen = cards.size();
    if (nextTenth <= 10 && cardAtMs.size() * 10 >= qsizetype(liveCount) * nextTenth) {
      out << "  " << cardAtMs.size() << " cards after " << sinceStart.elapsed() / 1000.0 << " s" << Qt::endl;
      while (nextTenth <= 10 && cardAtMs.size() * 10 >= qsizetype(liveCount) * nextTenth) ++nextTenth;
    }
  };

  live_load::LoopStretchProbe probe;
  live_load::HelperProcess simulator;
  live_load::HelperProcess recorder;
  const QString recording = dir.filePath(QStringLiteral("independent.txt"));
  PaintCounter counter;
  double cpuAtStart = 0;
  qint64 readAtStart = 0;
  QElapsedTimer wall;
  int exitCode = 0;

  auto finish = [&] {
    simulator.stop();
    // What was on its way when the simulator stopped reaches both subscribers first.
    QTimer::singleShot(2000, &app, [&] {
      recorder.stop();
      const Recorded independent = readRecording(recording);
      std::vector<double> latencies;
      int over5 = 0;
      int over1 = 0;
      for (auto card = cardAtMs.cbegin(); card != cardAtMs.cend(); ++card) {
        const auto first = independent.firstMessageMs.constFind(card.key());
        const double after = first == independent.firstMessageMs.cend() ? 0 : qMax<qint64>(0, *card - *first) / 1000.0;
        latencies.push_back(after);
        over5 += after > 5 ? 1 : 0;
        over1 += after > 1 ? 1 : 0;
      }
      out << "card after its patient's first message: median " << percentile(latencies, 0.5) << " s, 95th "
          << percentile(latencies, 0.95) << " s, longest " << percentile(latencies, 1.0) << " s; " << over1
          << " over 1 s, " << over5 << " over 5 s" << Qt::endl;
      out << "messages: the console read " << read << " (" << readTelemetry << " telemetry) and applied " << applied
          << "; the independent subscriber received " << independent.messages << Qt::endl;
      if (read != independent.messages || applied != readTelemetry) {
        out << "FAIL: the console did not read and apply every message the broker delivered" << Qt::endl;
        exitCode = 1;
      }
      if (independent.messages == 0) {
        out << "FAIL: no message arrived: the figures above measure nothing" << Qt::endl;
        exitCode = 1;
      }
      Registry::instance().reset();
      app.exit(exitCode);
    });
  };

  auto measure = [&] {
    for (int i = 0; i < left->pageCount(); ++i) {
      // Only the widgets that exist are watched: a page off screen has none until it is shown.
      if (BuildPatientItem* page = left->page(i); page != nullptr && page->isBuilt()) counter.watch(page->card());
    }
    counter.reset();
    readAtStart = read;
    cpuAtStart = live_load::cpuSeconds();
    wall.start();
    probe.start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
      const double elapsed = wall.elapsed() / 1000.0;
      const double cpu = live_load::cpuSeconds() - cpuAtStart;
      const PaintCounter::Card paints = counter.total();
      const qint64 arrived = read - readAtStart;
      out << liveCount << " live of " << patientController().listPatientData().size() << " listed patients, "
          << elapsed << " s steady: " << homeController().activePatients().size() << " cards (" << left->pageCount()
          << " pages), " << arrived << " messages (" << arrived / elapsed << "/s), CPU " << 100.0 * cpu / elapsed
          << " % of one core; longest event-loop stretch " << probe.longestMs() << " ms, " << probe.overFrame()
          << " over 16 ms (on the CPU: longest " << probe.longestCpuMs() << " ms, " << probe.overFrameCpu()
          << " over 16 ms); " << counter.watched() << " card widgets: paints " << paints.paints << " for "
          << paints.changes << " live-value changes, paints without a change " << paints.paintsWithoutChange << " ("
          << paints.followUps << " within 50 ms of the previous paint), overlay paints " << counter.overlayPaints
          << Qt::endl;
      finish();
    });
  };

  auto startSimulator = [&] {
    sinceStart.start();
    if (!live_load::startSimulator(simulator, broker, doctorId, clinic.liveIds)) {
      out << "the simulator did not start" << Qt::endl;
      app.exit(1);
      return;
    }
    QObject::connect(&homeController(), &HomeController::activePatientsChanged, &app, noteCards);
    noteCards();
    // Every card in, and kept for five seconds: the steady state begins.
    auto* poll = new QTimer(&app);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
      static int ticksAllIn = 0;
      const bool allIn = cardAtMs.size() >= liveCount && left->pageCount() >= liveCount;
      ticksAllIn = allIn ? ticksAllIn + 1 : 0;
      // Runs that end (the demo's opening ones) take their card away until the next one starts.
      if (ticksAllIn == 1) out << "every card in after " << sinceStart.elapsed() / 1000.0 << " s" << Qt::endl;
      if (!allIn && sinceStart.elapsed() > 180000) {
        poll->stop();
        out << "FAIL: " << cardAtMs.size() << " of " << liveCount << " cards after 180 s" << Qt::endl;
        exitCode = 1;
        finish();
        return;
      }
      if (ticksAllIn < 20) return;
      poll->stop();
      measure();
    });
    poll->start();
  };

  // Set-up: the console subscribed to every listed patient and the independent subscriber listening.
  auto* setUp = new QTimer(&app);
  setUp->setInterval(100);
  QElapsedTimer setUpTime;
  setUpTime.start();
  bool recorderStarted = false;
  QElapsedTimer recorderTime;
  QObject::connect(setUp, &QTimer::timeout, &app, [&, setUp] {
    if (!recorderStarted) {
      if (mqtt->topics().size() < listed || !mqtt->isLinkHealthy()) {
        if (setUpTime.elapsed() > 60000) {
          setUp->stop();
          out << "the console did not subscribe to its patients" << Qt::endl;
          app.exit(1);
        }
        return;
      }
      if (!startRecordingSubscriber(recorder, broker, doctorId, recording)) {
        setUp->stop();
        out << "mosquitto_sub did not start" << Qt::endl;
        app.exit(1);
        return;
      }
      recorderStarted = true;
      recorderTime.start();
      return;
    }
    // Both subscriptions are acknowledged well within this.
    if (recorderTime.elapsed() < 1500) return;
    setUp->stop();
    out << "set up after " << setUpTime.elapsed() / 1000.0 << " s; " << homeController().activePatients().size()
        << " cards from the patient list so far" << Qt::endl;
    startSimulator();
  });
  setUp->start();
  return app.exec();
}

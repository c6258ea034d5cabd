#pragma once

// The whole console as start-up wires it, for tests that drive it through its
// window: its store in a folder of its own, the stand-in backend, a real
// broker named in the doctors' configuration, start-up's own installers, and
// an alarm whose player records what it was told instead of sounding.
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <memory>

#include "app/ovra_app.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/recording_alarm_player.h"
#include "support/stand_in_backend.h"

class WholeConsole {
 public:
  // What the stand-in serves: the demo clinic (two doctors, their live
  // sessions), or the one standard demo doctor with three patients.
  enum class Data { demoClinic, standardDoctor };

  explicit WholeConsole(Data data = Data::demoClinic) : _data(data) {}
  // Nothing of this console is left for the next: no tour, no singleton, no store, no player.
  ~WholeConsole();
  WholeConsole(const WholeConsole&) = delete;
  WholeConsole& operator=(const WholeConsole&) = delete;

  // The store, the broker and the stand-in with its data; the console's
  // addresses point at them. The backend and the store may be changed before wire().
  bool serve();
  // Start-up's singletons, presenters, routes, input guards, quit rule and
  // alarm (with the recording player); no window yet.
  bool wire();
  // The window on its start screen, at that size.
  bool show(QSize size = QSize(1920, 1080));
  bool start(QSize size = QSize(1920, 1080)) { return serve() && wire() && show(size); }

  // That doctor has used the console before: the first-visit carousel and the
  // home and patients tours are seen, and whatever other keys are named.
  bool seenBefore(const QString& doctorId, const QStringList& otherKeys = {});
  // Signs in through the screens (fails the test otherwise) and waits until the broker is reached.
  void signIn(const DemoData& doctor);
  // The clinic's live session of that doctor that plays `scenario`; null when none.
  const DemoLiveSession* live(const DemoClinicDoctor& doctor, const char* scenario) const;

  QTemporaryDir dir;
  MqttBrokerFixture broker;
  StandInBackend backend;
  DemoClinic clinic;
  // The standard doctor and patients, when served.
  DemoData doctor = DemoData::standard();
  PatientDemoData patients = PatientDemoData::standard();
  FakeAnalytics analytics;
  // What the alarm told its player; sounding while the console's alarm is audible.
  std::shared_ptr<RecordingAlarmPlayer::Record> alarm = std::make_shared<RecordingAlarmPlayer::Record>();
  // Times start-up's quit rule ended the program (here, counted instead).
  std::shared_ptr<int> quits = std::make_shared<int>(0);
  std::unique_ptr<OvraApp> app;

 private:
  Data _data;
  QObject _quitRuleOwner;
};

// A demo doctor's live sessions, played by the patient simulator on the
// console's broker; the commands it receives are kept.
class DemoLiveSessions {
 public:
  DemoLiveSessions(WholeConsole& console, const DemoClinicDoctor& doctor,
                   std::chrono::milliseconds tick = std::chrono::milliseconds(100));
  ~DemoLiveSessions() { simulator.stop(); }

  // Plays it once the console listens to its patient; false when it does not
  // in time or the simulator cannot reach the broker.
  bool play(const DemoLiveSession& session, SimScenario as);
  // Plays the doctor's live session of `scenario`; null when it has none or it could not be played.
  const DemoLiveSession* play(const char* scenario, SimScenario as);
  bool received(const QString& patientId, const char* command) const;

  WholeConsole& console;
  const DemoClinicDoctor& doctor;
  PatientSimulator simulator;
  // "patientId text" of each command, in the order received.
  QStringList commands;
};

// True when a click at the control's centre reaches it, not a layer above it
// (the loading layer takes every click while it shows, whatever lies above it).
bool reachable(QWidget& window, QWidget* control);

// A click at the control's centre handed to the window, as the doctor's is:
// whatever lies on top at that point takes it.
inline void windowClick(QWidget& window, QWidget* control) {
  QVERIFY(control != nullptr);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, control->mapTo(&window, control->rect().center()));
}

// The first-visit carousel skipped as the doctor does, once the live cards of
// the live list have moved its card beside them and a frame has shown it there:
// clicked before that, the press and its release could find Skip in two places.
void skipTheIntroduction(QWidget& window);

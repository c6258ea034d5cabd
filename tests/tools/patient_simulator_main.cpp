// Plays patients for the console: publishes their telemetry on the broker
// and prints the commands the console sends back. Runs until killed.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimeZone>
#include <QCoro/QCoroTask>

#include "live/mqtt_client_service.h"
#include "support/demo_clinic.h"
#include "support/patient_simulator.h"

namespace {
// One stream shared by run and the signal handlers in main, created on first use. Its callers end
// each line with Qt::endl, which also flushes, so output shows at once even through a pipe.
QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

// Connects, reports the outcome and starts the simulator. The config and the text are taken by
// value because the coroutine outlives the call that started it; the simulator is only referred
// to, so it has to live until the event loop ends.
QCoro::Task<void> run(PatientSimulator& simulator, MqttBrokerConfig config, QString playing) {
  const QString where = config.host + QLatin1Char(':') + QString::number(config.port);
  // Only a status of failed ends the program. Any other unsuccessful connect falls through, is
  // printed as "retrying", and the simulator is started all the same.
  if (!co_await simulator.connect(config) && simulator.client().status() == MqttBrokerStatus::failed) {
    out() << "patient simulator: the broker at " << where << " refused the connection" << Qt::endl;
    QCoreApplication::exit(1);
    co_return;
  }
  out() << "patient simulator: " << (simulator.isConnected() ? "connected to " : "retrying ") << where << ", patients "
        << simulator.patientIds().join(QStringLiteral(", ")) << ", "
        << playing << Qt::endl;
  simulator.start();
}
}  // namespace

// Reads the options, checks them together, fills the simulator with patients for the chosen mode,
// then starts run and enters the event loop. Exit code 2 means unusable arguments, 1 a refused
// broker connection.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ovra-patient-simulator"));

  // The first two names are modes handled in this function; the rest come from the simulator's own
  // list, so a new scenario shows up in the help text by itself.
  QStringList scenarioNames{QStringLiteral("demo"), QStringLiteral("clinic")};
  for (SimScenario s : allSimScenarios()) scenarioNames << simScenarioName(s);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Publishes patient telemetry for the console and prints the commands it receives."));
  parser.addHelpOption();
  const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Broker host."), QStringLiteral("host"),
                                QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Broker port."), QStringLiteral("port"),
                                QStringLiteral("1883"));
  const QCommandLineOption user(QStringLiteral("username"), QStringLiteral("Broker user name."),
                                QStringLiteral("name"));
  const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Broker password (else OVRA_STACK_MQTT_PASSWORD)."),
                                    QStringLiteral("password"));
  const QCommandLineOption doctor(QStringLiteral("doctor"), QStringLiteral("Doctor id of the topics."),
                                  QStringLiteral("id"));
  const QCommandLineOption patients(QStringLiteral("patients"),
                                    QStringLiteral("Public patient ids, separated by commas."), QStringLiteral("ids"));
  const QCommandLineOption scenario(QStringLiteral("scenario"),
                                    QStringLiteral("One of: ") + scenarioNames.join(QStringLiteral(", ")) +
                                        QStringLiteral(". demo runs the patients through all of them in turn; clinic "
                                                       "plays the demo clinic's live sessions (no --patients)."),
                                    QStringLiteral("name"), QStringLiteral("demo"));
  const QCommandLineOption interval(QStringLiteral("interval-ms"), QStringLiteral("Time between two messages."),
                                    QStringLiteral("ms"), QString::number(PatientSimulator::kTick.count()));
  const QCommandLineOption length(QStringLiteral("session-ticks"), QStringLiteral("Messages one session lasts."),
                                  QStringLiteral("count"), QString::number(PatientSimulator::kSessionTicks));
  parser.addOptions({host, port, user, password, doctor, patients, scenario, interval, length});
  // Ends the process itself for --help or an unknown option.
  parser.process(app);

  // Stray commas are dropped, so "a,,b," gives a and b. Spaces are kept as part of an id.
  const QStringList ids = parser.value(patients).split(QLatin1Char(','), Qt::SkipEmptyParts);
  const QString scenarioName = parser.value(scenario);
  const std::optional<SimScenario> chosen = simScenarioFromName(scenarioName);
  const bool demo = scenarioName == QLatin1String("demo");
  const bool clinicMode = scenarioName == QLatin1String("clinic");
  bool portOk = false;
  const int portNumber = parser.value(port).toInt(&portOk);
  // The session instances and numbers come from the same clinic the stand-in serves (its ids do not depend on the day).
  const DemoClinic clinic = clinicMode ? DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(),
                                                           QString(), false)
                                       : DemoClinic();
  // In clinic mode the doctor may be left out and is taken from the first live session; the check
  // for an empty list has to come before front().
  const QString doctorId = parser.value(doctor).isEmpty() && clinicMode && !clinic.live.isEmpty()
                               ? clinic.live.front().doctorId
                               : parser.value(doctor);
  // Patients are required except in clinic mode, which brings its own. A scenario name has to be
  // one of the two modes or a known scenario, which is what makes the later uses of *chosen valid.
  if (doctorId.isEmpty() || (ids.isEmpty() && !clinicMode) || (!demo && !clinicMode && !chosen) || !portOk) {
    QTextStream(stderr) << "patient simulator: give --doctor, --patients and a known --scenario\n\n"
                        << parser.helpText();
    return 2;
  }

  PatientSimulator simulator(doctorId);
  // The floor of 10 ms also covers text that is not a number: toInt gives 0 for it, and qMax turns
  // that into 10.
  simulator.setTickInterval(std::chrono::milliseconds(qMax(10, parser.value(interval).toInt())));
  simulator.setSessionTicks(parser.value(length).toInt());
  if (demo) {
    simulator.addDemoPatients(ids);
  } else if (clinicMode) {
    for (const DemoLiveSession& live : clinic.live) {
      const auto playAs = simScenarioFromName(live.scenario);
      // Skips sessions of other doctors, which matters when --doctor names someone other than the
      // first live session's doctor, and sessions whose scenario name is unknown.
      if (live.doctorId != doctorId || !playAs) continue;
      // The braces fill the session fields by position, so their order has to match the
      // declaration of the type.
      simulator.addPatient(live.patientId, *playAs,
                           {live.sessionInstanceId, live.sessionNumber, live.totalSessions, live.errorClearsByItself,
                            live.startAfterSeconds, live.repeatIncidentEverySeconds});
    }
  } else {
    // Only reached when neither mode is set, so the check above has already made sure that chosen
    // holds a value.
    for (const QString& id : ids) simulator.addPatient(id, *chosen);
  }
  QObject::connect(&simulator, &PatientSimulator::commandReceived, [](const SimReceivedCommand& command) {
    out() << "command for " << command.patientId << ": " << command.text << Qt::endl;
  });
  QObject::connect(&simulator, &PatientSimulator::scenarioFinished, [](const QString& id, SimScenario s) {
    out() << "patient " << id << ": " << simScenarioName(s) << " ended" << Qt::endl;
  });

  MqttBrokerConfig config;
  config.host = parser.value(host);
  config.port = portNumber;
  config.username = parser.value(user);
  // The environment keeps the password out of process listings.
  config.password = parser.isSet(password) ? parser.value(password) : qEnvironmentVariable("OVRA_STACK_MQTT_PASSWORD");
  const QString playing = demo || clinicMode ? scenarioName : simScenarioName(*chosen);
  // Declared after the simulator, so this handle is destroyed before the object the coroutine
  // refers to.
  QCoro::Task<void> task = run(simulator, config, playing);
  return app.exec();
}

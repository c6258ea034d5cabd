// The stand-in backend as a program, for the local stack: serves the demo
// clinic (two doctors, their patients, protocols, sessions, recordings,
// reports and documents, dated from today) on loopback until stopped.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimeZone>
#include <optional>

#include "support/demo_clinic.h"
#include "support/demo_clinic_follower.h"
#include "support/info_page_routes.h"
#include "support/stand_in_backend.h"

// Startup runs in a fixed order: listen, build the clinic with the address just obtained, write
// the broker settings into it, install its routes, then print how to reach it. Failing to listen
// or to open the request log ends the program with code 1 before the clinic is built.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serves the console's backend endpoints with the demo clinic."));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Loopback port (0: any free one)."),
                                QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption mqttHost(QStringLiteral("mqtt-host"), QStringLiteral("Broker host in the configuration."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption mqttPort(QStringLiteral("mqtt-port"), QStringLiteral("Broker port in the configuration."),
                                    QStringLiteral("port"), QStringLiteral("1883"));
  const QCommandLineOption mqttUser(QStringLiteral("mqtt-user"), QStringLiteral("Broker user in the configuration."),
                                    QStringLiteral("name"));
  const QCommandLineOption requestLog(QStringLiteral("request-log"),
                                      QStringLiteral("Appends a line per request received to this file."),
                                      QStringLiteral("file"));
  const QCommandLineOption noLongRecording(QStringLiteral("no-long-recording"),
                                           QStringLiteral("Leaves out the hour-long EEG recording (saves memory)."));
  // Read from the environment so that it never shows in a process listing.
  const QString mqttPasswordVariable = QStringLiteral("OVRA_STACK_MQTT_PASSWORD");
  parser.addOptions({port, mqttHost, mqttPort, mqttUser, requestLog, noLongRecording});
  parser.process(app);

  StandInBackend backend;
  backend.setRecording(false);
  // The terms, privacy and contact pages the console's links point at.
  installInfoPageRoutes(backend);
  // Listening comes before building the clinic, since with port 0 the base URL is known only now.
  // Text that is not a number also reads as 0 and so asks for any free port.
  if (!backend.start(static_cast<quint16>(parser.value(port).toUInt()))) {
    QTextStream(stderr) << "could not listen on port " << parser.value(port) << Qt::endl;
    return 1;
  }
  if (parser.isSet(requestLog) && !backend.setRequestLog(parser.value(requestLog))) {
    QTextStream(stderr) << "could not open the request log " << parser.value(requestLog) << Qt::endl;
    return 1;
  }

  DemoClinic clinic = DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(),
                                        backend.baseUrl(), !parser.isSet(noLongRecording));
  for (const auto& doctor : clinic.doctors) {
    // A reference into the clinic itself, so the broker settings are in place when
    // installDemoClinic receives it.
    nlohmann::json& config = doctor->doctor.config;
    config["mqttHost"] = parser.value(mqttHost).toStdString();
    config["mqttPort"] = parser.value(mqttPort).toInt();
    config["mqttUsername"] = parser.value(mqttUser).toStdString();
    config["mqttPassword"] = qEnvironmentVariable(qPrintable(mqttPasswordVariable)).toStdString();
  }
  installDemoClinic(backend, clinic);
  // The list follows the simulator: a patient whose session completed is no longer in one.
  DemoClinicFollower follower(clinic);
  // Holds the connection task for the rest of main, and stays empty when no broker is to be
  // followed.
  std::optional<QCoro::Task<bool>> following;
  // Asks whether the option was typed, not whether it has a value: the default host still goes
  // into the doctors' configuration, but does not by itself make the program connect to a broker.
  if (parser.isSet(mqttHost)) {
    MqttBrokerConfig broker;
    broker.host = parser.value(mqttHost);
    broker.port = parser.value(mqttPort).toInt();
    broker.username = parser.value(mqttUser);
    broker.password = qEnvironmentVariable(qPrintable(mqttPasswordVariable));
    // The task is not awaited, so a slow or absent broker does not hold up the lines printed
    // below.
    following.emplace(follower.connect(broker));
  }

  QTextStream out(stdout);
  // The first line of output is the address alone, printed once the routes are installed; with
  // port 0 it tells the caller which port was taken.
  out << backend.baseUrl() << Qt::endl;
  for (const auto& doctor : clinic.doctors) {
    out << "Sign in as " << doctor->doctor.doctorEmail << " / " << doctor->doctor.doctorPassword << "  ("
        << QString::fromStdString(doctor->doctor.doctor.value("name", std::string())) << ", "
        << doctor->patients.patients.size() << " patients)" << Qt::endl;
  }
  out << "Password-reset code: " << clinic.primary().doctor.otp << Qt::endl;
  return app.exec();
}

// The stand-in backend as a program, for the local stack: serves the demo
// doctor, patients, protocols and sessions on loopback until stopped.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "support/backend_routes.h"
#include "support/info_page_routes.h"
#include "support/patient_routes.h"
#include "support/protocol_routes.h"
#include "support/session_routes.h"
#include "support/stand_in_backend.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serves the console's backend endpoints with demo data."));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Loopback port (0: any free one)."),
                                QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption mqttHost(QStringLiteral("mqtt-host"), QStringLiteral("Broker host in the configuration."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption mqttPort(QStringLiteral("mqtt-port"), QStringLiteral("Broker port in the configuration."),
                                    QStringLiteral("port"), QStringLiteral("1883"));
  const QCommandLineOption mqttUser(QStringLiteral("mqtt-user"), QStringLiteral("Broker user in the configuration."),
                                    QStringLiteral("name"));
  // Read from the environment so that it never shows in a process listing.
  const QString mqttPasswordVariable = QStringLiteral("OVRA_STACK_MQTT_PASSWORD");
  parser.addOptions({port, mqttHost, mqttPort, mqttUser});
  parser.process(app);

  DemoData doctor = DemoData::standard();
  doctor.config["mqttHost"] = parser.value(mqttHost).toStdString();
  doctor.config["mqttPort"] = parser.value(mqttPort).toInt();
  doctor.config["mqttUsername"] = parser.value(mqttUser).toStdString();
  doctor.config["mqttPassword"] = qEnvironmentVariable(qPrintable(mqttPasswordVariable)).toStdString();
  PatientDemoData patients = PatientDemoData::standard();
  ProtocolDemoData protocols = ProtocolDemoData::standard();
  SessionDemoData sessions = SessionDemoData::standard();

  StandInBackend backend;
  backend.setRecording(false);
  installDoctorRoutes(backend, doctor);
  installPatientRoutes(backend, patients);
  installProtocolRoutes(backend, protocols);
  installSessionRoutes(backend, sessions);
  installInfoPageRoutes(backend);
  if (!backend.start(static_cast<quint16>(parser.value(port).toUInt()))) {
    QTextStream(stderr) << "could not listen on port " << parser.value(port) << Qt::endl;
    return 1;
  }
  QTextStream(stdout) << backend.baseUrl() << Qt::endl;
  return app.exec();
}

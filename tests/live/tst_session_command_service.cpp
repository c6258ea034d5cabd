/*
 * Checks the exact JSON text of a session command and how the service behaves when it can't send.
 * Commands are built from fixed ids and a fixed time, so the output can be compared as a whole
 * string, key order included. The service tests expect false from all sends and use the captured
 * "mqtt" log to tell how far a command got: nothing logged, refused before publishing, or dropped
 * by the client.
 */
#include <QTest>
#include <QCoro/QCoroTask>

#include "live/models/session_command.h"
#include "live/mqtt_client_service.h"
#include "live/session_command_service.h"
#include "support/log_capture.h"

namespace {
// `micros` counts from the Unix epoch. An empty `errorCode` stands for a command that has none.
SessionCommand command(const char* action, std::optional<QString> errorCode, qint64 micros) {
  SessionCommand c;
  c.commandID = QStringLiteral("0b7e3f2a-9c41-4d2e-8f6a-1c2d3e4f5a6b");
  c.action = QString::fromLatin1(action);
  c.doctorId = QStringLiteral("d1");
  c.sessionInstanceId = QStringLiteral("si-7");
  c.errorCode = std::move(errorCode);
  c.issuedAt = WireTime::fromMicros(micros, true);
  return c;
}

// 2025-03-04T09:30:00.123Z
constexpr qint64 kIssuedMicros = 1741080600123000;
}  // namespace

// Sending through a connected broker is covered with the patient simulator;
// here the client stays disconnected.
class TestSessionCommandService : public QObject {
  Q_OBJECT
 private slots:
  void resumeCarriesFiveDataKeysInOrder() {
    // Comparing the dumped text pins the key order, which comparing parsed objects would not. With
    // keys sorted by name, "commandID" would come before "protocol".
    QCOMPARE(command("resume", QStringLiteral("tdcsNotWorking"), kIssuedMicros).toJson().dump(),
             std::string(R"({"protocol":"sessionCommand","commandID":"0b7e3f2a-9c41-4d2e-8f6a-1c2d3e4f5a6b",)"
                         R"("data":{"action":"resume","doctorId":"d1","sessionInstanceId":"si-7",)"
                         R"("errorCode":"tdcsNotWorking","issuedAt":"2025-03-04T09:30:00.123Z"}})"));
  }

  void terminateHasNoErrorCode() {
    // The key is left out altogether; a null `errorCode` would fail the comparison.
    QCOMPARE(command("terminate", std::nullopt, kIssuedMicros).toJson().dump(),
             std::string(R"({"protocol":"sessionCommand","commandID":"0b7e3f2a-9c41-4d2e-8f6a-1c2d3e4f5a6b",)"
                         R"("data":{"action":"terminate","doctorId":"d1","sessionInstanceId":"si-7",)"
                         R"("issuedAt":"2025-03-04T09:30:00.123Z"}})"));
  }

  void issuedAtAddsMicrosecondsOnlyWhenThere_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("text");
    // A whole second still gets three decimals, ".000".
    QTest::newRow("whole second") << qint64(1741080600000000) << "2025-03-04T09:30:00.000Z";
    QTest::newRow("milliseconds") << kIssuedMicros << "2025-03-04T09:30:00.123Z";
    // 123456 microseconds don't divide evenly by 1000, so six digits are written; 123000 do, and
    // give ".123".
    QTest::newRow("microseconds") << qint64(1741080600123456) << "2025-03-04T09:30:00.123456Z";
    // The smallest case: one microsecond needs its leading zeros, ".000001", or it would read as a
    // tenth of a second.
    QTest::newRow("one microsecond") << qint64(1741080600000001) << "2025-03-04T09:30:00.000001Z";
  }
  void issuedAtAddsMicrosecondsOnlyWhenThere() {
    QFETCH(qint64, micros);
    QFETCH(QString, text);
    const ordered_json written = command("terminate", std::nullopt, micros).toJson();
    QCOMPARE(QString::fromStdString(written["data"]["issuedAt"].get<std::string>()), text);
  }

  void withoutDoctorNothingIsSentOrLogged() {
    // Declared before the service that uses it, so it is destroyed after it.
    MqttClientService mqtt;
    SessionCommandService service(mqtt, [] { return QString(); });
    LogCapture log("mqtt");
    // The send is a coroutine; `waitFor` runs the event loop until it finishes and returns its
    // result. The error code comes first here, whereas `sendTerminate` starts with the patient.
    QVERIFY(!QCoro::waitFor(service.sendResume(QStringLiteral("timeout"), QStringLiteral("p1"), QStringLiteral("si"))));
    QVERIFY(!QCoro::waitFor(service.sendTerminate(QStringLiteral("p1"), QStringLiteral("si"))));
    QCOMPARE(log.lines(), QStringList());
  }

  // Either id becomes one level of "doctor/…/patient/…/command". The rows would leave a level
  // empty, add one, bring in a wildcard or contain the null character.
  void idsThatWouldChangeTheTopicAreRefused_data() {
    QTest::addColumn<QString>("doctor");
    QTest::addColumn<QString>("patient");
    QTest::newRow("patient empty") << "d1" << "";
    QTest::newRow("patient slash") << "d1" << "p/1";
    QTest::newRow("patient plus") << "d1" << "+";
    QTest::newRow("patient hash") << "d1" << "#";
    QTest::newRow("patient nul") << "d1" << QString(QStringLiteral("p") + QChar(0));
    QTest::newRow("doctor slash") << "d/1" << "p1";
    QTest::newRow("doctor plus") << "d+" << "p1";
  }
  void idsThatWouldChangeTheTopicAreRefused() {
    QFETCH(QString, doctor);
    QFETCH(QString, patient);
    MqttClientService mqtt;
    SessionCommandService service(mqtt, [doctor] { return doctor; });
    // A disconnected client that is handed a topic logs a line starting with "publish ", as the
    // next test shows. Finding no such line proves the refusal came earlier; the service may log a
    // line of its own.
    LogCapture log("mqtt");
    QVERIFY(!QCoro::waitFor(service.sendTerminate(patient, QStringLiteral("si"))));
    QVERIFY(!QCoro::waitFor(service.sendResume(QStringLiteral("timeout"), patient, QStringLiteral("si"))));
    // Refused before the client saw a topic.
    for (const QString& line : log.lines()) QVERIFY2(!line.startsWith(QStringLiteral("publish ")), qPrintable(line));
  }

  void notConnectedReturnsFalseOnThePatientsCommandTopic() {
    MqttClientService mqtt;
    SessionCommandService service(mqtt, [] { return QStringLiteral("d1"); });
    LogCapture log("mqtt");
    QVERIFY(!QCoro::waitFor(service.sendResume(QStringLiteral("tdcsNotWorking"), QStringLiteral("p1"), QStringLiteral("si"))));
    QVERIFY(!QCoro::waitFor(service.sendTerminate(QStringLiteral("p1"), QStringLiteral("si"))));
    // Two identical lines, one per send: resume and terminate go to the same command topic, and
    // the client drops both instead of keeping them for later.
    QCOMPARE(log.lines(), QStringList(2, QStringLiteral("publish dropped (not connected): doctor/d1/patient/p1/command")));
  }
};

QTEST_GUILESS_MAIN(TestSessionCommandService)
#include "tst_session_command_service.moc"

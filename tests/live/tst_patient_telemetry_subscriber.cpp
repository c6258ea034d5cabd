/*
 * Passes successive sets of patient ids to a subscriber and compares its own patient-to-filter
 * list with the topics the client keeps. A sync works as a difference: patients who left are
 * unsubscribed, new ones are added, and filters already held stay untouched. Ids that would alter
 * the structure of a topic are refused with a log line. The doctor id is asked for through a
 * callback and becomes part of a filter when that filter is made.
 */
#include <QTest>

#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "support/log_capture.h"

namespace {
// For "d1" and "B" this gives "doctor/d1/patient/B/+". In MQTT the "+" matches exactly one level,
// so a single filter covers the patient's streams.
QString filter(const char* doctor, const char* patient) {
  return QStringLiteral("doctor/%1/patient/%2/+").arg(QLatin1String(doctor), QLatin1String(patient));
}
using Held = QList<QPair<QString, QString>>;
}  // namespace

// The client is never connected here: subscribing then only changes its kept
// topic set, which is what these tests read.
class TestPatientTelemetrySubscriber : public QObject {
  Q_OBJECT

  MqttClientService* mqtt = nullptr;
  PatientTelemetrySubscriber* subscriber = nullptr;
  QString doctorId;

 private slots:
  void init() {
    doctorId = QStringLiteral("d1");
    mqtt = new MqttClientService(this);
    subscriber = new PatientTelemetrySubscriber(*mqtt, [this] { return doctorId; }, this);
  }
  void cleanup() {
    // The subscriber works on the client it was given by reference, so it is destroyed first.
    delete subscriber;
    delete mqtt;
  }

  void syncTouchesOnlyWhatChanged() {
    subscriber->syncWith({"B", "C"});
    QCOMPARE(mqtt->topics(), (QStringList{filter("d1", "B"), filter("d1", "C")}));

    // From {B, C} to {A, B}: C is dropped and A is appended. The resulting order is B, A and not
    // the order passed in.
    subscriber->syncWith({"A", "B"});
    // B kept its place: it was neither dropped nor subscribed again.
    QCOMPARE(mqtt->topics(), (QStringList{filter("d1", "B"), filter("d1", "A")}));
    QCOMPARE(subscriber->topicsByPatient(), (Held{{"B", filter("d1", "B")}, {"A", filter("d1", "A")}}));
  }

  void repeatedIdsSubscribeOnce() {
    subscriber->syncWith({"A", "A", "B"});
    QCOMPARE(mqtt->topics(), (QStringList{filter("d1", "A"), filter("d1", "B")}));
  }

  void emptySetDropsEverythingEvenWithoutDoctor() {
    subscriber->syncWith({"A", "B"});
    doctorId.clear();
    LogCapture log("mqtt");
    // Dropping needs only the filters already held, so a missing doctor id neither prevents it nor
    // causes a log line.
    subscriber->syncWith({});
    QCOMPARE(mqtt->topics(), QStringList());
    QCOMPARE(subscriber->topicsByPatient(), Held());
    QCOMPARE(log.lines(), QStringList());
  }

  void patientsWithoutDoctorSkipTheSync() {
    subscriber->syncWith({"B"});
    doctorId.clear();
    LogCapture log("mqtt");
    // Adding A needs the doctor id, so the whole sync is skipped. B stays subscribed although it's
    // no longer in the set.
    subscriber->syncWith({"A"});
    QCOMPARE(log.lines(), QStringList{QStringLiteral("mqtt.subscriber: skipped sync — own doctorId unavailable")});
    QCOMPARE(mqtt->topics(), QStringList{filter("d1", "B")});
    QCOMPARE(subscriber->topicsByPatient(), (Held{{"B", filter("d1", "B")}}));
  }

  void idsThatWouldChangeTheTopicAreSkipped_data() {
    QTest::addColumn<QString>("id");
    // The ids here would leave a level empty, add a level, act as a wildcard or put in the null
    // character, which MQTT forbids in topics.
    QTest::newRow("empty") << QString();
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("plus") << QStringLiteral("+");
    QTest::newRow("hash") << QStringLiteral("a#");
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
  }
  void idsThatWouldChangeTheTopicAreSkipped() {
    QFETCH(QString, id);
    LogCapture log("mqtt");
    // The bad id stands between two good ones, which shows that it is skipped alone and the sync
    // carries on with B.
    subscriber->syncWith({"A", id, "B"});
    QCOMPARE(mqtt->topics(), (QStringList{filter("d1", "A"), filter("d1", "B")}));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QStringLiteral("mqtt.subscriber: ")));
  }

  void doctorIdThatWouldChangeTheTopicSkipsTheSync() {
    // The doctor id is part of all filters, so a bad one stops the sync as a whole, with one line
    // rather than one per patient.
    doctorId = QStringLiteral("d/1");
    LogCapture log("mqtt");
    subscriber->syncWith({"A"});
    QCOMPARE(mqtt->topics(), QStringList());
    QCOMPARE(log.lines().size(), 1);
  }

  void heldFiltersKeepTheirDoctor() {
    subscriber->syncWith({"A"});
    doctorId = QStringLiteral("d2");
    subscriber->syncWith({"A", "B"});
    // A was subscribed under "d1" and is still wanted, so it isn't rebuilt; only the new B uses
    // "d2".
    QCOMPARE(mqtt->topics(), (QStringList{filter("d1", "A"), filter("d2", "B")}));
  }

  void clearUnsubscribesEveryFilter() {
    // Subscribed directly on the client, so `clear` must leave it alone: the subscriber removes
    // only filters it holds itself.
    mqtt->subscribe(QStringLiteral("someone/else"));
    subscriber->syncWith({"A", "B"});
    subscriber->clear();
    QCOMPARE(mqtt->topics(), QStringList{QStringLiteral("someone/else")});
    QCOMPARE(subscriber->topicsByPatient(), Held());
    // A later sync starts from nothing.
    subscriber->syncWith({"B"});
    // B has to be subscribed anew. Had `clear` left it in the held list, the sync would have taken
    // it as already present.
    QCOMPARE(subscriber->topicsByPatient(), (Held{{"B", filter("d1", "B")}}));
  }
};

QTEST_GUILESS_MAIN(TestPatientTelemetrySubscriber)
#include "tst_patient_telemetry_subscriber.moc"

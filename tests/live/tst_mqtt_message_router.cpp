/*
 * Feeds topic and payload pairs into a router that writes to a real telemetry store, then reads
 * back the store and the captured "mqtt" log. Session payloads start from one complete message
 * with a few keys overridden, so a case states just what differs from a valid one. A large table
 * covers messages that must leave the store empty, together with the log line or the silence
 * expected; the remaining tests check where accepted messages land. The router asks for the doctor
 * id through a callback, so a test can change it between two messages.
 */
#include <QSignalSpy>
#include <QTest>

#include "core/utils/json_reader.h"
#include "live/mqtt_message_router.h"
#include "live/patient_telemetry_store.h"
#include "support/log_capture.h"

namespace {

// The adjacent literals join into one JSON object. It deliberately holds neither `isForegrounded`
// nor `activeSurface`, so a plain session message shows what the router makes of their absence.
// The 125 in `time_elapsed` is read back by later tests.
const char* const kSessionData =
    R"({"connection_status":"connected","mode":"tdcs","time_elapsed":125,"progress":42.5,)"
    R"("patientStartedSession":true,"session_paused_at":"","session_instanceId":"si-7",)"
    R"("current_device_mode":"stimulation","eeg_required":true,"pre-eeg_progress":100,"post-eeg_progress":0,)"
    R"("tdcs_progress":40,"pre-eeg_uploaded":true,"post-eeg_uploaded":false,"tdcs_uploaded":false,"session_duration":20})";

// data: JSON text of the payload; extra: JSON text of keys merged into it.
QString message(const char* protocol, const char* data, const char* extra = "{}") {
  // `parse` throws on broken text, so malformed payloads can't be built here; the table writes
  // those out as raw strings.
  json d = json::parse(data);
  // `update` overwrites keys that exist and adds the others. A null in `extra` therefore stays in
  // the message as a null value; it doesn't remove the key.
  d.update(json::parse(extra));
  json m;
  m["protocol"] = protocol;
  m["commandID"] = "c-1";
  m["data"] = d;
  return QString::fromStdString(m.dump());
}

QString sessionMessage(const char* extra = "{}") { return message("patientSession", kSessionData, extra); }

const QString kTopic = QStringLiteral("doctor/d1/patient/p1/session");

}  // namespace

class TestMqttMessageRouter : public QObject {
  Q_OBJECT

  PatientTelemetryStore* store = nullptr;
  MqttMessageRouter* router = nullptr;
  // Read by the router's callback at the time of the call, so assigning it takes effect on the
  // next routed message.
  QString doctorId;

  void route(const QString& topic, const QString& text) { router->route(topic, text.toUtf8()); }

 private slots:
  void init() {
    // One test object serves all the tests and their data rows, so the id must be reset here or a
    // value such as "d2" would leak into the next run.
    doctorId = QStringLiteral("d1");
    store = new PatientTelemetryStore(this);
    // The lambda captures `this` and not the id's current value; otherwise later assignments to
    // `doctorId` would go unnoticed.
    router = new MqttMessageRouter(*store, [this] { return doctorId; }, this);
  }
  void cleanup() {
    // The router was given a reference to the store, so it goes first. Deleting a child also takes
    // it off its parent, so the test object won't delete either one again.
    delete router;
    delete store;
  }

  void dropsWithTheirLogLines_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ownId");
    QTest::addColumn<QString>("line");  // the one "mqtt" line expected; empty: no line; ends in "…": prefix
    // A fully valid message: the rows that use it unchanged can be dropped only because of their
    // topic or the doctor id.
    const QString session = sessionMessage();
    QTest::newRow("own command level, silent") << "doctor/d1/patient/p1/command" << session << "d1" << "";
    QTest::newRow("capital stream, silent") << "doctor/d1/patient/p1/Session" << session << "d1" << "";
    QTest::newRow("extra level, silent") << "doctor/d1/patient/p1/session/x" << session << "d1" << "";
    QTest::newRow("empty patient id, silent") << "doctor/d1/patient//session" << session << "d1" << "";
    QTest::newRow("other prefix, silent") << "clinic/d1/patient/p1/session" << session << "d1" << "";
    QTest::newRow("other doctor") << "doctor/d2/patient/p1/session" << session << "d1"
                                  << "mqtt.router: dropped message on doctor/d2/patient/p1/session (not own doctor)";
    // "d10" begins with "d1", so comparing ids by prefix would wrongly accept this message.
    QTest::newRow("doctor id only starts alike")
        << "doctor/d10/patient/p1/session" << session << "d1"
        << "mqtt.router: dropped message on doctor/d10/patient/p1/session (not own doctor)";
    // With an empty own id no doctor matches, so messages are dropped until the id is known.
    QTest::newRow("own doctor not known yet")
        << kTopic << session << "" << "mqtt.router: dropped message on doctor/d1/patient/p1/session (not own doctor)";
    // The payload is valid for the presence stream, but the topic says session: a protocol is
    // accepted only on the stream it belongs to.
    QTest::newRow("protocol of another stream")
        << kTopic << message("userOnline", R"({"userOnline":true})") << "d1"
        << "mqtt.router: stream=session protocol=userOnline dropped";
    QTest::newRow("unknown event protocol")
        << "doctor/d1/patient/p1/event" << message("sessionStarted", "{}") << "d1"
        << "mqtt.router: stream=event protocol=sessionStarted dropped";
    // This row and the next three are well-formed JSON that isn't an object. They are dropped
    // without a line, unlike broken JSON below.
    QTest::newRow("array, silent") << kTopic << "[]" << "d1" << "";
    QTest::newRow("number, silent") << kTopic << "42" << "d1" << "";
    QTest::newRow("string, silent") << kTopic << "\"text\"" << "d1" << "";
    QTest::newRow("null, silent") << kTopic << "null" << "d1" << "";
    // The text after the last colon is left open, as the "…" makes the test compare only what
    // comes before it.
    QTest::newRow("broken JSON") << kTopic << "{" << "d1"
                                 << "mqtt.router: dropped malformed payload on doctor/d1/patient/p1/session: …";
    // Builds 100,000 opening and as many closing brackets. The JSON is well formed, so only its
    // depth can be the reason for the drop, and it has a log line of its own.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    QTest::newRow("nested 100,000 deep")
        << kTopic << R"({"protocol":"patientSession","commandID":"c","data":{"x":)" + deep + "}}" << "d1"
        << "mqtt.router: dropped payload nested too deeply on doctor/d1/patient/p1/session";
    QTest::newRow("data not an object")
        << kTopic << R"({"protocol":"patientSession","commandID":"c","data":[]})" << "d1"
        << "mqtt.router: dropped malformed payload on doctor/d1/patient/p1/session: "
           "MqttEnvelope: missing or non-object `data`";
    // Both keys are absent but the line names `protocol`, which fixes which of the two is reported
    // first.
    QTest::newRow("no protocol nor commandID")
        << kTopic << R"({"data":{}})" << "d1"
        << "mqtt.router: dropped malformed payload on doctor/d1/patient/p1/session: "
           "MqttEnvelope: missing or non-string `protocol`";
    // From here on the envelope is valid and the contents of `data` fail, hence "payload decode
    // failed" in place of "malformed payload".
    QTest::newRow("required key missing")
        << kTopic << message("patientSession", R"({"mode":"tdcs"})") << "d1"
        << "mqtt.router: payload decode failed on doctor/d1/patient/p1/session: …";
    // The base message has an empty string here and is accepted; null is not treated as the same
    // thing.
    QTest::newRow("paused-at null") << kTopic << sessionMessage(R"({"session_paused_at":null})") << "d1"
                                    << "mqtt.router: payload decode failed on doctor/d1/patient/p1/session: …";
    // Text is an error, whereas null for this key is accepted and counts as absent, as
    // sessionCarriesSurfaceAndForeground shows.
    QTest::newRow("foreground flag as text")
        << kTopic << sessionMessage(R"({"isForegrounded":"yes"})") << "d1"
        << "mqtt.router: payload decode failed on doctor/d1/patient/p1/session: …";
    QTest::newRow("surface a number") << kTopic << sessionMessage(R"({"activeSurface":3})") << "d1"
                                      << "mqtt.router: payload decode failed on doctor/d1/patient/p1/session: …";
    QTest::newRow("presence without flag")
        << "doctor/d1/patient/p1/presence" << message("userOnline", R"({"reason":"x"})") << "d1"
        << "mqtt.router: payload decode failed on doctor/d1/patient/p1/presence: …";
    // The accepted form is an object per electrode, such as {"F7":{"kohm":3}}; a bare number fails
    // the whole message.
    QTest::newRow("eeg electrode not an object")
        << "doctor/d1/patient/p1/eeg" << message("eegImpedance", R"({"impedance":{"F7":1}})") << "d1"
        << "mqtt.router: payload decode failed on doctor/d1/patient/p1/eeg: …";
    QTest::newRow("error event without title")
        << "doctor/d1/patient/p1/event" << message("error", R"({"error":"timeout","message":"m"})") << "d1"
        << "mqtt.router: payload decode failed on doctor/d1/patient/p1/event: …";
  }
  // Runs once per row: sets the own id, routes the message, then compares the log and checks that
  // the store was neither changed nor given an entry.
  void dropsWithTheirLogLines() {
    QFETCH(QString, topic);
    QFETCH(QString, text);
    QFETCH(QString, ownId);
    QFETCH(QString, line);
    doctorId = ownId;
    LogCapture log("mqtt");
    QSignalSpy changes(store, &PatientTelemetryStore::statesChanged);

    route(topic, text);

    if (line.isEmpty()) {
      QCOMPARE(log.lines(), QStringList());
    } else {
      QCOMPARE(log.lines().size(), 1);
      if (line.endsWith(u'…')) {
        // `chopped(1)` removes the "…", which is a single character, and leaves the fixed prefix.
        QVERIFY2(log.lines().first().startsWith(line.chopped(1)), qPrintable(log.lines().first()));
        // `line` is one character longer than the prefix, so the logged text must go on for at
        // least two characters. A line that ends without a reason fails.
        QVERIFY(log.lines().first().size() > line.size());
      } else {
        QCOMPARE(log.lines().first(), line);
      }
    }
    QCOMPARE(changes.count(), 0);
    // Stricter than the signal count: `stateOf` adds an entry without emitting, so a router that
    // looked up the patient too early would be caught only here.
    QVERIFY(store->all().isEmpty());
  }

  void eachStreamReachesItsField_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    // The flag is false on purpose: what counts is that the presence field is set, not the value
    // inside it.
    QTest::newRow("presence") << "presence" << message("userOnline", R"({"userOnline":false,"reason":"r"})")
                              << "presence";
    QTest::newRow("headband") << "headband" << message("headbandStatus", R"({"status":"connected"})") << "headband";
    QTest::newRow("session") << "session" << sessionMessage() << "session";
    QTest::newRow("eeg") << "eeg" << message("eegImpedance", R"({"impedance":{"F7":{"kohm":3}}})") << "eeg";
    QTest::newRow("completed") << "event" << message("sessionCompleted", R"({"session_instanceId":"si","incomplete":true})")
                               << "completed";
    QTest::newRow("error") << "event" << message("error", R"({"error":"timeout","title":"t","message":"m"})")
                           << "error";
    QTest::newRow("cleared") << "event" << message("errorCleared", R"({"error":"timeout"})") << "cleared";
  }
  // Routes one good message per row and collects the names of all fields that are set. Comparing
  // with a one-element list proves both that the right field was filled and that no other was
  // touched.
  void eachStreamReachesItsField() {
    QFETCH(QString, stream);
    QFETCH(QString, text);
    QFETCH(QString, field);
    LogCapture log("mqtt");
    route(QStringLiteral("doctor/d1/patient/p1/") + stream, text);

    QCOMPARE(log.lines(), QStringList());
    // Must come before `stateOf`, which would itself create the "p1" entry and make this check
    // pass for nothing.
    QCOMPARE(store->patientIds(), QStringList{QStringLiteral("p1")});
    const PatientLiveState& s = store->stateOf(QStringLiteral("p1"));
    QStringList set;
    if (s.presence) set << "presence";
    if (s.headband) set << "headband";
    if (s.session) set << "session";
    if (s.eeg) set << "eeg";
    if (s.lastEvent) {
      // Only two alternatives are tested by type; whatever else the event holds is reported as
      // "cleared".
      set << (std::holds_alternative<SessionCompletedPayload>(*s.lastEvent) ? "completed"
              : std::holds_alternative<ErrorPayload>(*s.lastEvent)           ? "error"
                                                                              : "cleared");
    }
    QCOMPARE(set, QStringList{field});
  }

  void sessionCarriesSurfaceAndForeground() {
    route(kTopic, sessionMessage());
    // A reference to the live state, so the checks after later messages see the new values without
    // another lookup.
    const PatientLiveState& s = store->stateOf(QStringLiteral("p1"));
    QVERIFY(s.isForegrounded);
    QVERIFY(!s.activeSurface);
    QCOMPARE(s.session->timeElapsed, 125);

    route(kTopic, sessionMessage(R"({"isForegrounded":false,"activeSurface":"unityGame"})"));
    QVERIFY(!s.isForegrounded);
    QCOMPARE(s.activeSurface, std::optional<QString>(QStringLiteral("unityGame")));

    // Absent means foregrounded again, not "unchanged".
    route(kTopic, sessionMessage(R"({"isForegrounded":null})"));
    QVERIFY(s.isForegrounded);
    // The last message has no surface key, so the earlier "unityGame" is cleared rather than kept.
    QVERIFY(!s.activeSurface);
  }

  void failedDecodeLeavesTheStoreAsItWas() {
    // Starts from values that differ from the defaults, so a reset would be noticed as well as an
    // overwrite.
    route(kTopic, sessionMessage(R"({"time_elapsed":10,"isForegrounded":false,"activeSurface":"x"})"));
    const PatientLiveState& s = store->stateOf(QStringLiteral("p1"));
    // A copy is needed: `s` refers to the live state, and comparing it with itself would prove
    // nothing.
    const SessionTelemetryPayload before = *s.session;
    QSignalSpy changes(store, &PatientTelemetryStore::statesChanged);

    // The elapsed times 11 and 12 are valid, while another key in the same message fails. If
    // fields were stored before decoding had finished, the 10 from the first message would be
    // lost.
    route(kTopic, sessionMessage(R"({"time_elapsed":11,"isForegrounded":"no"})"));
    route(kTopic, sessionMessage(R"({"time_elapsed":12,"session_paused_at":null})"));

    QCOMPARE(changes.count(), 0);
    QVERIFY(*s.session == before);
    QVERIFY(!s.isForegrounded);
    QCOMPARE(s.activeSurface, std::optional<QString>(QStringLiteral("x")));
  }

  void messagesLandUnderTheirOwnPatient() {
    route(QStringLiteral("doctor/d1/patient/p2/presence"), message("userOnline", R"({"userOnline":true})"));
    route(kTopic, sessionMessage());
    // The order is that of first contact, so "p2" precedes "p1".
    QCOMPARE(store->patientIds(), (QStringList{"p2", "p1"}));
    QVERIFY(store->find(QStringLiteral("p2"))->presence && !store->find(QStringLiteral("p2"))->session);
    QVERIFY(!store->find(QStringLiteral("p1"))->presence && store->find(QStringLiteral("p1"))->session);
  }

  void ownDoctorIsAskedForEveryMessage() {
    LogCapture log("mqtt");
    route(kTopic, sessionMessage());
    doctorId = QStringLiteral("d2");
    route(kTopic, sessionMessage(R"({"time_elapsed":500})"));
    // The second message carried 500 but came after the id had changed to "d2", so the 125 from
    // the first one stays.
    QCOMPARE(store->stateOf(QStringLiteral("p1")).session->timeElapsed, 125);
    QCOMPARE(log.lines(),
             QStringList{QStringLiteral("mqtt.router: dropped message on doctor/d1/patient/p1/session (not own doctor)")});
  }
};

QTEST_GUILESS_MAIN(TestMqttMessageRouter)
#include "tst_mqtt_message_router.moc"

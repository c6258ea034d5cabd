// The demo clinic of the local stack: every id a record points to resolves,
// every address is served, everything lands on the day it is meant for
// (whatever the day and zone the stack starts in), each doctor sees only
// their own clinic, and changes show in later reads.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <ctime>

#include "data/models/past_session_model.h"
#include "support/demo_clinic.h"
#include "support/demo_clinic_follower.h"
#include "support/demo_files.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;

namespace {

// Gives an empty string for a missing key, a null or a value that is not text, so the tests can
// treat "no such link" and "empty link" alike.
QString text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Converts to the zone before taking the date, because the UTC date can differ: 18:40 UTC is
// already 00:10 of the next day in Kolkata.
QDate localDay(const json& object, const char* key, const QTimeZone& zone) {
  return QDateTime::fromString(text(object, key), Qt::ISODateWithMs).toTimeZone(zone).date();
}

// A request as the listener would hand it on, for an address or a path.
Request requestFor(const QByteArray& method, const QString& address, const QString& token = QString(),
                   const json& body = json()) {
  // QUrl accepts a full address as well as a bare path, so one helper serves both. The path is
  // kept encoded and decoded, while the query stays encoded until QUrlQuery splits it, so an
  // escaped separator inside a value does not cut it in two.
  const QUrl url(address);
  Request r;
  r.method = method;
  r.rawPath = url.path(QUrl::FullyEncoded);
  r.path = url.path(QUrl::FullyDecoded);
  r.query = QUrlQuery(url.query(QUrl::FullyEncoded));
  // Without a token the header is left out entirely, which is how the tests ask for something
  // without being signed in.
  if (!token.isEmpty()) r.headers.append({"authorization", ("Doctor " + token).toUtf8()});
  if (!body.is_null()) r.body = QByteArray::fromStdString(body.dump());
  return r;
}

// Unwraps the answer's envelope. An object without a data member gives a null value, and looping
// over null runs zero times, so callers that loop also need a check on what they found.
json dataOf(const StandInBackend::Answer& answer) {
  return json::parse(answer.body.value_or(QByteArray()).toStdString(), nullptr, false).value("data", json());
}

// The clinic served as the local stack serves it, on a backend of its own.
struct ServedClinic {
  StandInBackend front;
  DemoClinic clinic;

  // The backend has to listen before the clinic is built, because the addresses in the records
  // begin with its base URL. The long recording is off by default, and the one test that needs it
  // asks for it.
  explicit ServedClinic(const QDateTime& now = QDateTime::currentDateTimeUtc(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone(), bool withLongRecording = false) {
    // A constructor cannot fail a test through the QVERIFY macros, so a backend that cannot listen
    // stops the whole program.
    if (!front.start()) qFatal("the stand-in could not listen");
    clinic = DemoClinic::build(now, zone, front.baseUrl(), withLongRecording);
    installDemoClinic(front, clinic);
  }
  // A request signed in as the clinic's first doctor.
  StandInBackend::Answer call(const QByteArray& method, const QString& path, const json& body = json()) {
    // Hands the request straight to the backend, without a socket; realDownloadOverLoopback covers
    // the way over the network.
    Request r = requestFor(method, path, clinic.primary().doctor.token, body);
    return front.respond(r);
  }
};

// Sets the process's zone for the test's length, so local-time code sees the zone of the case.
class ZoneScope {
 public:
  // Remembers both the old value and whether there was one, since an unset TZ and an empty one are
  // different states to restore. The C library rereads the variable only on tzset, so each change
  // is followed by it.
  explicit ZoneScope(const QByteArray& zone) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // Runs also when a failed check returns early from the test, so one case cannot leave its zone
  // behind for the next.
  ~ZoneScope() {
    if (_had) {
      qputenv("TZ", _old);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  // The value to put back, used only when _had is true.
  QByteArray _old;
  bool _had;
};

}  // namespace

// Each slot builds a clinic of its own, so changes made by one test are not seen by another. Slots
// ending in _data supply the rows for the slot of the same name; the two date-sensitive tests
// share their rows through addStartDays.
class TestDemoClinic : public QObject {
  Q_OBJECT

 private:
  // Each day a clinic can start on: the usual, the year's last evening, a leap day,
  // and both kinds of daylight-saving change.
  static void addStartDays() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    // Takes the wall-clock time of the place and returns the UTC instant, which is the form in
    // which the clinic gets its "now".
    const auto local = [](const char* zone, QDate day, QTime time) {
      return QDateTime(day, time, QTimeZone(zone)).toUTC();
    };
    QTest::newRow("an ordinary morning") << QByteArray("Europe/Berlin")
                                         << local("Europe/Berlin", QDate(2026, 12, 14), QTime(9, 40));
    // Ten minutes before midnight, so tomorrow's sessions already fall in the next year. In UTC it
    // is 18:20 of the same day.
    QTest::newRow("31 December, late") << QByteArray("Asia/Kolkata")
                                       << local("Asia/Kolkata", QDate(2026, 12, 31), QTime(23, 50));
    // Ten minutes after midnight on the leap day, 03:10 in UTC. Anything placed a few minutes back
    // would land on the day before.
    QTest::newRow("29 February") << QByteArray("America/Sao_Paulo")
                                 << local("America/Sao_Paulo", QDate(2028, 2, 29), QTime(0, 10));
    // At noon the change has already happened, so the day had 23 hours and a planned time found by
    // adding hours to midnight would be one hour off.
    QTest::newRow("clocks go forward") << QByteArray("Europe/Berlin")
                                       << local("Europe/Berlin", QDate(2027, 3, 28), QTime(12, 0));
    // The clock shows 1:30 twice in this night, so the local time alone does not name one instant.
    QTest::newRow("clocks go back") << QByteArray("America/New_York")
                                    << local("America/New_York", QDate(2026, 11, 1), QTime(1, 30));
  }

 private slots:
  void everyIdResolves_data() { addStartDays(); }
  void everyIdResolves() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    const ZoneScope scope(zone);
    // Built after the zone is set, so code that asks for the local time while the clinic is made
    // sees the zone of this row.
    ServedClinic served(now, QTimeZone(zone));
    DemoClinic& clinic = served.clinic;
    QCOMPARE(clinic.doctors.size(), std::size_t(2));

    // Declared outside the loop over doctors: a public patient id has to be unique in the whole
    // clinic, not just for one doctor.
    QSet<QString> publicIds;
    for (const auto& doctor : clinic.doctors) {
      const auto& d = *doctor;
      QVERIFY(d.patients.patients.size() >= 3);
      for (const json& row : d.patients.patients) {
        const QString rid = text(row, "id");
        QVERIFY2(!publicIds.contains(text(row, "patientId")), qPrintable(rid));
        publicIds.insert(text(row, "patientId"));
        QVERIFY2(d.patients.records.contains(rid), qPrintable(rid));
        const json& record = d.patients.records[rid];
        // The record names the current protocol exactly when there is one.
        const QString protocolId = text(record["meta"], "protocol_id");
        QCOMPARE(d.protocols.current.contains(rid), !protocolId.isEmpty());
        if (!protocolId.isEmpty()) QCOMPARE(text(d.protocols.current[rid], "_id"), protocolId);
        QVERIFY(d.sessions.reports.contains(rid.toStdString()));
      }
      // Follows the links of one session instance. A failed check inside a lambda returns from the
      // lambda only: the failure is recorded, and the outer loops go on to the next instance.
      const auto checkInstance = [&](const QString& si, const QString& rid, const QString& protocolId) {
        QVERIFY2(d.patients.sessionInstances.contains(si), qPrintable(si));
        // The instance is looked up in two stores, the patients' and the sessions', and both have
        // to know the id.
        QVERIFY2(d.sessions.sessionInstances.contains(si.toStdString()), qPrintable(si));
        const json& instance = d.patients.sessionInstances[si];
        QCOMPARE(text(instance, "patientId"), rid);
        QCOMPARE(text(instance, "protocolId"), protocolId);
        QVERIFY(d.sessions.timelines.contains(si.toStdString()));
        const bool done = text(instance, "status") != QLatin1String("INPROGRESS");
        // Feedback exists exactly when the session is over: a running session that has some fails
        // here, as does a finished one without any.
        QCOMPARE(d.sessions.feedback.contains(si.toStdString()), done);
        for (const char* key : {"preEEGUrl", "postEEGUrl", "tdcsUrl", "preEEGFilterUrl", "postEEGFilterUrl"}) {
          // An empty link means there is no such file; a link that is given has to name a stored
          // one.
          const QString file = text(instance, key);
          QVERIFY2(file.isEmpty() || d.sessions.storedFiles.contains(file), qPrintable(si + QLatin1Char(' ') + key));
        }
        for (const json& task : instance["tasks"]) {
          for (const char* key : {"csvUrl", "rawCsvUrl"}) {
            const QString file = text(task, key);
            QVERIFY2(file.isEmpty() || d.sessions.storedFiles.contains(file), qPrintable(file));
          }
        }
        const QString reportId = text(instance, "session_report_id");
        if (!reportId.isEmpty()) {
          // A report id has to lead to both an address and a document, and the document has to
          // carry the same id.
          QVERIFY(d.sessions.reportUrls.contains(reportId.toStdString()));
          QCOMPARE(text(d.sessions.reportDocuments[si.toStdString()], "_id"), reportId);
        }
      };
      for (auto it = d.protocols.current.cbegin(); it != d.protocols.current.cend(); ++it) {
        for (const json& session : (*it)["sessions"]) {
          const QString si = text(session, "sessionInstanceId");
          // A planned session that has not been started has no instance yet, so there is nothing
          // to follow.
          if (si.isEmpty()) continue;
          checkInstance(si, it.key(), text(*it, "_id"));
          // The link is checked from both ends: the instance names the planned session it belongs
          // to, and both name the same report.
          QCOMPARE(text(d.patients.sessionInstances[si], "sessionId"), text(session, "id"));
          QCOMPARE(text(session, "sessionReportId"), text(d.patients.sessionInstances[si], "session_report_id"));
        }
      }
      for (auto it = d.protocols.past.cbegin(); it != d.protocols.past.cend(); ++it) {
        for (const json& protocol : *it) {
          for (const json& planned : protocol["session_plan"]) {
            // A plan entry may have no session behind it; here the instance is nested as an
            // object, where the current protocol holds only its id.
            if (planned["session_instance"].is_object()) {
              checkInstance(text(planned["session_instance"], "_id"), it.key(), text(protocol, "_id"));
            }
          }
        }
      }
      for (const json& run : d.sessions.gameRuns) {
        const QString si = text(run, "sessionInstanceId");
        QVERIFY2(d.patients.sessionInstances.contains(si), qPrintable(si));
        QCOMPARE(text(run, "patientId"), text(d.patients.sessionInstances[si], "patientId"));
        // A run points at one task of its session. The id it must equal sits one level down, in
        // the task's sessionTaskId object.
        bool taskFound = false;
        const json instance = d.patients.sessionInstances.value(si);
        for (const json& task : instance["tasks"]) {
          taskFound = taskFound || text(task["sessionTaskId"], "_id") == text(run, "sessionTaskId");
        }
        QVERIFY2(taskFound, qPrintable(text(run, "runId")));
        for (const char* key : {"csvUrl", "rawCsvUrl"}) {
          QVERIFY(text(run, key).isEmpty() || d.sessions.storedFiles.contains(text(run, key)));
        }
      }
      // The key is the patient's record id and serves as the failure message.
      for (const auto& [patient, reports] : d.sessions.reports.items()) {
        for (const json& report : reports) {
          QVERIFY2(d.sessions.reportUrls.contains(report["reportId"].get<std::string>()), patient.c_str());
        }
      }
    }

    // The simulator's live sessions are the records' sessions in progress.
    QCOMPARE(clinic.live.size(), 3);
    // Collected in list order, so the comparison at the end fixes the order of the three scenarios
    // as well as their names.
    QStringList scenarios;
    for (const DemoLiveSession& live : clinic.live) {
      scenarios << live.scenario;
      const json& instance = clinic.primary().patients.sessionInstances[live.sessionInstanceId];
      QCOMPARE(text(instance, "status"), QStringLiteral("INPROGRESS"));
      QCOMPARE(text(instance, "patientId"), live.patientRecordId);
      QCOMPARE(instance["sessionNumber"].get<int>(), live.sessionNumber);
      QVERIFY(QDateTime::fromString(text(instance, "startedAt"), Qt::ISODateWithMs) <= now);
      // Its tasks have not run yet, and still carry their times as text, as the console's model reads them.
      for (const json& task : instance["tasks"]) {
        QVERIFY(task["startedAt"].is_string() && task["endedAt"].is_string());
      }
    }
    QCOMPARE(scenarios, QStringList({"normal", "device-error", "completion"}));
  }

  // The console reads these answers whole: one task it cannot read loses the patient's past protocols.
  void everyPastProtocolAnswerReads() {
    // A fixed day in UTC keeps this test the same on whatever day it runs.
    ServedClinic served(QDateTime(QDate(2026, 12, 14), QTime(9, 40), Qt::UTC), QTimeZone::utc());
    // Without this flag the test would pass on a clinic that has no past protocols, since the
    // loops would check nothing.
    bool seen = false;
    for (const auto& doctor : served.clinic.doctors) {
      for (auto it = doctor->protocols.past.cbegin(); it != doctor->protocols.past.cend(); ++it) {
        // Wraps the list in the envelope of an answer, because the model reads the complete answer
        // and not the bare list.
        const json answer = {{"data", *it}, {"statusCode", 200}, {"error", false}, {"message", "ok"}};
        try {
          const PastSessionModel model = pastSessionModelFromJson(QByteArray::fromStdString(answer.dump()));
          // The number of protocols read has to equal the number put in, so an entry dropped
          // silently is noticed too.
          QCOMPARE(model.data.size(), static_cast<qsizetype>(it->size()));
          seen = true;
        } catch (const JsonReadError& e) {
          // Turns the reading error into a failure that names the patient whose list could not be
          // read.
          QFAIL(qPrintable(it.key() + QStringLiteral(": ") + QString::fromUtf8(e.what())));
        }
      }
    }
    QVERIFY(seen);
  }

  // The demo's task events once carried fields the timeline does not read:
  // every task row said "Unknown Task" and no score ever grouped. Each kind of
  // row is there, in the form the backend sends, channels in the headband's order.
  void everyTimelineRowKindIsInTheDemo() {
    ServedClinic served(QDateTime(QDate(2026, 12, 14), QTime(9, 40), Qt::UTC), QTimeZone::utc());
    QSet<QString> kinds;
    QString withChannels;
    bool scoresGroup = false;
    bool longUploadFailure = false;
    for (const auto& doctor : served.clinic.doctors) {
      // The ordered type keeps the members as they were inserted; plain json sorts its keys and
      // would lose the channels' order.
      const nlohmann::ordered_json& timelines = doctor->sessions.timelines;
      for (auto it = timelines.begin(); it != timelines.end(); ++it) {
        // Starts empty for each session, so a score counts as grouped only when its task was
        // started earlier in the same timeline.
        QSet<QString> started;
        for (const auto& event : *it) {
          const QString type = QString::fromStdString(event.value("eventType", std::string()));
          const auto& data = event["data"];
          kinds.insert(type);
          if (type == QLatin1String("task.started")) {
            QVERIFY2(data.contains("taskName") && data["taskId"].is_string(), qPrintable(QString::fromStdString(event.dump())));
            started.insert(QString::fromStdString(data["taskId"].get<std::string>()));
          }
          if (type == QLatin1String("task.score")) {
            QVERIFY(data["score"].is_number_integer());
            // Set by a single match anywhere in the clinic; scores without a started task are
            // allowed as long as some do group.
            scoresGroup = scoresGroup || started.contains(QString::fromStdString(data.value("taskId", std::string())));
          }
          if (type == QLatin1String("error.data_upload_failed")) {
            // At least one failure message has to be longer than 120 characters, so the demo also
            // contains a long text.
            longUploadFailure = longUploadFailure || data.value("errorMessage", std::string()).size() > 120;
          }
          // Keeps the first session that has such an event, for the request made further down.
          if (type == QLatin1String("device.signal_quality") && withChannels.isEmpty()) withChannels = QString::fromStdString(it.key());
        }
      }
    }
    for (const char* kind : {"session.started", "session.completed", "device.connected", "device.disconnected",
                             "device.battery_low", "device.signal_quality", "eeg.signal_quality", "task.started",
                             "task.score", "task.completed", "task.skipped", "tdcs.progress", "error.connection_drop",
                             "error.data_upload_failed"}) {
      // Each kind has to occur somewhere in the clinic, not in every session.
      QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
    }
    QVERIFY(scoresGroup);
    QVERIFY(longUploadFailure);

    // As served: the channels keep their order, which is not the sorted one.
    QVERIFY(!withChannels.isEmpty());
    const StandInBackend::Answer answer =
        served.call("GET", QStringLiteral("/api/v3/session-instance/") + withChannels + QStringLiteral("/timeline"));
    const QByteArray body = answer.body.value_or(QByteArray());
    // Searches the raw bytes, because parsing the body into plain json would sort the channels and
    // hide what is tested.
    const qsizetype channels = body.indexOf("\"channels\":{\"F7\"");
    QVERIFY2(channels > 0, body.constData());
    // Sorted names would put F8 before Fp2, since the digit 8 sorts before the letter p. Finding
    // Fp2 first therefore shows that the headband's order survived.
    QVERIFY(body.indexOf("\"Fp2\"", channels) < body.indexOf("\"F8\"", channels));
  }

  void everyAddressIsServed() {
    ServedClinic stack;
    StandInBackend& front = stack.front;
    DemoClinic& clinic = stack.clinic;
    int served = 0;
    for (const auto& doctor : clinic.doctors) {
      const QString token = doctor->doctor.token;
      // Gathers the addresses of resources, reports, finished multi-report jobs and stored files,
      // so that all of them go through the same check below.
      QStringList addresses;
      for (const json& resource : doctor->patients.resources) addresses << text(resource, "url");
      for (const json& address : doctor->sessions.reportUrls) addresses << QString::fromStdString(address.get<std::string>());
      for (const json& job : doctor->sessions.multiJobs) addresses << text(job["result"], "pdfUrl");
      // A stored file is reached through the presign request of a session instance that names it.
      for (const json& instance : doctor->patients.sessionInstances) {
        for (const char* key : {"preEEGUrl", "postEEGUrl", "tdcsUrl"}) {
          const QString file = text(instance, key);
          if (file.isEmpty()) continue;
          // Stored files are named by key only; this request, made with the sign-in, turns the key
          // into an address that can be fetched.
          Request presign = requestFor("POST", QStringLiteral("/api/v3/session-instance/") + text(instance, "_id") +
                                                   QStringLiteral("/presigned-url"),
                                       token, {{"url", file.toStdString()}});
          const StandInBackend::Answer answer = front.respond(presign);
          QCOMPARE(answer.status, 200);
          addresses << text(dataOf(answer), "url");
        }
      }
      for (const QString& address : std::as_const(addresses)) {
        QVERIFY2(address.startsWith(front.baseUrl()), qPrintable(address));
        // Fetched without a token: the address alone has to be enough, as when a browser or a
        // viewer opens it.
        Request get = requestFor("GET", address);
        const StandInBackend::Answer answer = front.respond(get);
        QVERIFY2(answer.status == 200 && answer.body && !answer.body->isEmpty(), qPrintable(address));
        if (address.contains(QLatin1String(".pdf"))) QVERIFY(answer.body->startsWith("%PDF-"));
        ++served;
      }
    }
    // Guards against a pass on nearly empty lists, which would leave the loops above with little
    // to check.
    QVERIFY(served > 100);

    // Storage answers only its signed addresses, and never to the backend's sign-in.
    const QString key = QStringLiteral("eeg/si-p1-01/pre.csv");
    // Cutting the address at the question mark removes the signature and leaves the bare path,
    // which storage has to refuse with 403.
    Request unsigned_ = requestFor("GET", storageAddress(front.baseUrl(), key).section(QLatin1Char('?'), 0, 0));
    QCOMPARE(front.respond(unsigned_).status, 403);
    // The same address complete with its signature, but with the sign-in added, is refused as a
    // bad request.
    Request withToken = requestFor("GET", storageAddress(front.baseUrl(), key), clinic.primary().doctor.token);
    QCOMPARE(front.respond(withToken).status, 400);
  }

  void recordingsHaveTheirLength() {
    // 150 seconds at 256 samples a second, and the shape the EEG chart reads (5 cells).
    const QByteArray eeg = DemoFiles::eegCsv(150, 1);
    // The final newline is trimmed first; otherwise the split would give one empty line too many.
    const QList<QByteArray> lines = eeg.trimmed().split('\n');
    // One heading line and 150 × 256 = 38400 samples, 38401 lines in all.
    QCOMPARE(lines.size(), 1 + 150 * DemoFiles::kEegSampleRate);
    QCOMPARE(lines.at(1).count(',') + 1, 5);
    // 20 minutes at 400 rows a minute for 2 mA, ramped to 2000 µA.
    const QList<QByteArray> current = DemoFiles::currentCsv(2.0, 20, 1).trimmed().split('\n');
    // One heading line and 20 × 400 = 8000 rows, 8001 lines in all.
    QCOMPARE(current.size(), 1 + 20 * 400);
    // Row 4000 is the end of minute 10, halfway through, where the ramp has to be over and the
    // current at its full 2000 µA.
    QCOMPARE(current.at(20 * 200).split(',').at(2).toDouble(), 2000.0);
    // The first data row has to start at zero, which shows that the current is ramped and not
    // switched on.
    QCOMPARE(current.at(1).split(',').at(2).toDouble(), 0.0);
  }

  void theLongRecordingIsAnHour() {
    // The last argument asks for the long recording, which ServedClinic otherwise leaves out.
    ServedClinic served(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(), true);
    DemoClinic& clinic = served.clinic;
    const json& instance = clinic.primary().patients.sessionInstances[QString::fromLatin1(DemoClinic::kLongRecordingInstance)];
    const QByteArray file = clinic.primary().sessions.storedFiles.value(text(instance, "preEEGUrl"));
    // Counts the line ends instead of splitting, which would create an object for each line of a
    // very large file. The extra one is the heading's.
    QCOMPARE(file.count('\n'), 1 + DemoClinic::kLongRecordingSeconds * DemoFiles::kEegSampleRate);
  }

  void sessionsLandOnTheirDay_data() { addStartDays(); }
  void sessionsLandOnTheirDay() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    const ZoneScope scope(zone);
    const QTimeZone tz(zone);
    ServedClinic served(now, tz);
    DemoClinic& clinic = served.clinic;
    // Taken from the row's instant in the row's zone, not from the machine's clock.
    const QDate today = now.toTimeZone(tz).date();
    QCOMPARE(clinic.today, today);

    // Nothing is in the past by accident: what is planned lies ahead, what happened lies behind.
    for (auto it = clinic.primary().protocols.current.cbegin(); it != clinic.primary().protocols.current.cend(); ++it) {
      for (const json& session : (*it)["sessions"]) {
        const QString status = text(session, "status");
        const QDate day = localDay(session, "scheduledAt", tz);
        // Compares days and not instants: in the row that starts at 23:50, a session planned for
        // 14:00 the same day has passed by the clock and still reads SCHEDULED.
        if (status == QLatin1String("SCHEDULED")) QVERIFY2(day >= today, qPrintable(text(session, "id")));
        if (status == QLatin1String("INPROGRESS")) QCOMPARE(day, today);
        // Whatever is neither planned nor running has already ended in some way, so it cannot lie
        // on a later day.
        if (status != QLatin1String("SCHEDULED") && status != QLatin1String("INPROGRESS")) QVERIFY(day <= today);
      }
    }
    for (const json& row : clinic.primary().patients.patients) {
      // A null date means the patient has had no session yet.
      if (!row["lastSessionDate"].is_null()) QVERIFY(localDay(row, "lastSessionDate", tz) <= today);
    }
    // Wall-clock hours hold across a change of the clocks: Daniel Kim comes at 14:00 and 16:30 today.
    QList<QTime> danielToday;
    for (const json& session : clinic.primary().protocols.current[QStringLiteral("p4")]["sessions"]) {
      // Times are stored as instants, so they are turned back into the clinic's zone before the
      // clock time is compared.
      const QDateTime at = QDateTime::fromString(text(session, "scheduledAt"), Qt::ISODateWithMs).toTimeZone(tz);
      if (at.date() == today) danielToday << at.time();
    }
    QCOMPARE(danielToday, QList<QTime>({QTime(14, 0), QTime(16, 30)}));

    // The day's schedule, asked as local midnight (as the home page asks) and as a UTC instant.
    const auto schedule = [&](const QString& day) {
      const StandInBackend::Answer answer = served.call("GET", QStringLiteral("/api/v3/doctor/calender/") + day);
      // A refused request gives null, so the lists built from it stay empty and the comparisons
      // below fail.
      return answer.status == 200 ? dataOf(answer) : json();
    };
    // Written without any zone mark, so the server has to read it as the clinic's own midnight and
    // not as midnight in UTC.
    const json todays = schedule(today.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000"));
    QStringList names;
    for (const json& entry : todays) names << text(entry, "patientName") + QLatin1Char(' ') + text(entry, "status");
    // Sorted on both sides, so the test fixes who is on the schedule but not the order in which
    // the server lists them. A patient with two sessions appears twice.
    names.sort();
    QCOMPARE(names, QStringList({"Ava Stone INPROGRESS", "Ben Ortiz INPROGRESS", "Chloe Park INPROGRESS",
                                 "Daniel Kim SCHEDULED", "Daniel Kim SCHEDULED", "Grace Liu SCHEDULED",
                                 "Isla Novak MISSED", "Kira Sato SCHEDULED"}));
    // The day schedule writes a partial session the way the console reads it, in two words.
    const json yesterdays = schedule(today.addDays(-1).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000"));
    QStringList partial;
    for (const json& entry : yesterdays) {
      QVERIFY(text(entry, "status") != QLatin1String("PARTIALLY_COMPLETED"));
      if (text(entry, "status") == QLatin1String("partially completed")) partial << text(entry, "patientName");
    }
    QCOMPARE(partial, QStringList{"Chloe Park"});
    // Local noon written as a UTC instant, for example 06:30 for Kolkata. It has to select the
    // same local day, so the answer has as many entries as the one for midnight.
    const QDateTime noonUtc = QDateTime(today, QTime(12, 0), tz).toUTC();
    QCOMPARE(schedule(noonUtc.toString(Qt::ISODateWithMs)).size(), todays.size());
    const json tomorrows = schedule(today.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000"));
    for (const json& entry : tomorrows) QVERIFY(text(entry, "status") == QLatin1String("SCHEDULED"));
    // Makes sure the loop above had entries to look at.
    QVERIFY(tomorrows.size() >= 4);

    // Grace Liu's birthday is today, whatever today is.
    const json& grace = clinic.primary().patients.records[QStringLiteral("p7")];
    // Read as a day in UTC and not in the clinic's zone: midnight in UTC is 21:00 of the day
    // before in São Paulo, which would move the birthday.
    const QDate born = localDay(grace, "dob", QTimeZone::utc());
    QCOMPARE(born.month(), today.month());
    // In the leap-day row this can only hold if the birth year is a leap year too.
    QCOMPARE(born.day(), today.day());
    // Plain subtraction of the years is exact only because the birthday is today; on an earlier
    // day it would be one too many.
    QCOMPARE(grace["age"].get<int>(), today.year() - born.year());
  }

  void eachDoctorSeesOnlyTheirClinic() {
    ServedClinic served;
    StandInBackend& front = served.front;
    DemoClinic& clinic = served.clinic;

    QStringList seen[2];
    for (int i = 0; i < 2; ++i) {
      const DemoClinicDoctor& d = *clinic.doctors[static_cast<std::size_t>(i)];
      // Signs in over the real route with each doctor's own e-mail and password, so the token used
      // below comes from the answer and not from the test data.
      Request login = requestFor("POST", QStringLiteral("/api/v3/doctor/login"), QString(),
                                 {{"emailId", d.doctor.doctorEmail.toStdString()},
                                  {"password", d.doctor.doctorPassword.toStdString()}});
      const StandInBackend::Answer signedIn = front.respond(login);
      QCOMPARE(signedIn.status, 200);
      const QString token = text(dataOf(signedIn), "token");
      Request me = requestFor("GET", QStringLiteral("/api/v3/doctor/me"), token);
      // The token has to lead back to the doctor who signed in, not merely to some doctor.
      QCOMPARE(text(dataOf(front.respond(me)), "id"), d.id());
      Request list = requestFor("GET", QStringLiteral("/api/v3/patient/all"), token);
      for (const json& row : dataOf(front.respond(list))) seen[i] << text(row, "id");
    }
    // Twelve patients for the first doctor and exactly these three for the second; a mixed list
    // would fail one of the two checks.
    QCOMPARE(seen[0].size(), 12);
    QCOMPARE(seen[1], QStringList({"q1", "q2", "q3"}));
    // One doctor's patient is nobody's business of the other.
    Request foreign = requestFor("GET", QStringLiteral("/api/v3/patient/doc/p1"), clinic.doctors[1]->doctor.token);
    // The answer is "not found", the same as for an id that does not exist, so it does not reveal
    // that the patient belongs to someone else.
    QCOMPARE(front.respond(foreign).status, 404);
    // A wrong password is refused, not handed to the other doctor.
    Request wrong = requestFor("POST", QStringLiteral("/api/v3/doctor/login"), QString(),
                               {{"emailId", "reyes@clinic.test"}, {"password", "Correct-Horse-1"}});
    QCOMPARE(front.respond(wrong).status, 401);
  }

  // A new patient's id is new in the whole clinic: another doctor's seeded patient never shares it.
  void newPatientIdsAreTheClinicsOwn() {
    ServedClinic served;
    // Filled from all doctors before anything is created, so it holds the seeded ids only.
    QStringList ids;
    for (const auto& doctor : served.clinic.doctors) {
      for (const json& row : doctor->patients.patients) ids << text(row, "patientId");
    }
    QStringList created;
    for (const auto& doctor : served.clinic.doctors) {
      // Both doctors send the same body, so the two ids cannot differ merely because the names do.
      const json body = {{"firstName", "Nia"}, {"lastName", "Okafor"}, {"phoneNumber", "5559999"}};
      Request create = requestFor("POST", QStringLiteral("/api/v3/patient"), doctor->doctor.token, body);
      const StandInBackend::Answer answer = served.front.respond(create);
      QCOMPARE(answer.status, 200);
      created << text(dataOf(answer), "patientId");
    }
    for (const QString& id : created) QVERIFY2(ids.count(id) == 0, qPrintable(id));
    QCOMPARE(created.size(), 2);
    // The two new ids have to differ from each other as well, not only from the seeded ones.
    QVERIFY(created[0] != created[1]);
  }

  void changesShowInLaterReads() {
    ServedClinic served;
    const DemoClinic& clinic = served.clinic;
    const auto call = [&served](const QByteArray& method, const QString& path, const json& body = json()) {
      return served.call(method, path, body);
    };
    // Fetches the record anew on each call, so every check sees what the server holds at that
    // moment.
    const auto metaOf = [&](const char* rid) {
      return dataOf(call("GET", QStringLiteral("/api/v3/patient/doc/") + QLatin1String(rid))).value("meta", json());
    };

    // A new protocol for the new patient: the calendar serves it and the record names it; deleting undoes both.
    QCOMPARE(call("GET", QStringLiteral("/api/v3/protocol/sessions/p5")).status, 400);
    const QString tomorrow = clinic.today.addDays(1).toString(Qt::ISODate);
    const json body = {{"userId", "p5"},
                       {"sessionType", "OVRA"},
                       {"total_session", 1},
                       {"total_days", 1},
                       {"session_plan", json::array({{{"date", tomorrow.toStdString()}, {"status", "SCHEDULED"}}})}};
    // The order of steps matters from here on: create, read back through both routes, delete, read
    // again.
    const StandInBackend::Answer created = call("POST", QStringLiteral("/api/v3/protocol"), body);
    QCOMPARE(created.status, 200);
    QCOMPARE(call("GET", QStringLiteral("/api/v3/protocol/sessions/p5")).status, 200);
    // The id the server gave in its answer has to be the one the patient's record now names.
    QCOMPARE(metaOf("p5").value("protocol_id", json()), dataOf(created)["_id"]);
    QCOMPARE(call("DELETE", QStringLiteral("/api/v3/protocol/p5")).status, 200);
    // Deleting has to remove the member itself; one left behind with a null value would fail here.
    QVERIFY(!metaOf("p5").contains("protocol_id"));

    // A corrected name shows in the list too.
    QCOMPARE(call("PATCH", QStringLiteral("/api/v3/patient/update/p5"), {{"lastName", "Rossi-Vega"}}).status, 200);
    bool renamed = false;
    for (const json& row : dataOf(call("GET", QStringLiteral("/api/v3/patient/all")))) {
      // Looks for the id and the new name in the same row, so a match on another patient does not
      // count.
      renamed = renamed || (text(row, "id") == QLatin1String("p5") && text(row, "lastName") == QLatin1String("Rossi-Vega"));
    }
    QVERIFY(renamed);

    // An observation saved on a past session shows in the past-protocol list as well.
    QCOMPARE(call("PATCH", QStringLiteral("/api/v3/session-instance/doc/si-p1-p01"), {{"observation", "Calm."}}).status,
             200);
    const json past = dataOf(call("GET", QStringLiteral("/api/v3/protocol/p1")));
    QCOMPARE(text(past[0]["session_plan"][0]["session_instance"], "observation"), QStringLiteral("Calm."));

    // The session log honours the status and the period.
    const auto log = [&](const char* status, int fromDay, int toDay) {
      // The days count from the clinic's today, so -1 and -1 cover yesterday from its first to its
      // last second.
      const QString from = clinic.today.addDays(fromDay).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000");
      const QString to = clinic.today.addDays(toDay).toString(Qt::ISODate) + QStringLiteral("T23:59:59.000");
      // The three values have to go into one arg call. Encoded dates contain %3A for each colon,
      // and a chained arg would take that %3 for the third placeholder; a single call replaces the
      // markers in one pass and leaves inserted text alone.
      return dataOf(call("GET", QStringLiteral("/api/v3/doctor/sessions?status=%1&startDate=%2&endDate=%3")
                                    .arg(QLatin1String(status), QString::fromLatin1(QUrl::toPercentEncoding(from)),
                                         QString::fromLatin1(QUrl::toPercentEncoding(to)))));
    };
    const json yesterday = log("COMPLETED", -1, -1);
    QStringList names;
    for (const json& row : yesterday) {
      QCOMPARE(text(row, "status"), QStringLiteral("COMPLETED"));
      names << text(row, "patientName");
    }
    names.sort();
    QCOMPARE(names, QStringList({"Ava Stone", "Ben Ortiz", "Daniel Kim"}));
    // Matches the three live sessions that everyIdResolves counts.
    QCOMPARE(log("INPROGRESS", 0, 0).size(), std::size_t(3));
    // A month has to hold more completed sessions than one day, which shows that the start date
    // widens the result.
    QVERIFY(log("COMPLETED", -31, 0).size() > yesterday.size());
  }

  // The simulator completes a live session: the patient list stops showing that
  // patient in a session, and only that patient.
  void aCompletedLiveSessionLeavesTheListInSession() {
    ServedClinic served;
    MqttBrokerFixture broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    DemoClinicFollower follower(served.clinic);
    // waitFor runs the event loop until the connection is made, so the follower is listening
    // before the simulator sends anything.
    QVERIFY(QCoro::waitFor(follower.connect(broker.config(QStringLiteral("clinic")))));
    // Reads the list over the route each time it is called, once before and once after the session
    // ends. A row without a status becomes -1 and matches none of the expected values.
    const auto statuses = [&served] {
      QMap<QString, int> byName;
      for (const json& row : dataOf(served.call("GET", QStringLiteral("/api/v3/patient/all")))) {
        byName.insert(text(row, "firstName"), row.value("patientStatus", -1));
      }
      return byName;
    };
    // The state before: 2 is the status of a patient in a session, and the checks after the run
    // expect it to fall to 1 for this patient alone.
    QCOMPARE(statuses().value(QStringLiteral("Chloe")), 2);

    const DemoLiveSession* finishing = nullptr;
    for (const DemoLiveSession& live : served.clinic.live) {
      // Picks the one live session that is meant to run to its end.
      if (live.scenario == QLatin1String("completion")) finishing = &live;
    }
    QVERIFY(finishing);
    PatientSimulator simulator(finishing->doctorId);
    QVERIFY(QCoro::waitFor(simulator.connect(broker.config(QStringLiteral("simulator")))));
    // A short tick, so the session ends well within the ten seconds allowed below.
    simulator.setTickInterval(std::chrono::milliseconds(50));
    // The patient plays the session the clinic already has, with the same instance id and numbers,
    // instead of a new one the clinic knows nothing about.
    simulator.addPatient(finishing->patientId, SimScenario::completion,
                         {finishing->sessionInstanceId, finishing->sessionNumber, finishing->totalSessions});
    // Set up before the simulator starts, so the signal cannot come before anyone counts it.
    QSignalSpy completed(&follower, &DemoClinicFollower::sessionCompleted);
    simulator.start();
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 10000);
    // Stopped before the list is read, so no further message changes what is checked.
    simulator.stop();
    QCOMPARE(completed.first().first().toString(), finishing->patientId);
    const QMap<QString, int> after = statuses();
    QCOMPARE(after.value(QStringLiteral("Chloe")), 1);
    // The other two live patients keep the status 2: one session ending must not end the rest.
    QCOMPARE(after.value(QStringLiteral("Ava")), 2);
    QCOMPARE(after.value(QStringLiteral("Ben")), 2);
    // The day's schedule says so too.
    const QString today = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QStringList chloe;
    for (const json& row : dataOf(served.call("GET", QStringLiteral("/api/v3/doctor/calender/") + today))) {
      if (text(row, "patientName").startsWith(QLatin1String("Chloe"))) chloe << text(row, "status");
    }
    // Exactly one entry is expected, so a session listed a second time with its old status would
    // fail as well.
    QCOMPARE(chloe, QStringList{QStringLiteral("COMPLETED")});
  }

  // However a live session ends, the clinic says so everywhere it shows it:
  // the list (the app stays online), the day's schedule and the session itself.
  void anEndedLiveSessionReadsAsItEnded_data() {
    QTest::addColumn<bool>("incomplete");
    QTest::addColumn<QString>("scheduled");
    QTest::addColumn<QString>("instance");
    QTest::newRow("completed") << false << QStringLiteral("COMPLETED") << QStringLiteral("COMPLETED");
    // One ending has two spellings: the day's schedule writes it in two words and the session
    // itself as a constant, hence the two columns.
    QTest::newRow("ended early") << true << QStringLiteral("partially completed")
                                 << QStringLiteral("PARTIALLY_COMPLETED");
  }
  void anEndedLiveSessionReadsAsItEnded() {
    QFETCH(bool, incomplete);
    QFETCH(QString, scheduled);
    QFETCH(QString, instance);
    ServedClinic served;
    QVERIFY(!served.clinic.live.isEmpty());
    // A copy, so the ids used for the checks stay as they were whatever marking does to the
    // clinic's list.
    const DemoLiveSession live = served.clinic.live.first();
    // Calls the clinic's function directly, without broker or simulator, so both ways of ending
    // are tested quickly and without waiting.
    QVERIFY(markLiveSessionCompleted(served.clinic, live.patientId, incomplete));

    for (const json& row : dataOf(served.call("GET", QStringLiteral("/api/v3/patient/all")))) {
      if (text(row, "patientId") == live.patientId) QCOMPARE(row.value("patientStatus", -1), 1);
    }
    const QString today = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QStringList statuses;
    for (const json& row : dataOf(served.call("GET", QStringLiteral("/api/v3/doctor/calender/") + today))) {
      // Selected by session and not by patient, since a patient can have more than one entry on
      // the same day.
      if (text(row, "sessionInstanceId") == live.sessionInstanceId) statuses << text(row, "status");
    }
    QCOMPARE(statuses, QStringList{scheduled});
    const json session =
        dataOf(served.call("GET", QStringLiteral("/api/v3/session-instance/doc/") + live.sessionInstanceId));
    QCOMPARE(text(session, "status"), instance);
    // The default is true, so an answer that lacks the member fails instead of passing as ended.
    QCOMPARE(session.value("isAlive", true), false);
    QVERIFY(!text(session, "endedAt").isEmpty());
  }

  void aFinishedReportJobOpensAServedPdf() {
    ServedClinic served;
    const auto call = [&served](const QByteArray& method, const QString& path, const json& body = json()) {
      return served.call(method, path, body);
    };
    // Answered with 202: the job is only accepted here, and the report exists once the job is
    // done.
    const StandInBackend::Answer started = call("POST", QStringLiteral("/api/v3/session-report/generate"),
                                                {{"sessionInstanceId", "si-p1-02"}, {"patientId", "p1"}});
    QCOMPARE(started.status, 202);
    const QString job = text(dataOf(started), "jobId");
    json state;
    // Asks at most five times and without a pause between, stopping at the first "completed"; a
    // job that never gets there fails the check after the loop.
    for (int poll = 0; poll < 5 && text(state, "status") != QLatin1String("completed"); ++poll) {
      state = dataOf(call("GET", QStringLiteral("/api/v3/session-report/job/") + job));
    }
    QCOMPARE(text(state, "status"), QStringLiteral("completed"));
    const json report = dataOf(call("GET", QStringLiteral("/api/v3/session-report/session/si-p1-02")));
    // Fetched without a token, since the report's address has to work on its own.
    Request pdf = requestFor("GET", text(report, "pdfUrl"));
    const StandInBackend::Answer document = served.front.respond(pdf);
    QCOMPARE(document.status, 200);
    QVERIFY(document.body->startsWith("%PDF-"));
  }

  void realDownloadOverLoopback() {
    // The whole path as the console takes it: presign with the sign-in, then a plain GET.
    ServedClinic served;
    StandInBackend& front = served.front;
    DemoClinic& clinic = served.clinic;
    QNetworkAccessManager network;
    // The stored file is not public, so its address first has to be requested with the doctor's
    // sign-in.
    QNetworkRequest presign(QUrl(front.baseUrl() + QStringLiteral("/api/v3/session-instance/si-p1-01/presigned-url")));
    presign.setRawHeader("authorization", ("Doctor " + clinic.primary().doctor.token).toUtf8());
    presign.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The caller owns a reply from the network manager; the unique_ptr deletes it on every way
    // out, including a failed check.
    std::unique_ptr<QNetworkReply> reply(network.post(presign, QByteArray(R"({"url":"eeg/si-p1-01/pre.csv"})")));
    // The macro runs the event loop while it waits, which the network needs in order to make
    // progress; a plain blocking loop would never see the reply finish.
    QTRY_VERIFY(reply->isFinished());
    // Parsing errors do not throw here; a broken answer leaves the address empty, and the check
    // below reports it.
    const json answer = json::parse(reply->readAll().toStdString(), nullptr, false);
    const QString address = text(answer["data"], "url");
    QVERIFY(!address.isEmpty());
    // Carries no authorization header, as storage refuses a request that has one.
    std::unique_ptr<QNetworkReply> file(network.get(QNetworkRequest(QUrl(address))));
    // Allows more time than the first request, because the recording is much larger than the short
    // answer above.
    QTRY_VERIFY_WITH_TIMEOUT(file->isFinished(), 10000);
    QCOMPARE(file->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // 38401 line ends, the same length recordingsHaveTheirLength expects of a 150-second
    // recording, so nothing was cut off on the way.
    QCOMPARE(file->readAll().count('\n'), 1 + 150 * DemoFiles::kEegSampleRate);
  }
};

// Runs with a core application and no window system, so the test also works on a machine without a
// display.
QTEST_GUILESS_MAIN(TestDemoClinic)
#include "tst_demo_clinic.moc"

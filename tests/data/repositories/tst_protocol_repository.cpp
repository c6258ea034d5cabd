#include <QCoro/QCoroTask>
#include <QTest>

#include "core/utils/app_logger.h"
#include "data/dto/protocol_wizard_body.h"
#include "data/repositories/protocol_repository.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/api_fixture.h"
#include "support/protocol_routes.h"
#include "support/log_capture.h"

namespace {

// Lines written under the "PROTOCOL" tag while alive, without their marker and tag.
class ProtocolLog final {
 public:
  QStringList lines() const {
    // The marker goes through the logger's own formatTag, so the match follows its tag format
    // instead of repeating it here.
    const QString marker =
        QStringLiteral("[") + AppLogger::formatTag(QStringLiteral("PROTOCOL")) + QStringLiteral("] ");
    QStringList tagged;
    for (const QString& line : _log.lines()) {
      // The marker may stand anywhere in the line. What precedes it is cut off as well, so
      // expected texts start directly with the message.
      const qsizetype at = line.indexOf(marker);
      if (at >= 0) tagged << line.mid(at + marker.size());
    }
    return tagged;
  }

 private:
  // Capturing is tied to this member's lifetime, so a ProtocolLog has to be declared before the
  // call under test.
  LogCapture _log;
};

// Builds a valid two-session plan, on 7 and 8 April 2025 at 10:00. The result is ordered_json
// because a test compares the sent bytes with body.dump(), which depends on key order.
ordered_json wizardBody(const QString& patientId) {
  PatientCalendarNewSession first;
  first.scheduledAt = WireTime::fromDateTime(QDateTime(QDate(2025, 4, 7), QTime(10, 0)));
  first.day = 1;
  first.number = 1;
  first.tdcsCurrent = 2.0;
  first.duration = 20;
  first.preEEG = true;
  // Copied only after the shared fields are set, so current, duration and preEEG are the same in
  // both sessions and just the date, day and number differ.
  PatientCalendarNewSession second = first;
  second.scheduledAt = WireTime::fromDateTime(QDateTime(QDate(2025, 4, 8), QTime(10, 0)));
  second.day = 2;
  second.number = 2;

  ProtocolWizardBody body;
  body.userId = patientId;
  // The totals are written by hand and have to agree with the two entries of sessionPlan below.
  body.totalDays = 2;
  body.totalSession = 2;
  body.current = 2.0;
  body.sessionType = EnumSessionType::ENTIRE;
  body.sessionPlan = {first, second};
  return body.toJson();
}

// An empty optional means an answer with no body at all, as the 204 rows use it; "[]" is a body.
StandInBackend::Answer answer(int status, const std::optional<QByteArray>& body) {
  StandInBackend::Answer a;
  a.status = status;
  a.body = body;
  return a;
}

}  // namespace

class TestProtocolRepository : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ApiFixture> _f;
  // Shared with the routes: entries edited after init() are seen by them, and their deletions and
  // replacements are read back here.
  ProtocolDemoData _protocols;
  QString _token;  // what the repository's own token source gives

  ProtocolRepository repo() {
    // The lambda reads _token through this at the time of the call, so the repository has a token
    // source independent of doctorController().
    return ProtocolRepository(_f->api().client(), [this] { return _token; });
  }

 private slots:
  // Runs before every test and every data row, so no row sees another's changes. The demo data is
  // filled before the routes are installed on it, and useToken() comes before the token is read.
  // _token is a copy, so clearing doctorController()'s token later leaves it intact.
  void init() {
    _f = std::make_unique<ApiFixture>();
    _protocols = ProtocolDemoData::standard();
    installProtocolRoutes(_f->backend(), _protocols);
    _f->useToken();
    _token = doctorController().token();
  }
  void cleanup() { _f.reset(); }

  void createOrReplaceSendsTheBodyWithTheChosenMethod_data() {
    QTest::addColumn<bool>("isUpdate");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QByteArray>("method");
    // p2 has no protocol and p1 has one. The pairing matters, because the route refuses a POST for
    // p1.
    QTest::newRow("patient without sessions: create") << false << "p2" << QByteArray("POST");
    QTest::newRow("patient with sessions: replace") << true << "p1" << QByteArray("PATCH");
  }
  void createOrReplaceSendsTheBodyWithTheChosenMethod() {
    QFETCH(bool, isUpdate);
    QFETCH(QString, patient);
    QFETCH(QByteArray, method);
    const ordered_json body = wizardBody(patient);
    QVERIFY(QCoro::waitFor(repo().createUpdateProtocolRepo(body, isUpdate)));
    const auto sent = _f->backend().requests().last();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.rawPath, QStringLiteral("/api/v3/protocol"));
    QVERIFY(sent.query.isEmpty());
    // The body goes out byte for byte as built, key order included.
    QCOMPARE(sent.body, QByteArray::fromStdString(body.dump()));
    QCOMPARE(sent.header("content-type"), std::optional<QByteArray>("application/json"));
    QVERIFY(_f->snacks.shown.isEmpty());
    // p1 starts with more than two sessions, so a count of 2 in the replace row shows that the old
    // plan was replaced and not extended.
    QCOMPARE(_protocols.current[patient]["sessions"].size(), std::size_t(2));
  }

  void createOrReplaceFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<QStringList>("shown");
    // The call succeeds only on an explicit "error": false. True, a missing key and null all count
    // as refusals, even with a 2xx status.
    QTest::newRow("refused inside 2xx shows the status and message")
        << 200 << std::optional<QByteArray>(R"({"statusCode":200,"error":true,"message":"Plan overlaps"})")
        << QStringList{"Error 200: Plan overlaps"};
    QTest::newRow("no error key is a refusal")
        << 201 << std::optional<QByteArray>(R"({"statusCode":201,"message":"created"})")
        << QStringList{"Error 201: created"};
    QTest::newRow("error null is a refusal")
        << 200 << std::optional<QByteArray>(R"({"statusCode":200,"error":null,"message":"odd"})")
        << QStringList{"Error 200: odd"};
    // An answer outside the envelope is no answer of the backend: the doctor is told.
    QTest::newRow("a list body is an invalid response")
        << 200 << std::optional<QByteArray>("[]") << QStringList{"Bad Response Invalid response received."};
    QTest::newRow("an empty answer is an invalid response")
        << 204 << std::optional<QByteArray>() << QStringList{"Bad Response Invalid response received."};
    // A list of messages is joined with a comma and a space. On a refused HTTP status the text
    // after "Error" carries no number, unlike a refusal inside 2xx.
    QTest::newRow("refused status shows the server message")
        << 409 << std::optional<QByteArray>(R"({"statusCode":409,"error":true,"message":["Overlaps","Too long"]})")
        << QStringList{"Error Overlaps, Too long"};
    QTest::newRow("refused status with a text body")
        << 502 << std::optional<QByteArray>("Bad gateway") << QStringList{"Error Bad gateway"};
  }
  void createOrReplaceFailures() {
    QFETCH(int, status);
    QFETCH(std::optional<QByteArray>, body);
    // The scripted answer takes the place of the demo route, which would accept a new protocol for
    // p2. The failure can therefore only come from the row's answer.
    _f->backend().script("POST", "/api/v3/protocol", answer(status, body));
    QVERIFY(!QCoro::waitFor(repo().createUpdateProtocolRepo(wizardBody("p2"), false)));
    // QTEST compares with the current row's "shown" column itself, so that column is not fetched
    // above.
    QTEST(_f->snacks.texts(), "shown");
  }

  // Nothing is scripted here: the demo route itself refuses, since p1 already has a protocol and
  // isUpdate is false.
  void createForAPatientOnAProtocolIsRefused() {
    QVERIFY(!QCoro::waitFor(repo().createUpdateProtocolRepo(wizardBody("p1"), false)));
    QCOMPARE(_f->snacks.texts(), QStringList{"Error Patient already has an active protocol"});
  }

  void deletionOutcomes_data() {
    QTest::addColumn<bool>("session");  // deleteSession, else deleteProtocolRepo
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("logged");  // start of each line under "PROTOCOL"
    const QByteArray refused = R"({"statusCode":200,"error":true,"message":"Protocol is locked"})";
    // Both deletions get the same six answers, twelve rows in all. Their expected results differ
    // only in the word "session" or "protocol" in the log.
    for (const bool session : {false, true}) {
      const QString what = session ? QStringLiteral("session") : QStringLiteral("protocol");
      // Gives names such as "session: accepted". The returned bytes live until the end of the
      // statement that calls newRow, so constData() stays valid for that call.
      const auto tag = [&](const char* name) {
        return QStringLiteral("%1: %2").arg(what, QLatin1String(name)).toUtf8();
      };
      // "error": false alone is enough for success; neither statusCode nor message is needed.
      QTest::newRow(tag("accepted").constData()) << session << 200 << std::optional<QByteArray>(R"({"error":false})")
                                                 << true << QStringList{} << QStringList{};
      QTest::newRow(tag("refused inside 2xx").constData())
          << session << 200 << std::optional(refused) << false << QStringList{"Error 200: Protocol is locked"}
          << QStringList{"Delete " + what + " failed: " + refused};
      // The number in the message comes from the body's statusCode. This body has none, so the
      // text is "Error done" and not "Error 200: done".
      QTest::newRow(tag("no error key").constData())
          << session << 200 << std::optional<QByteArray>(R"({"message":"done"})") << false << QStringList{"Error done"}
          << QStringList{"Delete " + what + " failed: {\"message\":\"done\"}"};
      // An empty 204 is logged twice, as failed and as unreadable, and shown to nobody.
      QTest::newRow(tag("204 without a body").constData())
          << session << 204 << std::optional<QByteArray>() << false << QStringList{}
          << QStringList{"Delete " + what + " failed: ", "Delete " + what + " error: "};
      QTest::newRow(tag("a list body").constData())
          << session << 200 << std::optional<QByteArray>("[]") << false << QStringList{}
          << QStringList{"Delete " + what + " failed: []", "Delete " + what + " error: "};
      // A refused HTTP status takes another path: one "request failure" line and no "failed" line.
      // Only its start is compared, since the rest is the error's own text.
      QTest::newRow(tag("refused status").constData())
          << session << 404 << std::optional<QByteArray>(R"({"statusCode":404,"error":true,"message":"Not found"})")
          << false << QStringList{"Error Not found"} << QStringList{"Delete " + what + " request failure: "};
    }
  }
  void deletionOutcomes() {
    QFETCH(bool, session);
    QFETCH(int, status);
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(bool, result);
    QFETCH(QStringList, logged);
    // The script is registered under the route's pattern, not the concrete path, so ":id" covers
    // both ps-5 and p1.
    const QString pattern =
        session ? QStringLiteral("/api/v3/protocol/session/:id") : QStringLiteral("/api/v3/protocol/:id");
    _f->backend().script("DELETE", pattern, answer(status, body));
    ProtocolLog log;
    auto r = repo();
    const bool ok = QCoro::waitFor(session ? r.deleteSession(QStringLiteral("ps-5"), QStringLiteral("proto-p1-2"))
                                           : r.deleteProtocolRepo(QStringLiteral("p1")));
    QCOMPARE(ok, result);
    QTEST(_f->snacks.texts(), "shown");
    const QStringList lines = log.lines();
    // The sizes are compared first because the loop indexes logged by the position in lines. A
    // mismatch ends the test here.
    QCOMPARE(lines.size(), logged.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QVERIFY2(lines[i].startsWith(logged[i]), qPrintable(lines[i]));
      // The first failed line carries the body exactly; nothing may follow it.
      if (logged[i].contains(QStringLiteral(" failed: "))) QCOMPARE(lines[i], logged[i]);
    }
  }

  void offlineDeletionFailsAfterTheDialog() {
    // With the gate offline the call must show the dialog once, then the connection message, and
    // return false. The protocol still being in the demo data shows that no deletion took effect.
    _f->gate.online = false;
    ProtocolLog log;
    QVERIFY(!QCoro::waitFor(repo().deleteProtocolRepo(QStringLiteral("p1"))));
    QCOMPARE(_f->gate.dialogsShown, 1);
    QCOMPARE(_f->snacks.texts(), QStringList{"Connection Error Please check your internet connection."});
    QCOMPARE(log.lines(), QStringList{"Delete protocol request failure: No internet connection"});
    QVERIFY(_protocols.current.contains(QStringLiteral("p1")));
  }

  void protocolIsDeletedByThePatientId_data() {
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("rawPath");
    QTest::newRow("plain") << "p1"
                           << "/api/v3/protocol/p1";
    // The slashes, the question mark and the equals sign are percent-encoded. Left raw, the id
    // would add path segments and its "?y=1" would become a query.
    QTest::newRow("reserved characters stay in one segment") << "p1/../x?y=1"
                                                             << "/api/v3/protocol/p1%2F..%2Fx%3Fy%3D1";
  }
  void protocolIsDeletedByThePatientId() {
    QFETCH(QString, patient);
    QFETCH(QString, rawPath);
    // Gives the row's patient a protocol, so the route has something to delete. For "p1" the entry
    // is assigned to itself.
    _protocols.current[patient] = _protocols.current[QStringLiteral("p1")];
    QVERIFY(QCoro::waitFor(repo().deleteProtocolRepo(patient)));
    const auto sent = _f->backend().requests().last();
    QCOMPARE(sent.method, QByteArray("DELETE"));
    QCOMPARE(sent.rawPath, rawPath);
    QVERIFY(sent.query.isEmpty());
    QVERIFY(sent.body.isEmpty());
    QVERIFY(!_protocols.current.contains(patient));
  }

  void sessionIsDeletedWithItsProtocolInTheQuery_data() {
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("protocolId");
    QTest::addColumn<QString>("rawPath");
    QTest::newRow("plain") << "ps-5"
                           << "proto-p1-2"
                           << "/api/v3/protocol/session/ps-5";
    // Sent raw, this protocol id would split at "&" into two query items, "protocol=proto" and
    // "p1=2+3". The check for exactly one item catches that.
    QTest::newRow("reserved characters are encoded") << "ps/5?x"
                                                     << "proto&p1=2+3"
                                                     << "/api/v3/protocol/session/ps%2F5%3Fx";
  }
  void sessionIsDeletedWithItsProtocolInTheQuery() {
    QFETCH(QString, sessionId);
    QFETCH(QString, protocolId);
    QFETCH(QString, rawPath);
    // A reference into the shared data, not a copy: the route sees the ids set below, and the
    // session count after the deletion is read through it.
    json& protocol = _protocols.current[QStringLiteral("p1")];
    protocol["_id"] = protocolId.toStdString();
    protocol["sessions"][4]["id"] = sessionId.toStdString();
    QVERIFY(QCoro::waitFor(repo().deleteSession(sessionId, protocolId)));
    const auto sent = _f->backend().requests().last();
    QCOMPARE(sent.method, QByteArray("DELETE"));
    QCOMPARE(sent.rawPath, rawPath);
    const auto items = sent.query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0], qMakePair(QStringLiteral("protocol"), protocolId));
    // The protocol had six sessions, so five are left: just the named one went, and the protocol
    // itself stays.
    QCOMPARE(protocol["sessions"].size(), std::size_t(5));
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  // The header comes from the repository's own token source, not only from the interceptor.
  void sessionDeletionCarriesTheAuthorisationItself() {
    // Without this token the interceptor has nothing to add, while _token still holds its copy.
    // The header seen below must then come from deleteSession.
    doctorController().setToken(QString());
    QVERIFY(QCoro::waitFor(repo().deleteSession(QStringLiteral("ps-5"), QStringLiteral("proto-p1-2"))));
    const auto sent = _f->backend().requests().last();
    QCOMPARE(sent.header("authorization"), std::optional<QByteArray>(_token.toUtf8()));

    // Signed in for the interceptor as well: still one header, not two.
    _f->useToken();
    // Uses ps-6 because the first call in this test has already deleted ps-5.
    QVERIFY(QCoro::waitFor(repo().deleteSession(QStringLiteral("ps-6"), QStringLiteral("proto-p1-2"))));
    const auto again = _f->backend().requests().last();
    // Header names ignore case, so "Authorization" next to "authorization" has to count as two.
    const auto count = std::count_if(again.headers.cbegin(), again.headers.cend(), [](const auto& header) {
      return header.first.compare("authorization", Qt::CaseInsensitive) == 0;
    });
    QCOMPARE(count, 1);
  }

  // Unlike deleteSession, this call does not add the header itself. _token is still set, yet the
  // request leaves without authorization once doctorController() has no token, and the backend
  // refuses it.
  void protocolDeletionNeedsTheSignIn() {
    doctorController().setToken(QString());
    QVERIFY(!QCoro::waitFor(repo().deleteProtocolRepo(QStringLiteral("p1"))));
    QCOMPARE(_f->snacks.texts(), QStringList{"Error Unauthorized"});
    QVERIFY(!_f->backend().requests().last().header("authorization").has_value());
  }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc file has to be included below.
QTEST_GUILESS_MAIN(TestProtocolRepository)
#include "tst_protocol_repository.moc"

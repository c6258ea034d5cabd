/*
 * Covers the patient repository: requests sent, answers accepted or refused, and what reaches the
 * user, the log or the caller in each case. The fixture's backend gets the patient routes
 * installed over _data, and those routes read and change that same object, so a test can damage
 * the data before a call or look for the effect afterwards. Failures come in several kinds that
 * the tests keep apart: a shown message, a log line only, an exception, or silence. The download
 * tests also swap the global overlay presenter and must put the fixture's one back before their
 * local recorder dies. The last two tests check the JSON bodies built by the forms without any
 * request.
 */
#include <QCoro/QCoroTask>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>
#include <limits>

#include "core/utils/app_logger.h"
#include "core/utils/loading_overlay.h"
#include "data/repositories/patient_repository.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/api_fixture.h"
#include "support/patient_routes.h"
#include "support/log_capture.h"

namespace {

using Request = StandInBackend::Request;
using Call = std::function<void(PatientRepository&)>;
using ProgressSteps = QList<QPair<double, QString>>;

// Records the progress form of the overlay as well as its visibility.
class ProgressRecorder final : public LoadingOverlayPresenter {
 public:
  // Only progress calls are kept. Tests that care whether the overlay was raised read
  // LoadingOverlay::pending() or the fixture's own overlay instead.
  void setVisible(bool) override {}
  void setProgress(double fraction, const QString& status) override { steps << qMakePair(fraction, status); }
  ProgressSteps steps;
};

// The log lines written while it lives.
struct LogMark : LogCapture {
  // errorHandling writes its own tag.
  bool handedToErrorHandling() const { return contains(QStringLiteral("[ERROR")); }
};

// ordered_json dumps its keys in the order they were added, so comparing these texts compares key
// order as well as values.
QByteArray bodyText(const ordered_json& body) { return QByteArray::fromStdString(body.dump()); }

// What a creation ended with: its result, or what it threw.
struct Creation {
  // Three outcomes are possible: a result, an exception in thrown, or neither, which is a refusal
  // inside the envelope.
  std::optional<CreatePatientResponseModel> result;
  std::exception_ptr thrown;
};

// QCoro::waitFor never returns from a task that throws, so the throw is caught inside.
QCoro::Task<Creation> _capture(QCoro::Task<std::optional<CreatePatientResponseModel>> task) {
  Creation out;
  try {
    // A task can only be moved. Taking it by value keeps it in this coroutine's frame for as long
    // as it is awaited.
    out.result = co_await std::move(task);
  } catch (...) {
    // current_exception() has to be read inside the handler. The pointer it gives keeps the
    // exception alive after the coroutine has ended.
    out.thrown = std::current_exception();
  }
  co_return out;
}

// Runs the creation to its end before returning, so the references to the repository and the body
// stay valid for the whole request.
Creation create(PatientRepository& repository, const ordered_json& body) {
  return QCoro::waitFor(_capture(repository.createPatientRepo(body)));
}

// Gives a copy of the exception when it is an E or derived from it. Nothing thrown and an
// exception of another type both give nullopt, so an empty answer alone does not prove that
// nothing was thrown.
template <class E>
std::optional<E> thrownAs(const Creation& creation) {
  try {
    // Rethrowing a null exception_ptr is undefined, hence the check.
    if (creation.thrown) std::rethrow_exception(creation.thrown);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

// Lets these types travel as columns of the data tables, through addColumn, the row's << and
// QFETCH.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(nlohmann::json)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestPatientRepository : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ApiFixture> _f;
  // The installed routes work on this object, not on a copy. It therefore has to stay in place
  // while the backend may still answer.
  PatientDemoData _data;

  // The token and the gate are handed over as functions, so they are looked up when the repository
  // asks for them and not when it is built.
  PatientRepository repo() {
    return PatientRepository(_f->api().client(), [] { return doctorController().token(); },
                             [this] { return &_f->gate; });
  }
  StandInBackend& backend() { return _f->backend(); }
  // At least one request must have been recorded, since last() may not be called on an empty list.
  Request lastRequest() { return backend().requests().last(); }

 private slots:
  void init() {
    // The order matters: backend() goes through _f, so the fixture comes first, and the routes are
    // installed once the demo data has been reset to its standard state.
    _f = std::make_unique<ApiFixture>();
    _data = PatientDemoData::standard();
    installPatientRoutes(backend(), _data);
    _f->useToken();
  }
  void cleanup() { _f.reset(); }

  void headersAndPaths_data();
  void headersAndPaths();
  // Both tests share one table, so a new endpoint row is checked for its headers and for its use
  // of the overlay.
  void onlyAWaitedCallRaisesTheOverlay_data() { headersAndPaths_data(); }
  void onlyAWaitedCallRaisesTheOverlay();
  void listCarriesEveryPresence();
  void listWithAnUnknownPresenceIsOnlyLogged_data();
  void listWithAnUnknownPresenceIsOnlyLogged();
  void searchTextStaysOneSegment();
  void successRules_data();
  void successRules();
  void diagnosisQueries();
  void recordIsRead();
  void creationSendsTheBodyAndGivesTheIds();
  void creationFailuresReachTheCaller();
  void creationRefusedInTheEnvelopeShowsIt();
  void updateSendsTheChangedKeys();
  void calendarFailuresAreQuiet_data();
  void calendarFailuresAreQuiet();
  void calendarIsReadInOrder();
  void pastProtocolFailuresAreOnlyLogged_data();
  void pastProtocolFailuresAreOnlyLogged();
  void observationIsSavedOnlyWhenTheEnvelopeSaysSo_data();
  void observationIsSavedOnlyWhenTheEnvelopeSaysSo();
  void sessionInstanceProtocolAndResources();
  void csvDownloadSendsNoHeadersAndReportsProgress();
  void csvDownloadFollowsNoRedirect();
  void csvDownloadOverItsCapFailsCleanly_data();
  void csvDownloadOverItsCapFailsCleanly();
  void csvDownloadInTheBackgroundShowsNoProgress();
  void csvDownloadWhileOfflineAsksThenTries();
  void csvDownloadRefusesUnsafeAddresses_data();
  void csvDownloadRefusesUnsafeAddresses();
  void downloadProgressText_data();
  void downloadProgressText();
  void creationBody();
  void updateBodyKeepsTheBackendsOrder();
};

// Each row wraps a call in one common function type, which hides the differing result types. The
// results are dropped, so it does not matter that an id such as "p/1?x" may be unknown to the
// backend.
void TestPatientRepository::headersAndPaths_data() {
  QTest::addColumn<Call>("call");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QString>("rawPath");
  QTest::addColumn<bool>("versioned");
  const auto row = [](const char* name, Call call, const char* method, const char* path, bool versioned = false) {
    QTest::newRow(name) << call << QByteArray(method) << QString::fromLatin1(path) << versioned;
  };
  // Ids come from earlier answers; one that holds "/" or "?" must stay one segment.
  row("list", [](PatientRepository& r) { QCoro::waitFor(r.fetchPatientRepo()); }, "GET", "/api/v3/patient/all");
  row("record", [](PatientRepository& r) { QCoro::waitFor(r.patientDetailsRepo("p/1?x")); }, "GET",
      "/api/v3/patient/doc/p%2F1%3Fx");
  row("update", [](PatientRepository& r) { QCoro::waitFor(r.updatePatientRepo(ordered_json::object(), "p 1")); },
      "PATCH", "/api/v3/patient/update/p%201");
  // A bare "#" would start a URL fragment and never be sent, so it has to arrive as %23. This is
  // also the one row that expects the "ver" header.
  row("calendar", [](PatientRepository& r) { QCoro::waitFor(r.fetchPatientProtocolSessionsV3("p1#")); }, "GET",
      "/api/v3/protocol/sessions/p1%23", true);
  row("past protocols", [](PatientRepository& r) { QCoro::waitFor(r.fetchPastSessions("p1")); }, "GET",
      "/api/v3/protocol/p1");
  row("protocol update", [](PatientRepository& r) { QCoro::waitFor(r.updateProtocolRepo(ordered_json::object())); },
      "PATCH", "/api/v3/protocol");
  row("session instance", [](PatientRepository& r) { QCoro::waitFor(r.patientSessionInstance("si/301")); }, "GET",
      "/api/v3/session-instance/doc/si%2F301");
  row("observation", [](PatientRepository& r) { QCoro::waitFor(r.updatePatientInstance("ok", "si-301")); }, "PATCH",
      "/api/v3/session-instance/doc/si-301");
  row("resources", [](PatientRepository& r) { QCoro::waitFor(r.fetchDoctorResourcesRepo()); }, "GET",
      "/api/v3/resources/doctor-blogs");
  // This call also sends a type and a limit, but rawPath leaves the query out. diagnosisQueries
  // looks at that part.
  row("popular", [](PatientRepository& r) { QCoro::waitFor(r.getPopularDiagnosesRepo("icd_10")); }, "GET",
      "/api/v3/diagnosis/popular");
  // Goes through create() because a creation may throw, and waitFor would then never return.
  row("creation", [](PatientRepository& r) { create(r, ordered_json::object()); }, "POST", "/api/v3/patient");
}

// Whatever a call sends, only the doctor's waited-on form of it raises the window's overlay.
void TestPatientRepository::onlyAWaitedCallRaisesTheOverlay() {
  QFETCH(Call, call);
  for (const Loading loading : {Loading::background, Loading::blocking}) {
    // The count runs on across both passes, so the difference is compared: 0 for the background
    // pass, then 1 for the blocking one.
    const int before = _f->overlay.timesShown();
    // Built by hand because repo() leaves the loading mode at its default.
    PatientRepository r(_f->api().client(), [] { return doctorController().token(); }, [this] { return &_f->gate; },
                        loading);
    call(r);
    // A waited-on call raises the overlay exactly once, and by the time it is over the overlay
    // must be down again.
    QCOMPARE(_f->overlay.timesShown() - before, loading == Loading::blocking ? 1 : 0);
    QVERIFY(!_f->overlay.visible());
  }
}

void TestPatientRepository::headersAndPaths() {
  QFETCH(Call, call);
  auto r = repo();
  call(r);
  const Request sent = lastRequest();
  QTEST(sent.method, "method");
  QTEST(sent.rawPath, "rawPath");
  // The scheme word is "Doctor", not the usual "Bearer".
  QCOMPARE(sent.header("authorization"), std::optional<QByteArray>("Doctor demo-token-1"));
  QCOMPARE(sent.header("accept"), std::optional<QByteArray>("application/json"));
  QCOMPARE(sent.header("content-type"), std::optional<QByteArray>("application/json"));
  // Only a bool is compared with the column, so a false row asks that the header is not "api/v3",
  // whether it is absent or holds something else.
  QTEST(sent.header("ver") == std::optional<QByteArray>("api/v3"), "versioned");
}

void TestPatientRepository::listCarriesEveryPresence() {
  const auto list = QCoro::waitFor(repo().fetchPatientRepo());
  QVERIFY(list.has_value());
  QCOMPARE(list->data.size(), 3);
  QCOMPARE(list->data[0].patientStatus.value(), EnumPatientStatus::offline);
  QCOMPARE(list->data[1].patientStatus.value(), EnumPatientStatus::online);
  QCOMPARE(list->data[2].patientStatus.value(), EnumPatientStatus::inSession);
  // A patient may have no last session yet. The missing date must leave an empty optional and not
  // spoil the list.
  QVERIFY(!list->data[2].lastSessionDate.has_value());
  QVERIFY(_f->snacks.shown.isEmpty());
}

// The standard list covers the three known presences. These two numbers belong to none of them and
// must be rejected, not mapped to the nearest one.
void TestPatientRepository::listWithAnUnknownPresenceIsOnlyLogged_data() {
  QTest::addColumn<nlohmann::json>("status");
  QTest::newRow("3") << nlohmann::json(3);
  QTest::newRow("-1") << nlohmann::json(-1);
}

void TestPatientRepository::listWithAnUnknownPresenceIsOnlyLogged() {
  QFETCH(nlohmann::json, status);
  // Changed after the routes were installed, which works because they read _data when the request
  // comes in. One bad patient out of three is enough to lose the whole list.
  _data.patients[1]["patientStatus"] = status;
  // Has to exist before the call, since it sees only the lines written during its lifetime.
  const LogMark log;
  QVERIFY(!QCoro::waitFor(repo().fetchPatientRepo()).has_value());
  QVERIFY(_f->snacks.shown.isEmpty());
  // The backend's mistake: one line naming the request and the field, no stack trace.
  QVERIFY(!log.handedToErrorHandling());
  QVERIFY(!log.contains(QStringLiteral("STACKTRACE")));
  const QStringList lines = log.lines();
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].contains(QStringLiteral("GET /api/v3/patient/all")), qPrintable(lines[0]));
  QVERIFY2(lines[0].contains(QStringLiteral("patientStatus")), qPrintable(lines[0]));
  QCOMPARE(lines[0].count(QLatin1Char('\n')), 0);
}

void TestPatientRepository::searchTextStaysOneSegment() {
  auto r = repo();
  QVERIFY(QCoro::waitFor(r.searchPatientRepo(QStringLiteral("a/b?c=1"))).has_value());
  QCOMPARE(lastRequest().rawPath, QStringLiteral("/api/v3/patient/search/a%2Fb%3Fc%3D1"));
  // Had the "?" gone out as it is, "c=1" would have ended up here as a query item and the search
  // would have been cut to "a/b".
  QVERIFY(lastRequest().query.isEmpty());
  const auto found = QCoro::waitFor(r.searchPatientRepo(QStringLiteral("ort")));
  QVERIFY(found.has_value());
  QCOMPARE(found->data.size(), 1);
  QCOMPARE(found->data[0].id, QStringLiteral("p2"));
}

// Two rules for a 200 answer are kept apart. List, record and update insist on "error" being
// present and false, so the noError body is refused; the two diagnosis calls refuse only an
// explicit true and parse the same body. The text shown for a refusal is built from the envelope's
// code and message.
void TestPatientRepository::successRules_data() {
  QTest::addColumn<QString>("endpoint");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("answered");
  QTest::addColumn<QStringList>("shown");
  const QByteArray noError = R"({"statusCode":200,"message":"Found","data":[]})";
  const QByteArray refused = R"({"statusCode":200,"error":true,"message":"Catalogue offline","data":[]})";
  // Valid JSON, but not an envelope: there is no message to quote, so the general "Bad Response"
  // text appears.
  const QByteArray list = R"([{"id":"p1"}])";
  QTest::newRow("list without error is refused") << "list" << noError << false << QStringList{"Error 200: Found"};
  QTest::newRow("list with error true") << "list" << refused << false << QStringList{"Error 200: Catalogue offline"};
  QTest::newRow("list answered with a JSON list")
      << "list" << list << false << QStringList{"Bad Response Invalid response received."};
  QTest::newRow("popular without error is parsed") << "popular" << noError << true << QStringList();
  QTest::newRow("popular with error true") << "popular" << refused << false << QStringList{"Error 200: Catalogue offline"};
  QTest::newRow("search without error is parsed") << "search" << noError << true << QStringList();
  QTest::newRow("search with error true") << "search" << refused << false << QStringList{"Error 200: Catalogue offline"};
  QTest::newRow("record without error is refused") << "record" << noError << false << QStringList{"Error 200: Found"};
  QTest::newRow("update without error is refused") << "update" << noError << false << QStringList{"Error 200: Found"};
  QTest::newRow("protocol update with error true") << "protocol" << refused << false
                                                   << QStringList{"Error 200: Catalogue offline"};
}

void TestPatientRepository::successRules() {
  QFETCH(QString, endpoint);
  QFETCH(QByteArray, body);
  // The same answer is scripted for all six routes, replacing the demo ones. Each row calls a
  // single endpoint, so the other five scripts stay unused.
  const auto answer = StandInBackend::raw(200, body);
  backend().script("GET", "/api/v3/patient/all", answer);
  backend().script("GET", "/api/v3/diagnosis/popular", answer);
  backend().script("GET", "/api/v3/diagnosis/search", answer);
  backend().script("GET", "/api/v3/patient/doc/:id", answer);
  backend().script("PATCH", "/api/v3/patient/update/:id", answer);
  backend().script("PATCH", "/api/v3/protocol", answer);
  auto r = repo();
  // Stays false if a row names an endpoint that has no branch below. Reads are reduced to whether
  // they hold a value, while the two update calls give a bool directly.
  bool answered = false;
  if (endpoint == "list") answered = QCoro::waitFor(r.fetchPatientRepo()).has_value();
  if (endpoint == "popular") answered = QCoro::waitFor(r.getPopularDiagnosesRepo("icd_10")).has_value();
  if (endpoint == "search") answered = QCoro::waitFor(r.searchDiagnosisRepo("f3", "icd_10")).has_value();
  if (endpoint == "record") answered = QCoro::waitFor(r.patientDetailsRepo("p1")).has_value();
  if (endpoint == "update") answered = QCoro::waitFor(r.updatePatientRepo(ordered_json::object(), "p1"));
  if (endpoint == "protocol") answered = QCoro::waitFor(r.updateProtocolRepo(ordered_json::object()));
  QTEST(answered, "answered");
  QTEST(_f->snacks.texts(), "shown");
}

void TestPatientRepository::diagnosisQueries() {
  auto r = repo();
  const auto popular = QCoro::waitFor(r.getPopularDiagnosesRepo(QStringLiteral("icd_11")));
  QVERIFY(popular.has_value());
  QCOMPARE(popular->data.size(), 2);
  QCOMPARE(popular->data[0].type, DiagnosisSearch::Type::ICD_11);
  // The caller passes only the type. The limit of 20 is added by the repository.
  QCOMPARE(lastRequest().query.queryItems(),
           (QList<QPair<QString, QString>>{{"type", "icd_11"}, {"limit", "20"}}));

  // The outer blanks are trimmed before sending, but the "&" inside must be escaped, or it would
  // end the search value and start a new query item.
  const auto found = QCoro::waitFor(r.searchDiagnosisRepo(QStringLiteral("  anxiety & stress "), QStringLiteral("icd_10")));
  QVERIFY(found.has_value());
  QCOMPARE(lastRequest().query.queryItems(QUrl::FullyDecoded),
           (QList<QPair<QString, QString>>{{"search", "anxiety & stress"}, {"type", "icd_10"}, {"limit", "20"}}));
  // The demo data has no match for the full phrase, so the answer is a valid, empty list. The
  // single word on the next line finds one entry.
  QCOMPARE(found->data.size(), 0);
  QCOMPARE(QCoro::waitFor(r.searchDiagnosisRepo(QStringLiteral(" anxiety "), QStringLiteral("icd_10")))->data.size(), 1);
}

void TestPatientRepository::recordIsRead() {
  const auto record = QCoro::waitFor(repo().patientDetailsRepo(QStringLiteral("p1")));
  QVERIFY(record.has_value());
  QCOMPARE(record->data.diagnosis.code, QStringLiteral("F32.1"));
  QCOMPARE(record->data.comorbidities.size(), 1);
  QCOMPARE(record->data.meta.meta["protocol_id"], "proto-11");
  QVERIFY(!QCoro::waitFor(repo().patientDetailsRepo(QStringLiteral("nobody"))).has_value());
  // Exactly one message for two calls: the successful read showed nothing, and the unknown id
  // showed the server's own text.
  QCOMPARE(_f->snacks.texts(), QStringList{"Error Patient not found"});
}

void TestPatientRepository::creationSendsTheBodyAndGivesTheIds() {
  NewPatientForm form;
  form.firstName = QStringLiteral("Dana");
  form.age = 40;
  form.sex = QStringLiteral("Female");
  form.handedness = QStringLiteral("Left");
  form.phoneNumber = QStringLiteral("5550199");
  const ordered_json body = form.toJson();
  auto r = repo();
  const auto created = create(r, body).result;
  QVERIFY(created.has_value());
  QCOMPARE(created->data.id, QStringLiteral("new-1"));
  QCOMPARE(created->data.patientId, QStringLiteral("PT-2001"));
  // The form's body must go out unchanged, including its null fields and the order of its keys.
  QCOMPARE(lastRequest().body, bodyText(body));
  // The creation route stored the new patient in _data, which shows that the backend took the
  // request in and did not just answer it.
  QVERIFY(_data.records.contains(QStringLiteral("new-1")));
}

// A creation is the exception among these calls: when the request itself fails, the error is
// logged and then passed on to the caller, and the repository shows nothing. The caller has to
// catch it and can get the server's text from getApiErrorMessage.
void TestPatientRepository::creationFailuresReachTheCaller() {
  NewPatientForm form;
  form.firstName = QStringLiteral("Ava");
  form.phoneNumber = QStringLiteral("5550101");  // already on file
  auto r = repo();
  const LogMark log;
  const auto refused = thrownAs<HttpException>(create(r, form.toJson()));
  QVERIFY2(refused.has_value(), "a refused creation must reach the caller");
  QCOMPARE(refused->response()->statusCode, 409);
  QCOMPARE(_f->api().getApiErrorMessage(*refused),
           std::optional<QString>("A patient with this phone number already exists"));
  QVERIFY(_f->snacks.shown.isEmpty());
  QVERIFY(log.handedToErrorHandling());

  // The status says success, but the body is no JSON. That too must reach the caller, as a reading
  // error and not as an HTTP error.
  backend().script("POST", "/api/v3/patient", StandInBackend::raw(201, "created"));
  QVERIFY(thrownAs<JsonReadError>(create(r, form.toJson())).has_value());
  QVERIFY(_f->snacks.shown.isEmpty());
}

// The second way a creation can fail: the request succeeds but the envelope refuses. Here nothing
// is thrown, the result is empty and the repository shows the message itself, so a caller that
// shows one as well would repeat it.
void TestPatientRepository::creationRefusedInTheEnvelopeShowsIt() {
  backend().script("POST", "/api/v3/patient",
                   StandInBackend::raw(200, R"({"statusCode":200,"error":true,"message":"Quota reached"})"));
  auto r = repo();
  const Creation creation = create(r, ordered_json::object());
  QVERIFY(!creation.result.has_value());
  QVERIFY(!creation.thrown);
  QCOMPARE(_f->snacks.texts(), QStringList{"Error 200: Quota reached"});
}

void TestPatientRepository::updateSendsTheChangedKeys() {
  PatientUpdateBody body;
  // The setters run in the opposite order to the expected body, and both values carry blanks: the
  // keys come out in a fixed order and the texts trimmed.
  body.setMedicalHistory(QStringLiteral(" Migraine ")).setFirstName(QStringLiteral("Avery "));
  QVERIFY(QCoro::waitFor(repo().updatePatientRepo(body.toJson(), QStringLiteral("p1"))));
  QCOMPARE(lastRequest().body, QByteArray(R"({"firstName":"Avery","medicalHistory":"Migraine"})"));
  QCOMPARE(_data.records[QStringLiteral("p1")]["firstName"], "Avery");
  // The same body against an unknown id gives false and the server's message. The list below has
  // one entry, so the first update was silent.
  QVERIFY(!QCoro::waitFor(repo().updatePatientRepo(body.toJson(), QStringLiteral("nobody"))));
  QCOMPARE(_f->snacks.texts(), QStringList{"Error Patient not found"});
}

// A patient without a protocol is a normal state that the backend reports as a 400. Such an answer
// becomes an empty calendar if its message holds the phrase in any letter case, or if there is no
// message to read. Any other failure gives no calendar.
void TestPatientRepository::calendarFailuresAreQuiet_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("emptyCalendar");
  QTest::addColumn<bool>("logged");
  const auto refusal = [](int status, const char* message) {
    return QByteArray::fromStdString(
        nlohmann::json({{"statusCode", status}, {"error", true}, {"message", message}}).dump());
  };
  QTest::newRow("400 not on a protocol") << 400 << refusal(400, "Patient is not on a protocol") << true << false;
  QTest::newRow("400 in another case") << 400 << refusal(400, "PATIENT IS NOT ON A PROTOCOL YET") << true << false;
  QTest::newRow("400 empty message") << 400 << refusal(400, "") << true << false;
  QTest::newRow("400 without message") << 400 << QByteArray(R"({"statusCode":400,"error":true})") << true << false;
  QTest::newRow("400 plain text") << 400 << QByteArray("Bad Request") << true << false;
  // Same status as the rows above, so here the message alone turns the answer into a failure.
  QTest::newRow("400 other message") << 400 << refusal(400, "Invalid patient id") << false << true;
  // The right phrase under another status does not count: a 404 is a failure whatever its text
  // says.
  QTest::newRow("404 not on a protocol") << 404 << refusal(404, "Patient is not on a protocol") << false << true;
  QTest::newRow("500") << 500 << refusal(500, "Internal server error") << false << true;
  // The one row without a calendar that also logs nothing: a refusal inside a 200 envelope is
  // dropped in silence.
  QTest::newRow("200 error true") << 200 << refusal(200, "Patient is not on a protocol") << false << false;
  QTest::newRow("200 not an object") << 200 << QByteArray("[]") << false << true;
  // A missing list of sessions is treated as an unreadable answer, not as a calendar without
  // sessions.
  QTest::newRow("200 without sessions")
      << 200 << QByteArray(R"({"statusCode":200,"error":false,"message":"ok","data":{"totalSessions":1}})") << false
      << true;
}

void TestPatientRepository::calendarFailuresAreQuiet() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(bool, emptyCalendar);
  QFETCH(bool, logged);
  backend().script("GET", "/api/v3/protocol/sessions/:id", StandInBackend::raw(status, body));
  const LogMark log;
  // The empty calendar is dated at the moment of the call. One millisecond of slack keeps the
  // later comparison from failing over clock rounding.
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  const auto calendar = QCoro::waitFor(repo().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
  QCOMPARE(calendar.has_value(), emptyCalendar);
  if (calendar) {
    // The HTTP status was 400, yet the calendar says 200 with no error and an empty message: the
    // repository builds this object itself and copies nothing from the refusal.
    QCOMPARE(calendar->statusCode, 200);
    QCOMPARE(calendar->error, false);
    QCOMPARE(calendar->message, QString());
    QCOMPARE(calendar->data.totalSessions, 0);
    QCOMPARE(calendar->data.totalDays, 0);
    QCOMPARE(calendar->data.type, QString());
    QVERIFY(calendar->data.sessions.isEmpty());
    QVERIFY(calendar->data.setDate.toDateTime() >= before);
  }
  QVERIFY(_f->snacks.shown.isEmpty());
  // The column decides both ways: a row marked false fails if the line does appear. No row may go
  // through the general error handling.
  QCOMPARE(log.contains(QStringLiteral("fetchCalendar: ")), logged);
  QVERIFY(!log.handedToErrorHandling());
}

// The sessions arrive as s3, s1, s2 and must come out by their scheduled time.
void TestPatientRepository::calendarIsReadInOrder() {
  const nlohmann::json data = {
      {"totalSessions", 3}, {"totalDays", 3}, {"type", "CUSTOM"}, {"setDate", "2025-03-01T08:00:00.000Z"},
      {"sessions", nlohmann::json::array({
                       {{"id", "s3"}, {"scheduledAt", "2025-03-05T09:00:00.000Z"}, {"status", "SCHEDULED"}},
                       {{"id", "s1"}, {"scheduledAt", "2025-03-01T09:00:00.000Z"}, {"status", "COMPLETED"}},
                       {{"id", "s2"}, {"scheduledAt", "2025-03-02T09:00:00.000Z"}, {"status", "MISSED"}},
                   })}};
  backend().script("GET", "/api/v3/protocol/sessions/:id", StandInBackend::ok(data));
  const auto calendar = QCoro::waitFor(repo().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
  QVERIFY(calendar.has_value());
  QCOMPARE(calendar->data.sessions.size(), 3);
  QCOMPARE(calendar->data.sessions[0].id, std::optional<QString>("s1"));
  // s3 falls on 5 March, the fifth date from the start on 1 March, but it is day 3: dates without
  // a session in between are not counted.
  QCOMPARE(calendar->data.sessions[2].day, 3);
}

void TestPatientRepository::pastProtocolFailuresAreOnlyLogged_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("server error") << 500 << QByteArray(R"({"statusCode":500,"error":true,"message":"Boom"})")
                                << QStringList();
  QTest::newRow("not an object") << 200 << QByteArray("[]") << QStringList();
  // Everything else about this protocol is filled in. A single missing field makes the whole
  // history unreadable, and no shortened list is returned.
  QTest::newRow("protocol without createdAt")
      << 200
      << QByteArray(R"({"statusCode":200,"error":false,"message":"ok","data":[{"_id":"pr-1","total_sessions":2,)"
                    R"("totalDays":2,"session_plan":[],"sessionType":"CUSTOM","setDate":"2025-01-01T00:00:00.000Z"}]})")
      << QStringList();
}

// All rows expect no message at all, even for a 500 with readable text. The only trace is a log
// line under the call's own name, outside the general error handling.
void TestPatientRepository::pastProtocolFailuresAreOnlyLogged() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  backend().script("GET", "/api/v3/protocol/:id", StandInBackend::raw(status, body));
  const LogMark log;
  QVERIFY(!QCoro::waitFor(repo().fetchPastSessions(QStringLiteral("p1"))).has_value());
  QTEST(_f->snacks.texts(), "shown");
  QVERIFY(log.contains(QStringLiteral("fetchPastSessions: ")));
  QVERIFY(!log.handedToErrorHandling());
}

// An observation counts as saved only when a readable envelope says "error" false. A 2xx status is
// not enough, because the doctor would then believe that a note was stored when nothing confirmed
// it.
void TestPatientRepository::observationIsSavedOnlyWhenTheEnvelopeSaysSo_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<std::optional<QByteArray>>("body");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("200 accepted in the envelope")
      << 200 << std::optional<QByteArray>(R"({"statusCode":200,"error":false,"message":"Observation saved"})")
      << true << QStringList();
  // The empty optional means an answer with no body at all. There is no envelope to confirm the
  // saving, so even a 204 is a failure.
  QTest::newRow("204 without a body") << 204 << std::optional<QByteArray>() << false
                                      << QStringList{"Bad Response Invalid response received."};
  QTest::newRow("200 refusing in the envelope")
      << 200 << std::optional<QByteArray>(R"({"statusCode":200,"error":true,"message":"x"})") << false
      << QStringList{"Error 200: x"};
  QTest::newRow("200 plain text") << 200 << std::optional<QByteArray>("saved") << false
                                  << QStringList{"Bad Response Invalid response received."};
  // A network's sign-in page can answer in place of the backend with status 200. HTML is no
  // envelope, so it must not pass as a saved note.
  QTest::newRow("200 a portal's page")
      << 200 << std::optional<QByteArray>("<html><body>Sign in to the guest network</body></html>") << false
      << QStringList{"Bad Response Invalid response received."};
  // An HTTP failure shows the message without a number, "Error Boom", while the refusal in a 200
  // envelope above carries one, "Error 200: x".
  QTest::newRow("500") << 500 << std::optional<QByteArray>(R"({"statusCode":500,"error":true,"message":"Boom"})")
                       << false << QStringList{"Error Boom"};
}

void TestPatientRepository::observationIsSavedOnlyWhenTheEnvelopeSaysSo() {
  QFETCH(int, status);
  QFETCH(std::optional<QByteArray>, body);
  // Filled in field by field so that the body can stay absent for the 204 row.
  StandInBackend::Answer answer;
  answer.status = status;
  answer.body = body;
  backend().script("PATCH", "/api/v3/session-instance/doc/:id", answer);
  QTEST(QCoro::waitFor(repo().updatePatientInstance(QStringLiteral("Calm, tolerated well"), QStringLiteral("si-301"))),
        "saved");
  QCOMPARE(lastRequest().body, QByteArray(R"({"observation":"Calm, tolerated well"})"));
  QTEST(_f->snacks.texts(), "shown");
}

void TestPatientRepository::sessionInstanceProtocolAndResources() {
  auto r = repo();
  const auto instance = QCoro::waitFor(r.patientSessionInstance(QStringLiteral("si-301")));
  QVERIFY(instance.has_value());
  QCOMPARE(instance->data.id, QStringLiteral("si-301"));
  QVERIFY(QCoro::waitFor(r.updatePatientInstance(QStringLiteral("Mild tingling"), QStringLiteral("si-301"))));
  // Looks into the demo data to see that the PATCH changed the stored session instance, not just
  // that it was accepted.
  QCOMPARE(_data.sessionInstances[QStringLiteral("si-301")]["observation"], "Mild tingling");

  ordered_json protocol;
  protocol["patientId"] = "p1";
  protocol["sessions"] = ordered_json::array();
  QVERIFY(QCoro::waitFor(r.updateProtocolRepo(protocol)));
  // The protocol body is the caller's own and is passed on as it is, with "patientId" before
  // "sessions".
  QCOMPARE(lastRequest().body, bodyText(protocol));

  const auto resources = QCoro::waitFor(r.fetchDoctorResourcesRepo());
  QVERIFY(resources.has_value());
  QCOMPARE(resources->data.size(), 1);
  QVERIFY(_f->snacks.shown.isEmpty());
}

void TestPatientRepository::csvDownloadSendsNoHeadersAndReportsProgress() {
  ProgressRecorder progress;
  // The presenter is global, so the recorder takes the place of the fixture's overlay for all code
  // until it is swapped back.
  LoadingOverlay::setPresenter(&progress);
  const auto text = QCoro::waitFor(repo().downloadCSVRepo(presignedAddress(backend(), _data.csvPath)));
  // Read before dismissAll(), which would clear the count. The clean-up then runs ahead of the
  // checks: a failing QCOMPARE leaves the test at once, and the global pointer would go on
  // pointing at a recorder that no longer exists.
  const int pending = LoadingOverlay::pending();
  LoadingOverlay::dismissAll();
  LoadingOverlay::setPresenter(&_f->overlay);
  QCOMPARE(text, std::optional<QByteArray>(QByteArray(_data.csv)));

  const Request sent = lastRequest();
  QCOMPARE(sent.path, _data.csvPath);
  // A presigned address carries its own permission in the URL, so the doctor's token and the API
  // headers must not go along to the storage host.
  QVERIFY(!sent.header("authorization"));
  QVERIFY(!sent.header("ver"));
  QVERIFY(!sent.header("content-type"));
  QVERIFY(!progress.steps.isEmpty());
  // How many steps come before depends on how the data arrives, so only the final one is fixed.
  QCOMPARE(progress.steps.last(), qMakePair(1.0, QStringLiteral("100%")));
  // The caller owns the overlay around a download; the download itself adds no show of its own.
  QCOMPARE(pending, 0);
}

void TestPatientRepository::csvDownloadInTheBackgroundShowsNoProgress() {
  ProgressRecorder progress;
  LoadingOverlay::setPresenter(&progress);
  // The same download as in the test before, with the loading mode as the only difference. The
  // file must still arrive whole, but no progress step may reach the presenter.
  PatientRepository background(_f->api().client(), [] { return doctorController().token(); },
                               [this] { return &_f->gate; }, Loading::background);
  const auto text = QCoro::waitFor(background.downloadCSVRepo(presignedAddress(backend(), _data.csvPath)));
  const int pending = LoadingOverlay::pending();
  LoadingOverlay::dismissAll();
  LoadingOverlay::setPresenter(&_f->overlay);
  QCOMPARE(text, std::optional<QByteArray>(QByteArray(_data.csv)));
  QVERIFY(progress.steps.isEmpty());
  QCOMPARE(pending, 0);
}

void TestPatientRepository::csvDownloadFollowsNoRedirect() {
  const LogMark log;
  QVERIFY(!QCoro::waitFor(repo().downloadCSVRepo(presignedAddress(backend(), _data.movedCsvPath))).has_value());
  // One request to the old address and none to the new one: the redirect answer itself is taken as
  // a bad response, shown and logged as an error.
  QCOMPARE(backend().requestsTo("GET", _data.movedCsvPath).size(), 1);
  QVERIFY(backend().requestsTo("GET", _data.csvPath).isEmpty());
  QCOMPARE(_f->snacks.texts(), QStringList{"Bad Response Invalid response received."});
  QVERIFY(log.handedToErrorHandling());
}

// The table cannot know the file's size, so it gives the distance to it. For a file of 100 bytes,
// -1 means a cap of 99, which fails, and 0 means a cap of 100, which passes: the cap itself is
// still allowed.
void TestPatientRepository::csvDownloadOverItsCapFailsCleanly_data() {
  QTest::addColumn<qint64>("spare");  // the cap less the file's size
  QTest::addColumn<bool>("delivered");
  QTest::newRow("one byte over") << qint64(-1) << false;
  // The smallest qint64 is a marker and not a distance; the test turns it into a cap of 1. Adding
  // it to the size would give a hugely negative cap.
  QTest::newRow("a cap of one byte") << std::numeric_limits<qint64>::min() << false;
  QTest::newRow("exactly the cap") << qint64(0) << true;
}

void TestPatientRepository::csvDownloadOverItsCapFailsCleanly() {
  QFETCH(qint64, spare);
  QFETCH(bool, delivered);
  const QByteArray file(_data.csv);
  const LogMark log;
  const qint64 cap = spare == std::numeric_limits<qint64>::min() ? 1 : file.size() + spare;
  const auto text = QCoro::waitFor(repo().downloadCSVRepo(presignedAddress(backend(), _data.csvPath), cap));
  QCOMPARE(text, delivered ? std::optional<QByteArray>(file) : std::nullopt);
  // Message and error log both go with the failure: a refused file shows and logs something, a
  // delivered one does neither. No partial content is returned.
  QCOMPARE(_f->snacks.shown.isEmpty(), delivered);
  QCOMPARE(log.handedToErrorHandling(), !delivered);
}

void TestPatientRepository::csvDownloadWhileOfflineAsksThenTries() {
  _f->gate.online = false;
  const auto text = QCoro::waitFor(repo().downloadCSVRepo(presignedAddress(backend(), _data.csvPath)));
  QCOMPARE(_f->gate.dialogsShown, 1);
  QCOMPARE(text, std::optional<QByteArray>(QByteArray(_data.csv)));

  // A download that then fails gives nothing.
  backend().script("GET", _data.csvPath, StandInBackend::raw(403, "<Error><Code>AccessDenied</Code></Error>"));
  QVERIFY(!QCoro::waitFor(repo().downloadCSVRepo(presignedAddress(backend(), _data.csvPath))).has_value());
  // The count includes the first download, so the dialog appeared once for each of the two
  // attempts and was not skipped the second time.
  QCOMPARE(_f->gate.dialogsShown, 2);
}

// In the first row the API is on https and the file address on plain http, which is refused. The
// other tests download over http because their API base is http as well. The remaining rows fail
// on the address itself.
void TestPatientRepository::csvDownloadRefusesUnsafeAddresses_data() {
  QTest::addColumn<QString>("apiBase");
  QTest::addColumn<QString>("address");  // "%1" is the stand-in backend's http address
  QTest::newRow("http when the backend is https") << "https://api.clinic.test" << "%1";
  QTest::newRow("file address") << "%1" << "file:///etc/passwd";
  QTest::newRow("ftp address") << "%1" << "ftp://127.0.0.1/eeg.csv";
  QTest::newRow("no address") << "%1" << "";
}

void TestPatientRepository::csvDownloadRefusesUnsafeAddresses() {
  QFETCH(QString, apiBase);
  QFETCH(QString, address);
  const QString local = presignedAddress(backend(), _data.csvPath);
  HttpOptions options;
  options.baseUrl = apiBase.arg(backend().baseUrl());
  HttpClient client(options);
  PatientRepository repository(client, [] { return QString(); }, [this] { return &_f->gate; });
  // Empties the record so that the check below speaks only of the download: a refused address must
  // not cause any request.
  backend().clearRequests();
  // Only the first row has a "%1" to fill in. The other addresses come out of arg() unchanged.
  QVERIFY(!QCoro::waitFor(repository.downloadCSVRepo(address.arg(local))).has_value());
  QVERIFY(backend().requests().isEmpty());
  QVERIFY(_f->snacks.shown.isEmpty());
}

void TestPatientRepository::downloadProgressText_data() {
  QTest::addColumn<qint64>("received");
  QTest::addColumn<qint64>("total");
  QTest::addColumn<ProgressSteps>("shown");
  QTest::newRow("a quarter") << qint64(512) << qint64(2048) << ProgressSteps{{0.25, "25%"}};
  // The fraction is handed on unrounded and only the text is rounded: 2/3 is 66.67 percent and
  // reads "67%". The doubles are compared exactly, which works because the expected value comes
  // from the same division.
  QTest::newRow("two thirds rounds up") << qint64(2) << qint64(3)
                                        << ProgressSteps{{2.0 / 3.0, "67%"}};
  QTest::newRow("one third rounds down") << qint64(1) << qint64(3)
                                         << ProgressSteps{{1.0 / 3.0, "33%"}};
  // A total of -1 means that the server gave no length. Like the total of 0 below, it allows no
  // meaningful fraction, so no step is reported at all.
  QTest::newRow("length not announced") << qint64(512) << qint64(-1) << ProgressSteps{};
  QTest::newRow("empty file") << qint64(0) << qint64(0) << ProgressSteps{};
}

void TestPatientRepository::downloadProgressText() {
  QFETCH(qint64, received);
  QFETCH(qint64, total);
  ProgressRecorder progress;
  LoadingOverlay::setPresenter(&progress);
  PatientRepository::showDownloadProgress(received, total);
  // The recorder is taken out before dismissAll(), so nothing but the call above can have added to
  // its steps.
  LoadingOverlay::setPresenter(&_f->overlay);
  LoadingOverlay::dismissAll();
  QTEST(progress.steps, "shown");
}

void TestPatientRepository::creationBody() {
  NewPatientForm form;
  form.firstName = QStringLiteral("  Dana ");
  // A text of blanks only is trimmed to nothing and sent as null, the same as a field that was
  // never filled in.
  form.lastName = QStringLiteral("   ");
  form.age = 40;
  form.sex = QStringLiteral(" Female");
  form.handedness = QStringLiteral("AMBIDEXTROUS ");
  form.emailId = QStringLiteral(" dana@mail.test ");
  form.diagnosis.icdType = QStringLiteral("ICD 11");
  form.diagnosis.diagnosisName = QStringLiteral("Single episode depressive disorder");
  form.diagnosis.code = QStringLiteral("6A70");
  form.diagnosis.diagnosisId = QStringLiteral("dx-6a70");
  // Type, name and code are there for the form alone. Just the id "dx-f411" goes out in the list
  // of comorbidities.
  form.diagnosis.comorbidities = {{"ICD 10", "Generalized anxiety disorder", "F41.1", QStringLiteral("dx-f411")}};
  // The year is passed in so that the result does not change with the calendar: 2025 - 40 gives
  // 1985, sent as 1 January at midnight UTC. Unset fields go out as null, except the medication,
  // which becomes an empty list. Sex and handedness are put in lower case, and "ICD 11" becomes
  // "icd_11".
  QCOMPARE(bodyText(form.toJson(2025)),
           QByteArray(R"({"firstName":"Dana","lastName":null,"dob":"1985-01-01T00:00:00.000Z","sex":"female",)"
                      R"("handedness":"ambidextrous","address":null,"emailId":"dana@mail.test","phoneNumber":null,)"
                      R"("emergencyContactName":null,"emergencyContactNumber":null,"monthlyIncome":null,)"
                      R"("occupation":null,"education":null,"maritalStatus":null,"medicalHistory":null,)"
                      R"("diagnosis":{"diagnosisId":"dx-6a70","code":"6A70","type":"icd_11","remarks":null},)"
                      R"("comorbidities":["dx-f411"],"currentMedication":[],"referrerDetails":null,)"
                      R"("supportPersonDetails":null})"));
}

// The setters are called in a different order from the expected text, so the order must come from
// the body and not from the caller. Unlike a creation, an update contains only the keys that were
// set.
void TestPatientRepository::updateBodyKeepsTheBackendsOrder() {
  DiagnosisFormData diagnosis;
  diagnosis.comorbidities = {{"ICD 10", "Generalized anxiety disorder", "F41.1", QStringLiteral("dx-f411")}};
  PatientUpdateBody body;
  // One form feeds two keys. It holds comorbidities but no main diagnosis, so "diagnosis" is sent
  // as an explicit null beside the filled list.
  body.setComorbidities(diagnosis)
      .setDiagnosis(diagnosis)
      .setCurrentMedication({{QStringLiteral("Sertraline"), 37.5, QStringLiteral("6 months")}})
      .setEmergencyContactNumber(QStringLiteral("+1 (555) 014-2"))
      .setMonthlyIncome(EnumMonthlyIncome::between_1L_and_5L)
      .setEducation(EnumEducation::higher_secondary)
      .setAge(35, 2025)
      .setLastName(QStringLiteral(" Stone "));
  QVERIFY(!body.isEmpty());
  // Age 35 in 2025 gives 1990-01-01, here without the time that a creation adds. The phone number
  // keeps its digits only, so "+1 (555) 014-2" becomes "15550142".
  QCOMPARE(bodyText(body.toJson()),
           QByteArray(R"({"lastName":"Stone","dob":"1990-01-01","education":"higher_secondary",)"
                      R"("monthlyIncome":"between_1L_and_5L","emergencyContactNumber":"15550142",)"
                      R"("currentMedication":[{"medicineName":"Sertraline","dosageInMG":37.5,"duration":"6 months"}],)"
                      R"("diagnosis":null,"comorbidities":["dx-f411"]})"));
  // A body on which no setter was called reports itself as empty, so a caller can tell that there
  // is nothing to send.
  QVERIFY(PatientUpdateBody().isEmpty());
}

QTEST_GUILESS_MAIN(TestPatientRepository)
#include "tst_patient_repository.moc"

#include <QCoro/QCoroTask>
#include <QTest>

#include "core/utils/app_logger.h"
#include "data/repositories/doctor_repository.h"
#include "state/api_client_controller.h"
#include "support/api_fixture.h"

class TestDoctorRepository : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ApiFixture> _f;
  // Builds a new repository on the current fixture's client at each call, so it works only between
  // init() and cleanup(), while _f is set.
  DoctorRepository repo() { return DoctorRepository(_f->api().client()); }

 private slots:
  void init() { _f = std::make_unique<ApiFixture>(); }
  void cleanup() { _f.reset(); }

  void loginGivesTheToken() {
    ordered_json credentials;
    credentials["emailId"] = _f->data.doctorEmail.toStdString();
    credentials["password"] = _f->data.doctorPassword.toStdString();
    // waitFor runs the event loop until the coroutine is finished, so the request is already
    // recorded when the next line asks for the last one.
    QCOMPARE(QCoro::waitFor(repo().loginRepo(credentials)), _f->data.token);
    const auto sent = _f->backend().requests().last();
    // Comparing the dumped texts instead of the JSON values lets QCOMPARE print both bodies when
    // they differ.
    QCOMPARE(QByteArray::fromStdString(sent.json().dump()),
             QByteArray::fromStdString(credentials.dump()));
  }

  // All rows answer with HTTP 200, so the body alone decides. With "error" false but no usable
  // token the login fails silently; with "error" true the message is shown behind the envelope's
  // status code, as in "Error 200: Account locked".
  void loginFailures_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("no data") << QByteArray(R"({"statusCode":200,"error":false,"message":"ok"})") << QStringList();
    QTest::newRow("token not text") << QByteArray(R"({"statusCode":200,"error":false,"message":"ok","data":{"token":5}})") << QStringList();
    QTest::newRow("refused") << QByteArray(R"({"statusCode":200,"error":true,"message":"Account locked"})")
                             << QStringList{"Error 200: Account locked"};
  }
  void loginFailures() {
    QFETCH(QByteArray, body);
    _f->backend().script("POST", "/api/v3/doctor/login", StandInBackend::raw(200, body));
    // The scripted answer does not depend on the credentials, so an empty object will do. A failed
    // login is an empty string, not an exception.
    QCOMPARE(QCoro::waitFor(repo().loginRepo(ordered_json::object())), QString());
    QTEST(_f->snacks.texts(), "shown");
  }

  void wrongPasswordShowsTheServerMessage() {
    ordered_json credentials;
    credentials["emailId"] = _f->data.doctorEmail.toStdString();
    credentials["password"] = "nope";
    QCOMPARE(QCoro::waitFor(repo().loginRepo(credentials)), QString());
    QCOMPARE(_f->snacks.texts(), QStringList{"Error Invalid email or password"});
  }

  // A failed request is no fault of this program, whatever its status: one log line, no stack trace.
  void failuresInTheLog_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("wrong password") << 401;
    QTest::newRow("unknown address") << 404;
    QTest::newRow("server fault") << 500;
  }
  void failuresInTheLog() {
    QFETCH(int, status);
    // The envelope says statusCode 0 while the HTTP status is 401, 404 or 500, so the "statusCode:
    // 401" expected in the log can only come from the HTTP answer.
    _f->backend().script("POST", "/api/v3/doctor/login",
                         StandInBackend::raw(status, R"({"statusCode":0,"error":true,"message":"No such doctor"})"));
    // The log keeps only its last lines, so what came after is found by a marker.
    const QString marker = QStringLiteral("before login %1").arg(status);
    // The status is part of the marker, so a row cannot mistake the marker of an earlier row,
    // still in the shared log, for its own.
    AppLogger::warn(QStringLiteral("TEST"), marker);
    QCOMPARE(QCoro::waitFor(repo().loginRepo(ordered_json::object())), QString());
    const QStringList lines = AppLogger::recentLines();
    // Searches from the newest line backwards, so the distance from crbegin() is the number of
    // lines written after the marker.
    const auto at = std::find_if(lines.crbegin(), lines.crend(), [&marker](const QString& l) { return l.contains(marker); });
    QVERIFY(at != lines.crend());
    // With 10 lines and the marker at index 7, the reverse distance is 2 and mid(8) leaves the two
    // lines that followed it.
    const QStringList added = lines.mid(lines.size() - (at - lines.crbegin()));
    QCOMPARE(added.size(), 1);
    QVERIFY2(!added[0].contains(QLatin1String("STACKTRACE")), qPrintable(added[0]));
    QVERIFY2(!added[0].contains(QLatin1String("[ERROR")), qPrintable(added[0]));
    QVERIFY2(added[0].contains(QStringLiteral("statusCode: %1").arg(status)), qPrintable(added[0]));
    QVERIFY2(added[0].contains(QStringLiteral("No such doctor")), qPrintable(added[0]));
    // An entry of the list could itself hold several lines, so a list size of 1 is not enough to
    // prove a single log line.
    QCOMPARE(added[0].count(QLatin1Char('\n')), 0);
  }

  // A missing "error" key counts as a refusal here, even with status 200 and a friendly message:
  // only an explicit false would let the answer through.
  void forgottenPasswordWithoutErrorKeyIsARefusal() {
    _f->backend().script("POST", "/api/v3/doctor/forgot-password",
                         StandInBackend::raw(200, R"({"statusCode":200,"message":"sent"})"));
    QVERIFY(!QCoro::waitFor(repo().forgotPasswordRepo(QStringLiteral("a@b.co"))).has_value());
    QCOMPARE(_f->snacks.texts(), QStringList{"Error 200: sent"});
  }

  void passwordStepsSendTheirBodiesInOrder() {
    auto r = repo();
    const auto forgot = QCoro::waitFor(r.forgotPasswordRepo(_f->data.doctorEmail));
    QVERIFY(forgot.has_value());
    QCOMPARE((*forgot)["message"].get<std::string>(), std::string("OTP sent to your email"));
    QVERIFY(QCoro::waitFor(r.verifyOtpRepo(_f->data.doctorEmail, _f->data.otp)).has_value());
    QVERIFY(QCoro::waitFor(r.resetPasswordRepo(_f->data.doctorEmail, _f->data.otp, "N3w-pass", "N3w-pass")).has_value());
    const auto reset = _f->backend().requests().last();
    // The text is compared byte for byte, which fixes the key order too. It spells out the
    // fixture's default address and one-time code, so changing those defaults means changing this
    // line.
    QCOMPARE(reset.body, QByteArray(R"({"email":"doctor@clinic.test","otp":"123456","password":"N3w-pass","confirmPassword":"N3w-pass"})"));
  }

  void doctorRecordNeedsTheToken() {
    QVERIFY(!QCoro::waitFor(repo().fetchDoctorDetailsRepo()).has_value());
    // The call without a token may have shown a message. Clearing it makes the last check speak
    // for the second call alone.
    _f->snacks.shown.clear();
    _f->useToken();
    const auto doctor = QCoro::waitFor(repo().fetchDoctorDetailsRepo());
    // QVERIFY leaves the test when it fails, so the dereference below is never reached with an
    // empty optional.
    QVERIFY(doctor.has_value());
    QCOMPARE(doctor->data->id, QStringLiteral("42"));
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void statsAskForTheLocalDate() {
    _f->useToken();
    QVERIFY(QCoro::waitFor(repo().fetchDoctorStatsRepo(QDate(2025, 3, 4))).has_value());
    const auto sent = _f->backend().requests().last();
    QCOMPARE(sent.path, QStringLiteral("/api/v3/doctor/stats"));
    // Month 3 and day 4 show both the zero padding and the order: year, month, day.
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("date")), QStringLiteral("2025-03-04"));
  }

  void statsTimeOutQuietly() {
    _f->useToken();
    // The limit is a static member shared by all repositories, so the old value is kept and put
    // back for later tests. 200 ms keeps the wait on the stalled answer short.
    const int saved = DoctorRepository::kStatsReceiveTimeoutMs;
    DoctorRepository::kStatsReceiveTimeoutMs = 200;
    StandInBackend::Answer stall;
    stall.stall = true;
    _f->backend().script("GET", "/api/v3/doctor/stats", stall);
    const QStringList logBefore = AppLogger::recentLines();
    QVERIFY(!QCoro::waitFor(repo().fetchDoctorStatsRepo()).has_value());
    DoctorRepository::kStatsReceiveTimeoutMs = saved;
    QVERIFY(_f->snacks.shown.isEmpty());
    // The whole list is compared, so a line of any level, even a warning, would fail the test.
    QCOMPARE(AppLogger::recentLines(), logBefore);
  }

  // The counterpart of the timeout: the same call does show a message when the gate reports no
  // connection. No token is set, since the outcome does not depend on one.
  void statsOfflineTakesTheCommonPath() {
    _f->gate.online = false;
    QVERIFY(!QCoro::waitFor(repo().fetchDoctorStatsRepo()).has_value());
    QCOMPARE(_f->snacks.texts(), QStringList{"Connection Error Please check your internet connection."});
  }

  void scheduleAsksForTheWholeDateTime() {
    _f->useToken();
    const auto schedule = QCoro::waitFor(repo().doctorScheduleRepo(QDateTime(QDate(2025, 3, 4), QTime(0, 0))));
    QVERIFY(schedule.has_value());
    QCOMPARE(schedule->data.size(), 2);
    QCOMPARE(schedule->data[1].duration, 30);
    const auto sent = _f->backend().requests().last();
    // The route really is spelled "calender". The time travels in the path with milliseconds and
    // without an offset, even at midnight.
    QCOMPARE(sent.path, QStringLiteral("/api/v3/doctor/calender/2025-03-04T00:00:00.000"));
  }

  void scheduleEntryWithoutPatientNameIsOnlyLogged() {
    _f->useToken();
    // The demo schedule has two entries and only the first is damaged, yet the whole schedule is
    // given up: there is no partial result.
    _f->data.schedule[0].erase("patientName");
    QVERIFY(!QCoro::waitFor(repo().doctorScheduleRepo(QDateTime::currentDateTime())).has_value());
    QVERIFY(_f->snacks.shown.isEmpty());
  }

  void sessionLogQueryKeepsItsOrderAndValues() {
    _f->useToken();
    QVERIFY(QCoro::waitFor(repo().doctorAllSessionsRepo(QStringLiteral("COMPLETED"), QStringLiteral("2025-02-04T00:00:00.000"),
                                                        QStringLiteral("2025-03-04T23:59:59.000+05:30")))
                .has_value());
    const auto sent = _f->backend().requests().last();
    // The list keeps the order in which the items were sent, so checking by index checks the order
    // as well. Full decoding turns sequences such as %3A back into plain characters before the
    // comparison.
    const auto items = sent.query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0], qMakePair(QStringLiteral("status"), QStringLiteral("COMPLETED")));
    QCOMPARE(items[1], qMakePair(QStringLiteral("startDate"), QStringLiteral("2025-02-04T00:00:00.000")));
    // The "+" of an offset survives instead of turning into a blank.
    QCOMPARE(items[2], qMakePair(QStringLiteral("endDate"), QStringLiteral("2025-03-04T23:59:59.000+05:30")));
  }
};

// Provides a main() with a QCoreApplication, whose event loop waitFor and the network code need,
// but without a GUI. The moc include below is required because a Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestDoctorRepository)
#include "tst_doctor_repository.moc"

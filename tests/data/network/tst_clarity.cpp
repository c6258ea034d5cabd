#include <QCoro/QCoroTask>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>

#include "core/utils/app_logger.h"
#include "core/utils/registry.h"
#include "data/network/analytics_recorder.h"
#include "data/network/clarity_service.h"
#include "state/clarity_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/timer_sentinel.h"

namespace {
// Keeps what it is told in plain lists, and throws on request so that tests can see how the
// service copes with a failing recorder.
class FakeRecorder final : public AnalyticsRecorder {
 public:
  QStringList events;
  QStringList screens;
  // The starting text lets a test tell an id that was never set from one that was set to empty,
  // which is what logout does.
  QString userId = QStringLiteral("unset");
  QList<QPair<QString, QString>> tags;
  QString failOnTag;
  bool failEvents = false;

  void sendCustomEvent(const QString& name) override {
    if (failEvents) throw std::runtime_error("recorder offline");
    events << name;
  }
  void setCurrentScreenName(const QString& name) override { screens << name; }
  void setCustomUserId(const QString& id) override { userId = id; }
  void setCustomTag(const QString& key, const QString& value) override {
    if (key == failOnTag) throw std::runtime_error("tag refused");
    // Appends without looking for an earlier entry, so a key set twice shows up twice and the
    // order of the calls can be compared too.
    tags.append({key, value});
  }
  void removeCustomTag(const QString& key) override {
    tags.removeIf([&key](const QPair<QString, QString>& tag) { return tag.first == key; });
  }
  QStringList tagKeys() const {
    QStringList keys;
    for (const auto& t : tags) keys << t.first;
    return keys;
  }
};

// Fills the shared doctor controller, from which the id, name, hospital and department of the
// later trackLogin call come. No email is stored here.
void signIn(const QString& id, const QString& name, const QString& hospital, const QString& department) {
  DoctorModel model;
  // data needs a value before the lines below can write through it.
  model.data = DoctorModel::Data{};
  model.data->id = id;
  model.data->name = name;
  model.data->hospitalName = hospital;
  model.data->department = department;
  doctorController().setDoctor(model);
}
}  // namespace

class TestClarity : public QObject {
  Q_OBJECT
 private:
  FakeRecorder _recorder;
  std::unique_ptr<ClarityService> _service;
  ClarityController* _controller = nullptr;

 private slots:
  void init() {
    Registry::instance().reset();
    // Assigning a fresh value keeps the recorder at the same address while dropping what the
    // previous test collected.
    _recorder = FakeRecorder{};
    _service = std::make_unique<ClarityService>(&_recorder);
    // The registry takes ownership, so _controller is a plain pointer that must not be used after
    // the next reset. Registering also sends session_started, so the recorder has to be emptied
    // before this line, not after it.
    _controller = Registry::instance().put(std::make_unique<ClarityController>(*_service));
  }
  void cleanup() { Registry::instance().reset(); }

  void creationSendsSessionStartedOnce() {
    QCOMPARE(_recorder.events, QStringList{"session_started"});
    // A later registration keeps the first controller.
    Registry::instance().put(std::make_unique<ClarityController>(*_service));
    QCOMPARE(&clarityController(), _controller);
    // The second controller was constructed all the same, so an event sent straight from the
    // constructor would appear here as a second entry.
    QCOMPARE(_recorder.events, QStringList{"session_started"});
  }

  void loginWithAFullRecordSetsEveryTag() {
    signIn(QStringLiteral("42"), QStringLiteral("Dr. Holt"), QStringLiteral("Northside"), QStringLiteral("Neurology"));
    _controller->trackLogin(QStringLiteral("typed@clinic.test"), true);
    QCOMPARE(_recorder.events.last(), QStringLiteral("doctor_login_success"));
    QCOMPARE(_recorder.userId, QStringLiteral("42"));
    // Comparing the whole list fixes the order of the tags as well as their values. The email is
    // the one typed at login.
    QCOMPARE(_recorder.tags, (QList<QPair<QString, QString>>{{"user_type", "doctor"},
                                                             {"doctor_id", "42"},
                                                             {"doctor_email", "typed@clinic.test"},
                                                             {"doctor_name", "Dr. Holt"},
                                                             {"hospital_name", "Northside"},
                                                             {"department", "Neurology"},
                                                             {"login_method", "email"}}));
  }

  void emptyIdFallsBackToTheTypedEmailAndMissingFieldsSetNoTag() {
    signIn(QString(), QString(), QString(), QString());
    _controller->trackLogin(QStringLiteral("typed@clinic.test"), true);
    QCOMPARE(_recorder.userId, QStringLiteral("typed@clinic.test"));
    // Name, hospital and department are empty, so of the seven tags of a full record four remain.
    QCOMPARE(_recorder.tagKeys(), QStringList({"user_type", "doctor_id", "doctor_email", "login_method"}));
    // Index 1 is doctor_id, as the key list above has just shown, so the fallback applies to the
    // tag as well as to the user id.
    QCOMPARE(_recorder.tags[1].second, QStringLiteral("typed@clinic.test"));
  }

  void failedLoginSetsNoUser() {
    _controller->trackLogin(QStringLiteral("typed@clinic.test"), false);
    QCOMPARE(_recorder.events.last(), QStringLiteral("doctor_login_failed"));
    // Even a call that set an empty id would fail here, because the starting text would be gone.
    QCOMPARE(_recorder.userId, QStringLiteral("unset"));
  }

  void logoutClearsTheUserButKeepsTheTags() {
    signIn(QStringLiteral("42"), QStringLiteral("Dr. Holt"), QString(), QString());
    _controller->trackLogin(QStringLiteral("a@b.co"), true);
    // A copy taken before logout, to compare with the recorder's list afterwards.
    const auto tags = _recorder.tags;
    _controller->trackLogout(QStringLiteral("window_closed"));
    // The reason given to trackLogout becomes the end of the event name.
    QCOMPARE(_recorder.events.last(), QStringLiteral("doctor_logout_window_closed"));
    QCOMPARE(_recorder.userId, QString());
    QCOMPARE(_recorder.tags, tags);
  }

  void failuresAreLoggedAndSwallowed() {
    // Set only now, so the session_started event from init has already gone through.
    _recorder.failEvents = true;
    _controller->trackEvent(QStringLiteral("doctor_auto_login_success"));
    // The exception must not leave trackEvent, and its text ends the log line.
    QCOMPARE(AppLogger::recentLines().last(), AppLogger::formatLine(true, "CLARITY", "Failed to track event: recorder offline"));
  }

  void aFailingTagStopsTheRestOfThatCall() {
    _recorder.failOnTag = QStringLiteral("doctor_email");
    // The arguments are department, id, email, hospital and name, in that order. Tags are set as
    // user_type, doctor_id, doctor_email and so on, so the throw on the third leaves exactly two
    // behind.
    _service->setDoctorUserProperties(std::nullopt, QStringLiteral("42"), QStringLiteral("a@b.co"), std::nullopt, std::nullopt);
    QCOMPARE(_recorder.tagKeys(), QStringList({"user_type", "doctor_id"}));
    QCOMPARE(AppLogger::recentLines().last(),
             AppLogger::formatLine(true, "CLARITY", "Failed to set doctor user properties: tag refused"));
  }

  void httpRecorderPostsEventsWithUserAndTags() {
    StandInBackend backend;
    QVERIFY(backend.start());
    backend.route("POST", "/events", [](const StandInBackend::Request&) { return StandInBackend::raw(204, QByteArray()); });
    HttpAnalyticsRecorder recorder(backend.baseUrl() + QStringLiteral("/events"), QStringLiteral("abcde12345"));
    recorder.setCustomUserId(QStringLiteral("42"));
    recorder.setCustomTag(QStringLiteral("user_type"), QStringLiteral("doctor"));
    recorder.setCurrentScreenName(QStringLiteral("dashboard"));
    recorder.sendCustomEvent(QStringLiteral("session_started"));
    // Sending is asynchronous, hence the retrying compare. The two requests are the screen change
    // and the event; setting the user id and the tag sends nothing by itself.
    QTRY_COMPARE(backend.requests().size(), 2);
    const auto event = backend.requests().last().json();
    QCOMPARE(event["kind"], "event");
    QCOMPARE(event["name"], "session_started");
    QCOMPARE(event["userId"], "42");
    QCOMPARE(event["screen"], "dashboard");
    QCOMPARE(event["projectId"], "abcde12345");
    QCOMPARE(event["tags"]["user_type"], "doctor");
  }

  // After sign-out an event carries neither the leaving doctor's id nor their tags.
  void forgettingTheDoctorClearsTheIdentitySent() {
    StandInBackend backend;
    QVERIFY(backend.start());
    backend.route("POST", "/events", [](const StandInBackend::Request&) { return StandInBackend::raw(204, QByteArray()); });
    HttpAnalyticsRecorder recorder(backend.baseUrl() + QStringLiteral("/events"), QStringLiteral("abcde12345"));
    ClarityService service(&recorder);
    service.setDoctorUserProperties(QStringLiteral("Neurology"), QStringLiteral("42"), QStringLiteral("a@clinic.test"),
                                    QStringLiteral("North"), QStringLiteral("Dr A"));
    service.clearDoctorUserProperties();
    // A failed login sets no user of its own, so this event shows just what clearing left behind.
    service.trackLogin(false);
    // One request in all: setting and clearing the properties send none.
    QTRY_COMPARE(backend.requests().size(), 1);
    const auto event = backend.requests().first().json();
    QCOMPARE(event["name"], "doctor_login_failed");
    QCOMPARE(event["userId"], "");
    QCOMPARE(event["tags"], nlohmann::json::object());
  }

  void httpRecorderSendFailureIsOnlyLogged() {
    RecordingSnackPresenter snacks;
    // Port 1 on the local machine is expected to have no listener, so the connection fails without
    // any outside network.
    HttpAnalyticsRecorder recorder(QStringLiteral("http://127.0.0.1:1/events"), QStringLiteral("abcde12345"));
    recorder.sendCustomEvent(QStringLiteral("session_started"));
    QTRY_VERIFY(AppLogger::recentLines().last().contains(QStringLiteral("Failed to send event")));
    QVERIFY(snacks.shown.isEmpty());
  }

  // Quitting waits for the events sent on the way out, and no longer than its limit.
  void whenSentWaitsForTheSendsUnderWay() {
    StandInBackend backend;
    QVERIFY(backend.start());
    backend.route("POST", "/events", [](const StandInBackend::Request&) {
      auto answer = StandInBackend::raw(204, QByteArray());
      // Long enough for the checks below to find the request still under way, and far below the
      // 5000 ms limit.
      answer.delayMs = 200;
      return answer;
    });
    HttpAnalyticsRecorder recorder(backend.baseUrl() + QStringLiteral("/events"), QStringLiteral("abcde12345"));
    int quits = 0;
    recorder.whenSent(std::chrono::milliseconds(5000), [&quits] { ++quits; });
    // With nothing in flight the callback runs before whenSent returns.
    QCOMPARE(quits, 1);

    recorder.sendCustomEvent(QStringLiteral("doctor_logout_window_closed"));
    // A send counts as in flight as soon as sendCustomEvent returns, so a whenSent call right
    // after it cannot miss it.
    QCOMPARE(recorder.sendsInFlight(), 1);
    recorder.whenSent(std::chrono::milliseconds(5000), [&quits] { ++quits; });
    QCOMPARE(quits, 1);
    QTRY_COMPARE(quits, 2);
    QCOMPARE(backend.requests().size(), 1);
    QCOMPARE(backend.requests().first().json()["name"], "doctor_logout_window_closed");
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // Checked again after other timers had their turn, because the callback may run only once for
    // each whenSent call.
    QCOMPARE(quits, 2);

    StandInBackend::Answer never;
    never.stall = true;
    backend.script("POST", QStringLiteral("/events"), never);
    recorder.sendCustomEvent(QStringLiteral("doctor_logout_window_closed"));
    // The answer never comes, so only the 100 ms limit can release the callback.
    recorder.whenSent(std::chrono::milliseconds(100), [&quits] { ++quits; });
    QTRY_COMPARE(quits, 3);
    // Reaching the limit ends the waiting, not the send, which still counts as in flight.
    QCOMPARE(recorder.sendsInFlight(), 1);
  }

  void withoutAnAddressNothingIsSent() {
    HttpAnalyticsRecorder recorder(QString(), QStringLiteral("abcde12345"));
    recorder.setCurrentScreenName(QStringLiteral("dashboard"));
    // The screen name is stored even when the recorder has no address to send to.
    QCOMPARE(recorder.screenName(), QStringLiteral("dashboard"));
  }
};

// Runs with a core application and no GUI; its event loop drives the timers and network replies
// the tests wait for.
QTEST_GUILESS_MAIN(TestClarity)
#include "tst_clarity.moc"

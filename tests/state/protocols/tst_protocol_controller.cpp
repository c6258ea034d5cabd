// The working protocol: its save (create or replace), the deletes and the reset they share.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>

#include "external/expandable_page_view/page_controller.h"
#include "support/schedule_fixture.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/protocols/protocol_controller.h"

using nlohmann::json;
// The json column of stepChanges travels through Qt's meta type system, which has to know the
// type. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// Day and number are the same, so each entry stands for a day of its own.
PatientCalendarNewSession _entry(const QDateTime& at, int number) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::fromDateTime(at);
  s.number = number;
  s.day = number;
  s.tdcsCurrent = 1.5;
  s.duration = 20;
  s.preEEG = s.postEEG = true;
  return s;
}
}  // namespace

class TestProtocolController : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  // Looks the controller up on every call instead of keeping a pointer, as the one of an earlier
  // test is gone with its fixture. The first call makes it.
  ProtocolController& pc() { return protocolController(); }

  void fillPlan() {
    // The two times lie on both sides of the change to summer time on 30 March 2025. Less than
    // three full days pass between them, yet the dates from 28 to 31 March are four.
    pc().sessionPlan.set({_entry(QDateTime(QDate(2025, 3, 28), QTime(14, 5)), 1),
                          _entry(QDateTime(QDate(2025, 3, 31), QTime(9, 0)), 2)});
    pc().totalDays.set(2);
    pc().totalSessions.set(2);
    pc().sessionType.set(EnumSessionType::CUSTOM);
    pc().midlineAssessment.set(false);
  }
  // Every value set here differs from the one verifyReset expects, so a field that a reset leaves
  // out shows up. A field added to the reset belongs in both helpers.
  void dirtyWorkingProtocol() {
    fillPlan();
    pc().current.set(1.0);
    pc().sessionDuration.set(30);
    pc().prePostEeg.set(true);
    pc().applyToAllSessions.set(false);
    pc().sessionsPerDay.set(2);
    pc().protocolStep.set(4);
    pc().protocolSubStep.set(3);
  }
  // A failing check returns from this helper only. The calling test runs on, though it is already
  // marked as failed.
  void verifyReset() {
    QVERIFY(pc().sessionPlan.value().isEmpty());
    QCOMPARE(pc().totalDays.value(), 0);
    QCOMPARE(pc().totalSessions.value(), 0);
    QCOMPARE(pc().current.value(), 2.0);
    QCOMPARE(pc().sessionDuration.value(), 20);
    QCOMPARE(pc().defaultPlanDuration.value(), 20);
    QVERIFY(!pc().prePostEeg.value());
    QVERIFY(pc().applyToAllSessions.value());
    QCOMPARE(pc().sessionType.value(), EnumSessionType::OVRA);
    QCOMPARE(pc().sessionsPerDay.value(), 0);
    QVERIFY(pc().midlineAssessment.value());
    QCOMPARE(pc().protocolStep.value(), 0);
    QCOMPARE(pc().protocolSubStep.value(), 0);
  }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() { _f = std::make_unique<ScheduleFixture>(); }
  void cleanup() { _f.reset(); }

  void madeOnFirstUseAndKept() {
    // Has to come before any use of pc() or protocolController(), since either would make the
    // controller.
    QVERIFY(!Registry::instance().isRegistered<ProtocolController>());
    ProtocolController* first = &protocolController();
    QCOMPARE(&ProtocolController::to(), first);
    QVERIFY(Registry::instance().isRegistered<ProtocolController>());
  }

  // A patient without sessions gets POST; once they have some, PATCH with the same body.
  void saveCreatesThenReplacesWithTheSameBody() {
    // Without a stored protocol the patient opens with no sessions, which is what makes the first
    // save a POST.
    _f->hub->protocols.current.remove(QStringLiteral("p3"));
    _f->open(QStringLiteral("p3"));
    QVERIFY(_f->controller().patientSessionsV3().isEmpty());
    // Any page but 0, so that the 0 expected after the save proves the screen was sent back.
    _f->controller().setPatientScreenPage(2);
    fillPlan();
    QVERIFY(finish(pc().createUpdateProtocol()));
    QCOMPARE(_f->sent("POST").size(), 1);
    const json created = _f->sent("POST").last().json();
    QCOMPARE(created["userId"], json("p3"));
    // The body says the opposite of the working value: midlineAssessment is false in fillPlan, so
    // the skip is true.
    QCOMPARE(created["skip_assessment_day_5"], json(true));
    QCOMPARE(created["sessionType"], json("CUSTOM"));
    QCOMPARE(created["protocol_duration"], json("2 day"));
    // From 28 March to 31 March, both counted, across the change to summer time.
    QCOMPARE(created["treatment_duration"], json(4));
    // Only the date is sent; the 14:05 of the plan entry is dropped.
    QCOMPARE(created["session_plan"][0]["date"], json("2025-03-28"));
    QCOMPARE(_f->controller().patientSessionsV3().size(), 2);
    QCOMPARE(_f->controller().patientScreenPage(), 0);
    // One read from opening the patient and one from the reload after the save. That reload brings
    // in the two sessions, and with them the next save becomes a PATCH.
    QCOMPARE(_f->hub->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p3")), 2);
    QCOMPARE(_f->hub->api->overlay.visible(), false);

    // The plan is not filled again: a save leaves the working protocol as it was, otherwise the
    // second body could not equal the first.
    QVERIFY(finish(pc().createUpdateProtocol()));
    QCOMPARE(_f->sent("PATCH").size(), 1);
    json replaced = _f->sent("PATCH").last().json();
    QCOMPARE(replaced, created);
  }

  void aSaveThatCannotBeBuiltSendsNothing_data() {
    QTest::addColumn<bool>("patient");
    QTest::newRow("no patient") << false;
    QTest::newRow("empty plan") << true;
  }
  void aSaveThatCannotBeBuiltSendsNothing() {
    QFETCH(bool, patient);
    // Each row lacks just one thing: the first has a plan but no patient, the second a patient but
    // no plan.
    if (patient) _f->open(QStringLiteral("p1"));
    else fillPlan();
    _f->backend().clearRequests();
    QVERIFY(!finish(pc().createUpdateProtocol()));
    QVERIFY(_f->sent("POST").isEmpty() && _f->sent("PATCH").isEmpty());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Create / Update Protocol Failed"));
    QVERIFY(!_f->hub->api->overlay.visible());
  }

  void deletingTheProtocolResetsTheWorkingProtocol() {
    _f->open(QStringLiteral("p1"));
    dirtyWorkingProtocol();
    QVERIFY(finish(pc().deleteProtocol()));
    QCOMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/p1")), 1);
    verifyReset();
    QVERIFY(_f->controller().patientSessionsV3().isEmpty());
    QCOMPARE(_f->hub->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1")), 2);
    // The list of all patients may still be on its way when the delete has ended, so its second
    // request is waited for.
    QTRY_COMPARE(_f->hub->requestCount("GET", QStringLiteral("/api/v3/patient/all")), 2);
  }

  void aRefusedProtocolDeleteKeepsEverything() {
    _f->open(QStringLiteral("p1"));
    dirtyWorkingProtocol();
    // The refusal must leave both sides alone: the working values set above and the six sessions
    // of the open record.
    _f->backend().script("DELETE", QStringLiteral("/api/v3/protocol/:id"), StandInBackend::failure(500, "Down"));
    QVERIFY(!finish(pc().deleteProtocol()));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Failed to delete Protocol"));
    QCOMPARE(pc().totalDays.value(), 2);
    QCOMPARE(pc().sessionDuration.value(), 30);
    QCOMPARE(_f->controller().patientSessionsV3().size(), 6);
    QVERIFY(!_f->hub->api->overlay.visible());
  }

  void deletingASession() {
    _f->open(QStringLiteral("p1"));
    dirtyWorkingProtocol();
    QVERIFY(finish(pc().deleteSession(QStringLiteral("ps-5"), QStringLiteral("proto-p1-2"))));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Success! Session deleted successfully"));
    verifyReset();
    QCOMPARE(_f->hub->protocols.current[QStringLiteral("p1")]["sessions"].size(), std::size_t(5));

    // The successful delete has just reset everything, so the values are set again. Otherwise the
    // refused delete would have nothing to keep.
    dirtyWorkingProtocol();
    QVERIFY(!finish(pc().deleteSession(QStringLiteral("ps-404"), QStringLiteral("proto-p1-2"))));
    QCOMPARE(pc().totalDays.value(), 2);
  }

  // The record's reload after a delete outlived by the patients' controller (the
  // console torn down meanwhile): the delete ends without touching what went.
  void aDeleteWhoseReloadOutlivesThePatientsEndsQuietly() {
    _f->open(QStringLiteral("p1"));
    StandInBackend::Answer stall;
    stall.stall = true;
    // Set only after the patient is open, as opening reads the same address and would stall too.
    _f->backend().script("GET", QStringLiteral("/api/v3/patient/doc/:id"), stall);
    const int reloads = _f->hub->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1"));
    bool ended = false;
    // The controller and the flag come in as parameters, not captures: the lambda object is gone
    // at the end of this statement, while the coroutine it started is still suspended and uses
    // them.
    [](ProtocolController& protocols, bool& done) -> QCoro::Task<> {
      co_await protocols.deleteSession(QStringLiteral("ps-5"), QStringLiteral("proto-p1-2"));
      done = true;
    }(pc(), ended);
    // Once the reload has been asked for, the delete is past the server and waiting for the
    // record. Only then does removing the patients' controller hit the intended moment.
    QTRY_COMPARE(_f->hub->requestCount("GET", QStringLiteral("/api/v3/patient/doc/p1")), reloads + 1);
    Registry::instance().remove<PatientController>(true);
    QTRY_VERIFY(ended);
  }

  // Signed out, the delete carries no authorization header at all, not an empty one.
  void aSignedOutDeleteSendsNoEmptyAuthorization() {
    doctorController().setToken(QString());
    // The outcome does not matter here, only the headers that were sent.
    finish(pc().deleteSession(QStringLiteral("ps-5"), QStringLiteral("proto-p1-2")));
    const auto sent = _f->sent("DELETE");
    QCOMPARE(sent.size(), 1);
    for (const auto& header : sent.last().headers) {
      QVERIFY(header.first.compare("authorization", Qt::CaseInsensitive) != 0);
    }
  }

  void stepChanges_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("patient");
    QTest::addColumn<json>("meta");
    QTest::addColumn<int>("page");
    QTest::newRow("no patient: moves") << 4 << false << json() << 4;
    QTest::newRow("patient without protocol: moves") << 3 << true << json::object() << 3;
    QTest::newRow("protocol id: stays") << 4 << true << json({{"protocol_id", "proto-3"}}) << 0;
    // The panel shows the wizard for an empty id, so the wizard must move for it too.
    QTest::newRow("empty protocol id: moves") << 4 << true << json({{"protocol_id", ""}}) << 4;
    QTest::newRow("null protocol id: moves") << 4 << true << json({{"protocol_id", nullptr}}) << 4;
    // The step is stored even when it is no page: -1 and 5 are both expected in protocolStep,
    // while the page stays at 0.
    QTest::newRow("not a page: stays") << -1 << false << json() << 0;
    QTest::newRow("past the pages: stays") << 5 << false << json() << 0;
  }
  void stepChanges() {
    QFETCH(int, step);
    QFETCH(bool, patient);
    QFETCH(json, meta);
    QFETCH(int, page);
    if (patient) {
      // Changed before the patient is opened, so that the record that gets loaded already carries
      // it.
      _f->hub->patients.records[QStringLiteral("p3")]["meta"] = meta;
      _f->open(QStringLiteral("p3"));
    }
    // Takes the place of the page view: without something attached there is no page to move.
    pc().pageController().attach(ProtocolController::kPageCount);
    pc().changeProtocolStepPatientDetails(step, 2);
    QCOMPARE(pc().protocolStep.value(), step);
    QCOMPARE(pc().protocolSubStep.value(), 2);
    QCOMPARE(qRound(pc().pageController().page()), page);
    pc().resetCreateProtocolPatientDetails();
    QCOMPARE(pc().protocolStep.value(), 0);
    // This reset takes back the step only. The sub-step keeps its 2, unlike after a delete, where
    // verifyReset expects 0.
    QCOMPARE(pc().protocolSubStep.value(), 2);
    pc().pageController().detach();
  }

  void spanOfThePlan() {
    pc().sessionPlan.set({_entry(QDateTime(QDate(2025, 5, 3), QTime(10, 0)), 1),
                          _entry(QDateTime(QDate(2025, 5, 12), QTime(9, 0)), 2)});
    // Both ends count: 12 - 3 + 1 = 10. The times of day do not matter, although the last session
    // is earlier in the day than the first.
    QCOMPARE(pc().totalSessionDuration(), 10);
    // A plan may hold empty places. With the first one empty there is no start to count from, and
    // the span is 0.
    pc().sessionPlan.set({std::nullopt, _entry(QDateTime(QDate(2025, 5, 12), QTime(9, 0)), 2)});
    QCOMPARE(pc().totalSessionDuration(), 0);
    pc().sessionPlan.set({});
    // An entirely empty plan throws instead of giving 0, so a caller has to handle that case.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pc().totalSessionDuration());
  }
};

QTEST_MAIN(TestProtocolController)
#include "tst_protocol_controller.moc"

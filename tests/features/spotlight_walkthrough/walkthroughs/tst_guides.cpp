// Guides on demand against the stand-in backend: the patient checks, the
// add-protocol choice, and the add-patient guide with its own dialog.
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "features/spotlight_walkthrough/walkthroughs/case1_new_doctor_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_action_guides.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "features/spotlight_walkthrough/walkthroughs/protocol_guides.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "support/patient_hub_fixture.h"
#include "support/protocol_routes.h"
#include "state/protocols/protocol_controller.h"
#include "state/spotlight_controller.h"

namespace {
// Compared letter for letter with the snack's text, so a change to the guide's wording has to be
// made here too.
const QString kRescheduleMessage =
    QStringLiteral("This patient has no scheduled session to reschedule. Pick a patient with one to see this guide.");
const QString kHasProtocolMessage =
    QStringLiteral("This patient already has a current protocol. Pick a patient without one to see this guide.");
// The route pattern, with its ":id" placeholder, under which an answer is scripted. Releasing a
// held answer takes the concrete path from sessionsPath instead.
const QString kSessionsRoute = QStringLiteral("/api/v3/protocol/sessions/:id");

QString sessionsPath(const QString& id) { return QStringLiteral("/api/v3/protocol/sessions/") + id; }

// The current protocol's calendar as the backend answers it, one session per status.
nlohmann::json calendar(const QString& id, const QStringList& statuses) {
  // Starts as an array, so an empty status list would give "sessions": [] and not null.
  nlohmann::json sessions = nlohmann::json::array();
  // The index sets both id and day: for "p2" with COMPLETED and SCHEDULED, the sessions are
  // "p2-s0" on 2025-03-10 and "p2-s1" on 2025-03-11. March runs out after 22 statuses, since 10 +
  // 21 is the 31st.
  for (int i = 0; i < statuses.size(); ++i) {
    sessions.push_back({{"sessionInstanceId", nullptr},
                        {"id", QStringLiteral("%1-s%2").arg(id).arg(i).toStdString()},
                        {"scheduledAt", QStringLiteral("2025-03-%1T09:00:00.000Z").arg(10 + i).toStdString()},
                        {"status", statuses[i].toStdString()},
                        {"tdcsCurrent", 2.0},
                        {"duration", 20},
                        {"preEEG", true},
                        {"postEEG", true},
                        {"metadata", nullptr},
                        {"sessionReportId", nullptr}});
  }
  // The "_id" is built the same way as the "protocol_id" that serve puts in the record's meta, so
  // the two name the same protocol.
  return {{"_id", "proto-" + id.toStdString()},
          {"totalSessions", statuses.size()},
          {"totalDays", statuses.size()},
          {"type", "OVRA"},
          {"setDate", "2025-02-24T08:15:00.000Z"},
          {"sessions", sessions}};
}

// An empty string stands for "no step is showing", which is how the tests check that a guide has
// ended or did not start.
QString currentTarget() { return SpotlightController::to().currentTargetId().value_or(QString()); }

// Searches the whole widget tree under the window and gives null while no snack is there, so a
// bare call doubles as the check that nothing was said.
GuideSnack* snackIn(QWidget* window) { return window->findChild<GuideSnack*>(); }
}  // namespace

// Runs guides from start to end over a plain window whose buttons carry the object names the steps
// point at. A typical test starts a guide, sets what the backend holds, picks a patient, then
// polls for the next step or for a snack that refuses the patient. Controllers, guide watchers and
// the key-value store are reached through statics and outlive a single test, so init and cleanup
// set them up and take them down around it.
class TestGuides : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object, so the tests share one store file, which init empties.
  QTemporaryDir _dir;
  std::unique_ptr<PatientHub> _h;
  std::unique_ptr<QWidget> _window;

  void addTarget(const QString& name, const QRect& geometry) {
    auto* widget = new QPushButton(name, _window.get());
    // The object name is what ties the widget to a step: a step's target id is looked up by it.
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    widget->show();
  }
  // What the backend holds for the record: a "protocol_id" in its meta or
  // not, and a current protocol with sessions in these statuses (none: no protocol).
  void serve(const QString& id, bool withProtocol, const QStringList& statuses) {
    // The meta is replaced whole, so serving a patient again without a protocol also drops a
    // "protocol_id" set before.
    _h->patients.records[id]["meta"] =
        withProtocol ? nlohmann::json{{"protocol_id", "proto-" + id.toStdString()}} : nlohmann::json::object();
    // Independent of withProtocol, which lets a test build a mismatch: true with no statuses is a
    // record naming a protocol that has no calendar, false with statuses is a protocol that shows
    // only through its sessions.
    if (statuses.isEmpty()) {
      _h->protocols.current.remove(id);
    } else {
      _h->protocols.current[id] = calendar(id, statuses);
    }
  }
  // The doctor picks a patient while the selection step shows: the record, then its sessions.
  void pick(const QString& id, bool withProtocol, const QStringList& statuses) {
    // The data has to be in place before the reload below asks for it.
    serve(id, withProtocol, statuses);
    // Not waited for, so the callers poll for the outcome with the QTRY macros.
    HomeActions::runDetached(patientController().reloadPatientRecord(id));
  }
  // Keeps the event loop running while it waits, so timers and replies due in that time are
  // handled. The result is false if the timer has not fired within qWaitFor's default five
  // seconds.
  static bool afterDelayOf(std::chrono::milliseconds delay) {
    // Owns the timer's callback: if the wait gives up first, destroying the context drops the
    // callback before it can write to a local that is gone.
    QObject context;
    bool fired = false;
    QTimer::singleShot(delay, &context, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; });
  }

 private slots:
  // Qt Test calls this once before the first test, so it is not repeated after cleanup resets the
  // registry.
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    // The file still holds what an earlier test stored; clearing it gives this test an empty box.
    KeyValueStore::instance().defaultBox().clear();
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    SpotlightController::targetWaitLimit = std::chrono::milliseconds(3000);
    // Short enough to keep the tests quick. The tests that check for silence wait three times this
    // value, 90 ms, and follow it if it is changed.
    PatientScopedGuide::predicateDelay = std::chrono::milliseconds(30);
    Case1NewDoctorWalkthrough::diagnosisDelay = std::chrono::milliseconds(30);
    _h = std::make_unique<PatientHub>();
    // One blank entry is enough to make the patient list non-empty, without which a guide stops at
    // "No Patients Yet".
    _h->hub().setListPatientData({ShortPatientData{}});
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    addTarget(QStringLiteral("spotlight_patient_list_panel"), QRect(300, 150, 500, 800));
    addTarget(QStringLiteral("spotlight_reschedule_session_cta"), QRect(1200, 150, 200, 40));
    addTarget(QStringLiteral("spotlight_add_session_cta"), QRect(1200, 250, 200, 40));
    addTarget(QStringLiteral("spotlight_protocol_choice_buttons"), QRect(1200, 400, 300, 120));
    addTarget(QStringLiteral("spotlight_patients_section_add_patient_button"), QRect(600, 80, 200, 40));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    // The order matters: the running guide ends while its window and hub still exist, then the
    // watchers go, then the widgets, the hub and the registry behind them.
    QCoro::waitFor(SpotlightController::to().cancel());
    // The watchers are held by the guides' static side, so destroying the window does not end
    // them. A refused patient leaves the selection watcher in place, as the first test shows.
    PatientScopedGuide::disposeSelectionWatcher();
    ProtocolGuides::disposeChoiceWatcher();
    _window.reset();
    _h.reset();
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  void unsuitablePatientsKeepTheSelectionStep_data() {
    // 0 starts the reschedule guide and 1 the add-protocol guide.
    QTest::addColumn<int>("guide");
    QTest::addColumn<bool>("withProtocol");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("reschedule, all sessions completed") << 0 << true << "COMPLETED" << kRescheduleMessage;
    // The status is matched with its case: "scheduled" does not count as SCHEDULED, so this
    // patient is refused like one whose sessions are all completed.
    QTest::newRow("reschedule, status in other letters") << 0 << true << "scheduled" << kRescheduleMessage;
    QTest::newRow("add protocol, patient has one") << 1 << true << "SCHEDULED" << kHasProtocolMessage;
  }
  void unsuitablePatientsKeepTheSelectionStep() {
    QFETCH(int, guide);
    QFETCH(bool, withProtocol);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QCoro::waitFor(guide == 0 ? PatientActionGuides::startRescheduleSessionGuide()
                              : ProtocolGuides::startAddProtocolGuide());
    // Starting the guide also brings the dashboard to the patients page, where the list to pick
    // from is.
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::patients));
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    pick(QStringLiteral("p1"), withProtocol, {status});
    // The verdict comes after the reload and the predicate delay, so it has to be polled for.
    QTRY_VERIFY(snackIn(_window.get()));
    QCOMPARE(snackIn(_window.get())->title(), QStringLiteral("Not Applicable"));
    QCOMPARE(snackIn(_window.get())->message(), message);
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    // The refusal leaves the watcher in place, so the doctor can pick another patient without
    // starting the guide again.
    QVERIFY(PatientScopedGuide::hasSelectionWatcher());
  }

  void aScheduledSessionContinuesTheRescheduleGuide() {
    QCoro::waitFor(PatientActionGuides::startRescheduleSessionGuide());
    // One scheduled session is enough, and it need not come first: the completed one before it
    // does not spoil the match.
    pick(QStringLiteral("p2"), true, {QStringLiteral("COMPLETED"), QStringLiteral("SCHEDULED")});
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_reschedule_session_cta"));
    const SpotlightStep* step = SpotlightController::to().currentStep();
    QCOMPARE(step->title, QStringLiteral("Reschedule a Session"));
    QVERIFY(!step->showSkip);
    QCOMPARE(step->nextLabel, QStringLiteral("Got it"));
  }

  void aChoiceInsideTheHoleEndsTheAddProtocolGuide() {
    QCoro::waitFor(ProtocolGuides::startAddProtocolGuide());
    pick(QStringLiteral("p3"), false, {});
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_protocol_choice_buttons"));
    QVERIFY(SpotlightController::to().currentStep()->allowTargetInteraction);
    const auto before = protocolController().sessionType.value();
    // Switches to whichever type is not set now, so the write is a real change whatever value the
    // controller starts with.
    protocolController().sessionType.set(before == EnumSessionType::OVRA ? EnumSessionType::ENTIRE : EnumSessionType::OVRA);
    QTRY_COMPARE(currentTarget(), QString());
    QVERIFY(!ProtocolGuides::hasChoiceWatcher());
    // No reset of the selection: the chosen patient stays open.
    QVERIFY(_h->hub().selectedPatient().has_value());
  }

  // The patient's sessions come long after the pick (a busy machine, a backend
  // far away): the guide judges the patient on them once they have come, never
  // on an empty list or the one of the patient open before.
  void aPatientIsJudgedOnItsOwnSessionsWhenTheyCome_data() {
    // As in the first table, with 2 for the schedule-session guide. A row fills either step or
    // message: a step means the patient is accepted, an empty step means the snack with that
    // message is expected.
    QTest::addColumn<int>("guide");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withProtocol");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("reschedule, scheduled sessions") << 0 << "p1" << true << QStringList{"COMPLETED", "SCHEDULED"}
                                                    << "spotlight_reschedule_session_cta" << QString();
    // The meta names a protocol, but without a calendar there is no session to move, so the
    // patient is refused.
    QTest::newRow("reschedule, a protocol answered with no calendar")
        << 0 << "p2" << true << QStringList{} << QString() << kRescheduleMessage;
    QTest::newRow("schedule, a protocol known only by its sessions")
        << 2 << "p3" << false << QStringList{"SCHEDULED"} << "spotlight_add_session_cta" << QString();
    // The same backend data as the row above with the opposite outcome: sessions alone prove a
    // current protocol, which scheduling needs and adding one rules out.
    QTest::newRow("add protocol, a protocol known only by its sessions")
        << 1 << "p3" << false << QStringList{"SCHEDULED"} << QString() << kHasProtocolMessage;
  }
  void aPatientIsJudgedOnItsOwnSessionsWhenTheyCome() {
    QFETCH(int, guide);
    QFETCH(QString, id);
    QFETCH(bool, withProtocol);
    QFETCH(QStringList, statuses);
    QFETCH(QString, step);
    QFETCH(QString, message);
    // Another patient, with a protocol and a scheduled session, was open before.
    const QString before = id == QLatin1String("p1") ? QStringLiteral("p3") : QStringLiteral("p1");
    serve(before, true, {QStringLiteral("SCHEDULED")});
    // Waited for in full, so this patient's sessions are already loaded when the guide starts and
    // could be mistaken for those of the next one.
    QVERIFY(QCoro::waitFor(patientController().reloadPatientRecord(before)));
    QCoro::waitFor(guide == 0   ? PatientActionGuides::startRescheduleSessionGuide()
                   : guide == 1 ? ProtocolGuides::startAddProtocolGuide()
                                : PatientActionGuides::startScheduleSessionGuide());
    // The patient already open does not satisfy the step, though it has a scheduled session; the
    // guide waits for a new pick.
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    // Served before the answer is built, because calendarAnswer reads the calendar from the
    // protocols. The pick below serves the same data again, which changes nothing.
    serve(id, withProtocol, statuses);
    StandInBackend::Answer late = calendarAnswer(_h->protocols, id);
    late.held = true;
    // Scripted after the earlier patient's reload has finished, so the request it catches is the
    // picked patient's.
    _h->backend().script("GET", kSessionsRoute, late, 1);
    pick(id, withProtocol, statuses);
    // Proves that the request has reached the backend; without it the silence checked below could
    // just mean that nothing was asked yet.
    QTRY_COMPARE(_h->backend().heldCount(), 1);
    // Well past the settle after the pick: nothing is said while the sessions are on their way.
    QVERIFY(afterDelayOf(3 * PatientScopedGuide::predicateDelay));
    QVERIFY(!snackIn(_window.get()));
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    // The record has arrived and the selection has moved on, so the sessions are all the guide is
    // still waiting for.
    QVERIFY(_h->hub().selectedPatient() && _h->hub().selectedPatient()->data.id == id);

    // The count of answers let go; anything but 1 would mean the path did not match the held
    // request.
    QCOMPARE(_h->backend().release("GET", sessionsPath(id)), 1);
    if (!step.isEmpty()) {
      QTRY_COMPARE(currentTarget(), step);
      QVERIFY(!snackIn(_window.get()));
    } else {
      QTRY_VERIFY(snackIn(_window.get()));
      QCOMPARE(snackIn(_window.get())->title(), QStringLiteral("Not Applicable"));
      QCOMPARE(snackIn(_window.get())->message(), message);
      QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    }
  }

  // The doctor skips the selection step while the picked patient's sessions
  // are on their way: the guide ended, and their coming starts nothing.
  void aSkippedSelectionStaysEndedWhenTheSessionsCome() {
    QCoro::waitFor(PatientActionGuides::startRescheduleSessionGuide());
    serve(QStringLiteral("p1"), true, {QStringLiteral("SCHEDULED")});
    StandInBackend::Answer late = calendarAnswer(_h->protocols, QStringLiteral("p1"));
    late.held = true;
    _h->backend().script("GET", kSessionsRoute, late, 1);
    pick(QStringLiteral("p1"), true, {QStringLiteral("SCHEDULED")});
    QTRY_COMPARE(_h->backend().heldCount(), 1);
    QVERIFY(afterDelayOf(3 * PatientScopedGuide::predicateDelay));
    // Ends the guide while the answer is still held, after the predicate delay has run out.
    QCoro::waitFor(SpotlightController::to().skip());
    QCOMPARE(_h->backend().release("GET", sessionsPath(QStringLiteral("p1"))), 1);
    // Makes sure the sessions have landed before the silence is judged; otherwise the checks below
    // could pass simply because they were early.
    QTRY_VERIFY(_h->hub().hasSelectedPatientSessions());
    QVERIFY(afterDelayOf(3 * PatientScopedGuide::predicateDelay));
    QCOMPARE(currentTarget(), QString());
    QVERIFY(!snackIn(_window.get()));
  }

  void noPatientsNoGuide() {
    // Replaces the single blank patient that init put in the list.
    _h->hub().setListPatientData({});
    QCoro::waitFor(PatientActionGuides::startScheduleSessionGuide());
    // Checked without polling: by the time the start call has finished, no step has been shown.
    QCOMPARE(currentTarget(), QString());
    QTRY_VERIFY(snackIn(_window.get()));
    QCOMPARE(snackIn(_window.get())->title(), QStringLiteral("No Patients Yet"));
    QCOMPARE(snackIn(_window.get())->message(), QStringLiteral("You need at least one patient to see this guide."));
  }

  void theAddPatientGuideClosesOnlyItsOwnDialog() {
    QCoro::waitFor(Case1NewDoctorWalkthrough::startAddPatientGuide());
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patients_section_add_patient_button"));
    // Moving on from the button's step opens the dialog, which is there once the call has
    // finished. Its first target may take longer, hence the polling below.
    QCoro::waitFor(SpotlightController::to().next());
    auto* dialog = _window->findChild<NewAddPatientDialog*>();
    QVERIFY(dialog);
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_patient_details_page"));
    // "Next" with every field empty still reaches the diagnosis step.
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(dialog->currentStep(), 1);
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_diagnosis_classification"));
    // The overlay can still be null here, so it is tested before its hole is read.
    QTRY_VERIFY(SpotlightOverlay::of(SpotlightController::to()) && SpotlightOverlay::of(SpotlightController::to())->holeRect().has_value());

    // Something else opens above the dialog (a typed observation, say).
    auto* above = new QDialog(_window.get());
    above->setObjectName(QStringLiteral("dialog_above"));
    // Turns the dialog from a window of its own into a child drawn inside the test window. This
    // has to come before show, since changing the flags hides a widget.
    above->setWindowFlags(Qt::Widget);
    above->setGeometry(100, 100, 400, 300);
    above->show();
    // Becomes null if the guide deletes this dialog, so the check at the end fails cleanly instead
    // of touching freed memory.
    QPointer<QDialog> aboveHandle = above;
    QCoro::waitFor(SpotlightController::to().next());
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_diagnosis_remarks"));
    // The remarks are the last step, so this call ends the guide and with it closes the dialog the
    // guide opened.
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(currentTarget(), QString());
    // Closing may delete the dialog or just hide it. The search comes first, so the raw pointer is
    // read only while such a dialog still exists.
    QTRY_VERIFY(!_window->findChild<NewAddPatientDialog*>() || !dialog->isVisible());
    QVERIFY(aboveHandle && aboveHandle->isVisible());
    // Walking through the form with empty fields must not create a patient on the backend.
    QCOMPARE(_h->requestCount("POST", QStringLiteral("/api/v3/patient")), 0);
  }
};

QTEST_MAIN(TestGuides)
#include "tst_guides.moc"

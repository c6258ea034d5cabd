// The statistics bar over the calendar and the three schedule changes that
// start from it, driven through the patient panel against the stand-in.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "features/patients/screens/patient_right_panel/add_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/add_multi_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/reschedule_sessions_dialog.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/session_schedule_stats_bar.h"
#include "features/patients/screens/schedule_dialog_driver.h"
#include "kit/widgets/app_button.h"
#include "state/patients/patient_panel_values.h"
#include "support/timer_sentinel.h"

using nlohmann::json;
using namespace ScheduleDriver;

// Each test runs against a new fixture with patient p1 open, whose protocol holds six sessions
// unless the test replaces them. showPanel must come before any use of the bar. The schedule tests
// note the stored plan, work the dialogs by object name, and compare the whole body of the PATCH
// with that plan plus the expected change.
class TestSessionScheduleStatsBar : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  // The panel is a child of the fixture's window and one test deletes it early. The QPointer then
  // turns null, so the delete in cleanup does no harm.
  QPointer<BuildPatientDetails> _panel;

  void showPanel(QSize size = QSize(1920, 1080)) {
    _f->resize(size);
    _panel = new BuildPatientDetails(_f->window.get());
    // No layout places the panel in the window, so it is sized by hand to fill it.
    _panel->setGeometry(_f->window->rect());
    _panel->show();
    // The calendar page reloads the sessions once it is on screen; the bar follows.
    QCoreApplication::processEvents();
    // The sessions arrive asynchronously; numbers read before this point could still be those of
    // an empty schedule.
    QTRY_VERIFY(!_f->controller().patientSessionsV3().isEmpty());
  }
  SessionScheduleStatsBar* bar() { return find<SessionScheduleStatsBar>(_panel, QStringLiteral("session_schedule_stats_bar")); }
  // Gives an empty string when the label is missing, so the caller's comparison fails instead of
  // following a null pointer.
  QString number(const QString& key) {
    auto* label = find<QLabel>(bar(), key);
    return label ? label->text() : QString();
  }
  QMenu* openMenu() {
    if (!click(bar(), QStringLiteral("add_session_menu"))) return nullptr;
    return bar()->addSessionMenu();
  }
  // Looking up an item also opens the menu, since it clicks the menu button first. For a second
  // item of a menu already open, use bar()->addSessionMenu().
  QAction* menuItem(const QString& key) {
    QMenu* menu = openMenu();
    return menu ? menu->findChild<QAction*>(key) : nullptr;
  }
  // The plan entry the stand-in's stored session is sent back as.
  static json entryOf(const json& stored) {
    // The plan uses other names than the stored session: scheduledAt becomes date, tdcsCurrent
    // becomes current and duration becomes protocol_duration. The values themselves pass through
    // untouched.
    return {{"isAssessment", false},         {"date", stored["scheduledAt"]},  {"status", stored["status"]},
            {"current", stored["tdcsCurrent"]}, {"preEEG", stored["preEEG"]}, {"postEEG", stored["postEEG"]},
            {"protocol_duration", stored["duration"]}, {"id", stored["id"]},   {"sessionInstanceId", stored["sessionInstanceId"]}};
  }
  // Returns a copy in the stored order, so plan[4] is the fifth session. Call it before the change
  // is made, because the result is the list the request is expected to start from.
  json storedPlan() {
    json plan = json::array();
    for (const json& s : _f->protocolOf(QStringLiteral("p1"))["sessions"]) plan.push_back(entryOf(s));
    return plan;
  }
  // An added session has no identity yet, so both ids are null. The single eeg flag fills preEEG
  // and postEEG, which the dialogs switch together.
  static json newEntry(const char* date, double current, int minutes, bool eeg) {
    return {{"isAssessment", false}, {"date", date},   {"status", "SCHEDULED"}, {"current", current},
            {"preEEG", eeg},         {"postEEG", eeg}, {"protocol_duration", minutes}, {"id", nullptr},
            {"sessionInstanceId", nullptr}};
  }
  // Puts the protocol's fixed fields around a plan. The tests compare it as a whole, so a missing
  // or extra field fails too, while the order of keys in an object does not matter. The order of
  // plan entries does.
  static json body(json plan, int days, int sessions, int duration) {
    return {{"userId", "p1"},        {"skip_assessment_day_0", false}, {"skip_assessment_day_5", false},
            {"skip_assessment_day_10", false}, {"total_days", days}, {"total_session", sessions},
            {"sessionType", "OVRA"}, {"treatment_duration", duration}, {"session_plan", std::move(plan)}};
  }
  // Without any PATCH the result is a null json, which equals no expected body; calling last() on
  // an empty list would not be allowed.
  json lastPatch() {
    const auto patches = _f->sent("PATCH");
    return patches.isEmpty() ? json() : patches.last().json();
  }

  // The doctor's two usual screens.
  static void windowSizes() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    _f->open(QStringLiteral("p1"));
    // The panel values are shared by the whole process, so the edit flag is reset here in case an
    // earlier test stopped while it was on.
    patientPanelValues().setEditProtocolCalendar(false);
  }
  void cleanup() {
    // The panel goes first, while the window and the controller it was built with still exist;
    // resetting the fixture ends those.
    delete _panel;
    _f.reset();
  }

  // "Spread Over" counts calendar dates; only exact upper-case statuses count as completed or missed.
  void counters_data() {
    QTest::addColumn<json>("sessions");
    // The expected texts in the order counters() reads them: total sessions, spread over,
    // completed, missed.
    QTest::addColumn<QStringList>("shown");
    // 28 April and 28 May share a day number but are two dates. With 5 May that makes three;
    // counting by day of the month would give 2.
    QTest::newRow("same day of two months")
        << json::array({scheduleSession("a", "2024-04-28T09:00:00Z", "COMPLETED"),
                        scheduleSession("b", "2024-05-05T09:00:00Z", "MISSED"),
                        scheduleSession("c", "2024-05-28T09:00:00Z", "SCHEDULED")})
        << QStringList{"3", "3", "1", "1"};
    // Two sessions on 5 May and one on 6 May make two dates. Of the three statuses just the
    // upper-case COMPLETED is counted, hence 1 completed and 0 missed.
    QTest::newRow("two on one day, lower case")
        << json::array({scheduleSession("a", "2024-05-05T09:00:00Z", "completed"),
                        scheduleSession("b", "2024-05-05T15:00:00Z", "missed"),
                        scheduleSession("c", "2024-05-06T09:00:00Z", "COMPLETED")})
        << QStringList{"3", "2", "1", "0"};
    // Every status the backend gives a session, as sent and in lower case: only
    // COMPLETED counts as completed (a partial session is not), only MISSED as missed.
    const QList<std::pair<const char*, QStringList>> statuses{
        {"SCHEDULED", {"0", "0"}},           {"INPROGRESS", {"0", "0"}}, {"COMPLETED", {"2", "0"}},
        {"PARTIALLY_COMPLETED", {"0", "0"}}, {"MISSED", {"0", "2"}}};
    for (const auto& [status, counted] : statuses) {
      // Every status is tried in both spellings on two separate days, so total and spread stay at
      // 2 and the last two numbers alone depend on the status. In lower case both are 0.
      for (const bool lower : {false, true}) {
        const std::string text = lower ? QByteArray(status).toLower().toStdString() : std::string(status);
        QTest::addRow("two %s", text.c_str())
            << json::array({scheduleSession("a", "2024-05-05T09:00:00Z", text.c_str()),
                            scheduleSession("b", "2024-05-06T09:00:00Z", text.c_str())})
            << QStringList{"2", "2", lower ? "0" : counted[0], lower ? "0" : counted[1]};
      }
    }
  }
  void counters() {
    QFETCH(json, sessions);
    QFETCH(QStringList, shown);
    _f->protocolOf(QStringLiteral("p1"))["sessions"] = sessions;
    // init has already opened the patient with the default sessions, so it is opened again to load
    // the replaced ones.
    _f->open(QStringLiteral("p1"));
    showPanel();
    QCOMPARE(number(QStringLiteral("stats_total_sessions")), shown[0]);
    QCOMPARE(number(QStringLiteral("stats_spread_over")), shown[1]);
    QCOMPARE(number(QStringLiteral("stats_completed_sessions")), shown[2]);
    QCOMPARE(number(QStringLiteral("stats_missed_sessions")), shown[3]);
  }

  void actionsAreTourTargetsAndHideWithTheEditFlag() {
    showPanel();
    // The button is looked up inside the tour target, which shows that the highlighted widget
    // really contains the action.
    QVERIFY(live<QWidget>(bar(), QStringLiteral("spotlight_add_session_cta"))
                ->findChild<QWidget*>(QStringLiteral("add_session_menu")));
    QVERIFY(live<QWidget>(bar(), QStringLiteral("spotlight_reschedule_session_cta"))
                ->findChild<QWidget*>(QStringLiteral("reschedule_sessions_button")));
    patientPanelValues().setEditProtocolCalendar(true);
    // The bar follows the flag with a delay, so the first check waits. The second can be
    // immediate, as both actions go together.
    QTRY_VERIFY(!live<QWidget>(bar(), QStringLiteral("add_session_menu")));
    QVERIFY(!live<QWidget>(bar(), QStringLiteral("reschedule_sessions_button")));
    // The flag hides the actions and leaves the counters in place.
    QCOMPARE(number(QStringLiteral("stats_total_sessions")), QStringLiteral("6"));
    patientPanelValues().setEditProtocolCalendar(false);
  }

  // Online: the menu opens but its items refuse, and the reschedule button is off with its reason.
  void onlinePatientCannotChangeTheSchedule_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("online") << 1 << true << true;
    QTest::newRow("offline") << 0 << true << false;
    // The status 1 now belongs to another id, so no row is found for p1. An unknown patient is
    // treated as not online and nothing is refused.
    QTest::newRow("not in the list") << 1 << false << false;
  }
  void onlinePatientCannotChangeTheSchedule() {
    QFETCH(int, status);
    QFETCH(bool, listed);
    QFETCH(bool, refused);
    // A reference into the fixture's patient list, so the edits take effect there. They are made
    // before the patient is opened and the panel built.
    auto& rows = _f->hub->patients.patients;
    rows[0]["patientStatus"] = status;
    if (!listed) rows[0]["patientId"] = "someone-else";
    _f->open(QStringLiteral("p1"));
    showPanel();
    QAction* single = menuItem(QStringLiteral("add_single_session"));
    QVERIFY(single);
    QVERIFY(bar()->addSessionMenu()->isVisible());
    QCOMPARE(single->isEnabled(), !refused);
    // Read from the menu that is already open; menuItem would press the menu button a second time.
    QCOMPARE(bar()->addSessionMenu()->findChild<QAction*>(QStringLiteral("add_multiple_sessions"))->isEnabled(), !refused);
    auto* reschedule = find<AppButton>(bar(), QStringLiteral("reschedule_sessions_button"));
    QCOMPARE(reschedule->isEnabled(), !refused);
    // The tooltip carries the reason for the refusal and is empty as long as the button works.
    QCOMPARE(reschedule->toolTip(),
             refused ? QStringLiteral("Cannot reschedule sessions while patient is online") : QString());
  }

  // One session on a day that holds a 09:00 UTC session: one second after it, one more
  // session and no more days.
  void addOneSessionSendsTheWholeProtocol_data() { windowSizes(); }
  void addOneSessionSendsTheWholeProtocol() {
    QFETCH(QSize, window);
    showPanel(window);
    // Taken before the dialog opens, so it holds the six sessions without the new one.
    const json before = storedPlan();
    QAction* single = menuItem(QStringLiteral("add_single_session"));
    QVERIFY(single);
    single->trigger();
    auto* dialog = find<AddSessionDialog>(_f->window.get(), QStringLiteral("add_session_dialog"));
    QVERIFY(dialog);
    shot(_f->window.get(), QStringLiteral("add_one_opened"));
    QVERIFY(click(dialog, QStringLiteral("add_session_date_field")));
    shot(_f->window.get(), QStringLiteral("add_one_picker"));
    QVERIFY(pickDate(_f->window.get(), QDate(2025, 3, 7)));
    QVERIFY(click(dialog, QStringLiteral("current_1.5")));
    QVERIFY(click(dialog, QStringLiteral("duration_25")));
    // One press turns both recordings on here, so the new entry is expected with preEEG and
    // postEEG true.
    QVERIFY(click(dialog, QStringLiteral("pre_post_eeg")));
    shot(_f->window.get(), QStringLiteral("add_one_filled"));
    QVERIFY(click(dialog, QStringLiteral("add_session_submit")));
    QTRY_COMPARE(_f->sent("PATCH").size(), 1);
    json plan = before;
    // The new entry goes to the end of the plan, not to its place by date. The day's existing
    // session is at 09:00:00, and the extra second keeps the two times apart.
    plan.push_back(newEntry("2025-03-07T09:00:01.000Z", 1.5, 25, true));
    // Six days stay six because 7 March is already in use, and six sessions become seven. The
    // treatment duration is the 25 minutes chosen for the added session.
    QCOMPARE(lastPatch(), body(plan, 6, 7, 25));
    QTRY_VERIFY(!_f->window->findChild<AddSessionDialog*>());
    // The seventh session reaches the bar through the controller, so this shows that the panel was
    // refreshed after the save.
    QTRY_COMPARE(number(QStringLiteral("stats_total_sessions")), QStringLiteral("7"));
  }

  // Three sessions: a day with one existing session, then two on a free day; three more
  // sessions on one more date.
  void addSeveralSessionsSendsTheWholeProtocol_data() { windowSizes(); }
  void addSeveralSessionsSendsTheWholeProtocol() {
    QFETCH(QSize, window);
    showPanel(window);
    const json before = storedPlan();
    QAction* multiple = menuItem(QStringLiteral("add_multiple_sessions"));
    QVERIFY(multiple);
    multiple->trigger();
    auto* dialog = find<AddMultiSessionDialog>(_f->window.get(), QStringLiteral("add_multi_session_dialog"));
    QVERIFY(dialog);
    shot(_f->window.get(), QStringLiteral("add_many_step1"));
    auto* count = find<QLineEdit>(dialog, QStringLiteral("sessions_count_field"));
    // The count typed here is what the day choices below must add up to: one on 7 March and two on
    // 12 March.
    QTest::keyClicks(count, QStringLiteral("3"));
    QVERIFY(click(dialog, QStringLiteral("total_sessions_next")));
    // Steps count from 0, so 1 is the settings page and 2 the choice of dates.
    QCOMPARE(dialog->currentStep(), 1);
    shot(_f->window.get(), QStringLiteral("add_many_step2"));
    QVERIFY(click(dialog, QStringLiteral("current_1.0")));
    QVERIFY(click(dialog, QStringLiteral("time_30")));
    QVERIFY(click(dialog, QStringLiteral("pre_post_eeg")));  // on from the last session, now off
    QVERIFY(click(dialog, QStringLiteral("settings_next")));
    QCOMPARE(dialog->currentStep(), 2);
    QVERIFY(tapDay(dialog->monthView(), QDate(2025, 3, 7)));
    shot(_f->window.get(), QStringLiteral("add_many_picker"));
    // Tapping a day brings up a choice of how many sessions to put on it; the number in the name
    // is that amount, not a session number.
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    QVERIFY(tapDay(dialog->monthView(), QDate(2025, 3, 12)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_2")));
    shot(_f->window.get(), QStringLiteral("add_many_step3"));
    QVERIFY(click(dialog, QStringLiteral("select_dates_add")));
    QTRY_COMPARE(_f->sent("PATCH").size(), 1);
    json plan = before;
    plan.push_back(newEntry("2025-03-07T09:00:01.000Z", 1.0, 30, false));
    // A free day has no time to follow, so both entries carry the bare date and are identical. On
    // 7 March the entry needs a full time because a session is already there.
    plan.push_back(newEntry("2025-03-12", 1.0, 30, false));
    plan.push_back(newEntry("2025-03-12", 1.0, 30, false));
    // 12 March is the one new date, so 6 days become 7, and 6 + 3 sessions make 9. The treatment
    // duration stays at 20 although the added sessions last 30 minutes, unlike after adding a
    // single session.
    QCOMPARE(lastPatch(), body(plan, 7, 9, 20));
    QTRY_VERIFY(!_f->window->findChild<AddMultiSessionDialog*>());
  }

  // One session moved: its date goes as the UTC midnight of the new day, the rest as received.
  void rescheduleSendsEveryOtherSessionUnchanged_data() { windowSizes(); }
  void rescheduleSendsEveryOtherSessionUnchanged() {
    QFETCH(QSize, window);
    showPanel(window);
    const json before = storedPlan();
    QVERIFY(click(bar(), QStringLiteral("reschedule_sessions_button")));
    auto* dialog = find<RescheduleSessionsDialog>(_f->window.get(), QStringLiteral("reschedule_sessions_dialog"));
    QVERIFY(dialog);
    shot(_f->window.get(), QStringLiteral("reschedule_opened"));
    QVERIFY(tapDay(dialog->monthView(), QDate(2025, 3, 7)));
    shot(_f->window.get(), QStringLiteral("reschedule_selection"));
    // The name carries the session's number counted from 1, so this is the entry at plan[4].
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_5")));
    // The dialog has a month view of its own, so the calendar for the new date is picked out by
    // name.
    auto* dates = find<SessionMonthView>(_f->window.get(), QStringLiteral("select_new_date_calendar"));
    shot(_f->window.get(), QStringLiteral("reschedule_new_date"));
    QVERIFY(tapDay(dates, QDate(2025, 3, 12)));
    shot(_f->window.get(), QStringLiteral("reschedule_moved"));
    QVERIFY(click(dialog, QStringLiteral("update_protocol_button")));
    QTRY_COMPARE(_f->sent("PATCH").size(), 1);
    json plan = before;
    plan[4]["date"] = "2025-03-12T00:00:00.000Z";
    // Neither total changes: 7 March loses its one session and 12 March gains it, so 6 - 1 + 1
    // days are still 6.
    QCOMPARE(lastPatch(), body(plan, 6, 6, 20));
    QTRY_VERIFY(!_f->window->findChild<RescheduleSessionsDialog*>());
    // A save that left the overlay count above zero would keep the loading state up after the
    // dialog has gone.
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  void failedRescheduleIsReported() {
    showPanel();
    // Scripted after showPanel, so that the save pressed below is the PATCH that meets the
    // failure.
    _f->backend().script("PATCH", QStringLiteral("/api/v3/protocol"), StandInBackend::failure(500, "down"), 1);
    QVERIFY(click(bar(), QStringLiteral("reschedule_sessions_button")));
    auto* dialog = find<RescheduleSessionsDialog>(_f->window.get(), QStringLiteral("reschedule_sessions_dialog"));
    QVERIFY(tapDay(dialog->monthView(), QDate(2025, 3, 10)));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_6")));
    QVERIFY(tapDay(find<SessionMonthView>(_f->window.get(), QStringLiteral("select_new_date_calendar")), QDate(2025, 3, 11)));
    QVERIFY(click(dialog, QStringLiteral("update_protocol_button")));
    QTRY_VERIFY(_f->snacks().texts().contains(QStringLiteral("Error! Failed to update protocol")));
    // A refused save closes this dialog as well, whereas the add dialogs stay open when no request
    // could be formed.
    QTRY_VERIFY(!_f->window->findChild<RescheduleSessionsDialog*>());
    QCOMPARE(LoadingOverlay::pending(), 0);
  }

  // Shut-down while the saved protocol reloads: the reschedule ends without touching the gone controller.
  void rescheduleOutlivedByItsControllerEndsQuietly() {
    showPanel();
    const QString sessions = QStringLiteral("/api/v3/protocol/sessions/p1");
    // The delay keeps the reload after the save unanswered long enough to remove the controller in
    // the middle of it. It is set after showPanel so that the first load is not held up.
    _f->backend().slowDown("GET", sessions, 300);
    QVERIFY(click(bar(), QStringLiteral("reschedule_sessions_button")));
    auto* dialog = find<RescheduleSessionsDialog>(_f->window.get(), QStringLiteral("reschedule_sessions_dialog"));
    QVERIFY(tapDay(dialog->monthView(), QDate(2025, 3, 10)));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_6")));
    QVERIFY(tapDay(find<SessionMonthView>(_f->window.get(), QStringLiteral("select_new_date_calendar")), QDate(2025, 3, 11)));
    // Opening the panel has already loaded the same address. Clearing those requests makes the
    // count below stand for the reload after the save.
    _f->backend().clearRequests();
    QVERIFY(click(dialog, QStringLiteral("update_protocol_button")));
    // The save is answered and its reload is on the way.
    QTRY_COMPARE(_f->sent("PATCH").size(), 1);
    QTRY_VERIFY(_f->hub->requestCount("GET", sessions) >= 1);
    // The panel is removed before the controller it works with, as in cleanup.
    delete _panel;
    QVERIFY(Registry::instance().remove<PatientController>(true));
    // The hub still points at the controller just removed, so the pointer is cleared before the
    // fixture is taken down.
    _f->hub->controller = nullptr;
    // Counted as the console sends them: a load sent before shut-down may reach the stand-in after it.
    const auto loadsSent = [this, &sessions] { return _f->hub->api->sent().count(sessions); };
    const auto loadsAtShutDown = loadsSent();
    // Makes sure the reload had really been sent; otherwise the final comparison could hold with
    // nothing on the way.
    QVERIFY(loadsAtShutDown >= 1);
    QTRY_COMPARE(LoadingOverlay::pending(), 0);
    // The reschedule has ended by now, so an equal count means that it asked for no further load
    // after the controller was gone.
    QCOMPARE(loadsSent(), loadsAtShutDown);
  }

  // A protocol type the console cannot name forms no body: the doctor is told and keeps the dialog.
  void unreadableTypeIsReportedAndKeepsTheDialog_data() {
    QTest::addColumn<bool>("several");
    QTest::newRow("one session") << false;
    QTest::newRow("several sessions") << true;
  }
  void unreadableTypeIsReportedAndKeepsTheDialog() {
    QFETCH(bool, several);
    // The type is changed in the stored protocol, and opening the patient again brings it into the
    // console before the panel is built.
    _f->protocolOf(QStringLiteral("p1"))["type"] = "TRIAL";
    _f->open(QStringLiteral("p1"));
    showPanel();
    // A QPointer, so that a dialog closed and deleted in the meantime reads as null in the last
    // check instead of being touched after its end.
    QPointer<QWidget> dialog;
    if (several) {
      menuItem(QStringLiteral("add_multiple_sessions"))->trigger();
      auto* multi = find<AddMultiSessionDialog>(_f->window.get(), QStringLiteral("add_multi_session_dialog"));
      QTest::keyClicks(find<QLineEdit>(multi, QStringLiteral("sessions_count_field")), QStringLiteral("2"));
      QVERIFY(click(multi, QStringLiteral("total_sessions_next")));
      // The settings are accepted as the dialog offers them, since their values play no part in
      // this failure.
      QVERIFY(click(multi, QStringLiteral("settings_next")));
      QVERIFY(tapDay(multi->monthView(), QDate(2025, 3, 12)));
      QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_2")));
      QVERIFY(click(multi, QStringLiteral("select_dates_add")));
      dialog = multi;
    } else {
      menuItem(QStringLiteral("add_single_session"))->trigger();
      auto* single = find<AddSessionDialog>(_f->window.get(), QStringLiteral("add_session_dialog"));
      QVERIFY(click(single, QStringLiteral("add_session_date_field")));
      QVERIFY(pickDate(_f->window.get(), QDate(2025, 3, 12)));
      QVERIFY(click(single, QStringLiteral("add_session_submit")));
      dialog = single;
    }
    QTRY_VERIFY(_f->snacks().texts().contains(QStringLiteral("Error! Failed to update session details. Please try again.")));
    QCOMPARE(_f->sent("PATCH").size(), 0);
    // Lets timers that are already due run and the requests settle, so a dialog that closes a
    // little late is noticed by the check that follows.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_f->hub->api->settled());
    QVERIFY(dialog && dialog->isVisible());
    // The doctor may try again from where it stood.
    if (several) QVERIFY(live<QWidget>(dialog, QStringLiteral("select_dates_add")));
  }

  // Closing a dialog without confirming sends nothing.
  void closingSendsNothing_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("close");
    QTest::newRow("one session") << "add_single_session" << "add_session_close";
    QTest::newRow("several sessions") << "add_multiple_sessions" << "add_multi_session_close";
    QTest::newRow("reschedule") << "reschedule_sessions_button" << "reschedule_close";
  }
  void closingSendsNothing() {
    QFETCH(QString, opener);
    QFETCH(QString, close);
    showPanel();
    // The two add openers are items inside the menu, which has to be opened first; reschedule is a
    // button on the bar itself.
    if (opener.startsWith(QLatin1String("add_"))) {
      menuItem(opener)->trigger();
    } else {
      QVERIFY(click(bar(), opener));
    }
    QVERIFY(click(_f->window.get(), close));
    // The count is taken after due timers have run and the requests have settled. Checked right
    // after the click, it would miss a PATCH sent with a delay.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_f->hub->api->settled());
    QCOMPARE(_f->sent("PATCH").size(), 0);
  }
};

QTEST_MAIN(TestSessionScheduleStatsBar)
#include "tst_session_schedule_stats_bar.moc"

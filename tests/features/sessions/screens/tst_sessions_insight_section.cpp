// The session-logs page as the dashboard wires it, against the demo clinic:
// registration and resets by page changes, filters, custom dates, grouping,
// the empty states, the export control and the page pills.
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/sessions/screens/sessions_insight_section.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "kit/widgets/assistance_header.h"
#include "kit/widgets/app_button.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/sessions/session_log_table_model.h"
#include "state/sessions/sessions_insight_controller.h"
#include "support/demo_clinic.h"
#include "support/display_keys.h"
#include "support/fake_analytics.h"
#include "support/stand_in_backend.h"
#include "support/workbook_reader.h"
#include "support/timer_sentinel.h"
#include "state/api_client_controller.h"
#include "support/request_log.h"

namespace {
// Used for both the backend's count in sent() and the client's log in pagePills, so the two watch
// the same request.
const QString kPath = QStringLiteral("/api/v3/doctor/sessions");
}

// Each test drives a real DashboardScreen whose requests go to a local backend answering from a
// demo clinic. init() builds that chain from the store up to the window and cleanup() takes it
// down. Tests act through the page's widgets, then compare what is shown with the controller's
// state and with the requests the backend received. Helpers that read the controller need
// openSessionLogs() first.
class TestSessionsInsightSection : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object, so each init() opens the store at the same path.
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  std::unique_ptr<DemoClinic> _clinic;
  std::unique_ptr<FakeAnalytics> _analytics;
  std::unique_ptr<DashboardScreen> _screen;
  std::unique_ptr<RequestLog> _log;

  DashboardController& dashboard() { return DashboardController::to(); }
  SessionsInsightSection* page() {
    return qobject_cast<SessionsInsightSection*>(_screen->pages()->widget(DashboardController::sessionLogs));
  }
  // Null until the first visit to the session logs registers it.
  SessionsInsightController* controller() { return Registry::instance().find<SessionsInsightController>(); }
  // Both the object name and the type must match, otherwise the result is null. Plain QWidget is
  // enough where a test only asks about visibility.
  template <class T>
  T* control(const char* name) {
    return page()->findChild<T*>(QString::fromLatin1(name));
  }
  // Counts from the last clearRequests(), which tests call to leave the arrival's own request out
  // of their numbers.
  QList<StandInBackend::Request> sent() const { return _backend->requestsTo("GET", kPath); }
  // Runs the event loop until loading ends. This works straight after an action because the page
  // is marked as loading within the call that starts the load;
  // exportControlFollowsLoadingAndTheSearch checks that.
  void settle() { QTRY_VERIFY(controller() && !controller()->isLoading()); }
  void openSessionLogs() {
    dashboard().changePage(DashboardController::sessionLogs);
    settle();
  }
  void choose(QComboBox* box, const QString& value) {
    // Looks up the item's data, such as INPROGRESS, not the label the user reads.
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand to imitate one.
    emit box->activated(index);
  }
  // Goes the user's way: opens the picker from its field, sets the day on the calendar and
  // confirms with Select. The field keeps its old day until Select is pressed.
  void pick(const char* field, const QDate& day) {
    QTest::mouseClick(control<QAbstractButton>(field), Qt::LeftButton);
    DatePickerDialog* dialog = nullptr;
    // A layer over the page's window.
    QTRY_VERIFY((dialog = page()->window()->findChild<DatePickerDialog*>()) != nullptr && dialog->isVisible());
    dialog->calendar()->setSelectedDate(day);
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("datePickerSelect")), Qt::LeftButton);
    // Waits until the picker is gone; otherwise a second pick() could find this one instead of its
    // own.
    QTRY_VERIFY(page()->window()->findChild<DatePickerDialog*>() == nullptr);
  }
  // The names of the demo clinic's answer, in order, one per patient.
  QStringList answeredNames() {
    QStringList names;
    for (const auto& s : doctorController().allSessions()->data) {
      // Keeps the first appearance only: sessions of A, B, A give A, B, which is the order the
      // grouped table is expected to have.
      if (!names.contains(s.patientName)) names << s.patientName;
    }
    return names;
  }
  // Saves pictures of the screen at both window sizes, but only when OVRA_GRAB_DIR is set; an
  // ordinary run returns at once.
  void grab(const QString& name) {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (dir.isEmpty()) return;
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(size);
      _screen->resize(size);
      // Lets the event loop handle the resize and repaint before the picture is taken.
      QTest::qWait(80);
      _screen->grab().save(dir + QStringLiteral("/session_logs_%1_%2.png").arg(name).arg(size.width()));
    }
    // Back to the size init() set, since tests go on clicking and measuring after a grab.
    DesignScale::setWindowSize(QSize(1920, 1080));
    _screen->resize(1920, 1080);
  }

 private slots:
  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    // The clinic is built around the current moment, so tests can speak of "this month" and
    // "yesterday" on whatever day they run.
    _clinic = std::make_unique<DemoClinic>(DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(),
                                                             _backend->baseUrl(), false));
    installDemoClinic(*_backend, *_clinic);
    // Set before the singletons are registered, so that an address read from then on is the local
    // backend's.
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    Startup::registerSingletons();
    // Needs the client held by ApiClientController, so it can only come after
    // registerSingletons().
    _log = std::make_unique<RequestLog>(ApiClientController::to().client());
    // The doctor is signed in before the dashboard is built, so the screen starts with the token
    // in place.
    doctorController().setToken(QStringLiteral("Doctor ") + _clinic->primary().doctor.token);
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
  }
  // Takes things down from the user inwards: the screen goes while its controllers are still
  // registered, and the log before the registry that led to its client.
  void cleanup() {
    _screen.reset();
    _log.reset();
    Registry::instance().reset();
    // This hook and the close handler are static and would outlast the screen, so both are emptied
    // for the next test.
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    // The backend was given the clinic by reference, so it goes first.
    _backend.reset();
    _clinic.reset();
  }

  void firstVisitRegistersTheControllerAndShowsGroupedSessions() {
    QVERIFY(page());
    // The page is in the stack from the start, but it has neither controller nor data until it is
    // opened.
    QVERIFY(!controller());
    QVERIFY(sent().isEmpty());
    openSessionLogs();
    QCOMPARE(sent().size(), 1);
    const QUrlQuery query = sent().first().query;
    QCOMPARE(query.queryItemValue(QStringLiteral("status")), QStringLiteral("COMPLETED"));
    // The default period starts one month back at midnight: on 15 May it asks from 15 April,
    // T00:00:00.000. FullyDecoded turns escaped colons back into plain ones for the comparison.
    QCOMPARE(query.queryItemValue(QStringLiteral("startDate"), QUrl::FullyDecoded),
             QDateTime(QDate::currentDate().addMonths(-1), QTime(0, 0)).toString(QStringLiteral("yyyy-MM-ddT00:00:00.000")));
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::tableArea));
    const QStringList names = answeredNames();
    QVERIFY2(names.size() >= 2, "the demo clinic has completed sessions of several patients this month");
    auto* model = page()->model();
    QCOMPARE(model->rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row) {
      QCOMPARE(model->index(row, 0).data().toString(), SessionLogTableModel::formatPatientName(names.at(row)));
    }
    QCOMPARE(page()->dateLineText(),
             SessionsInsightSection::dateLine(controller()->getDateRangeForTimeline().startDate,
                                              controller()->getDateRangeForTimeline().endDate));
    QVERIFY(page()->dateLineText().startsWith(QStringLiteral("Date: ")));
    QVERIFY(!control<QWidget>("customDates")->isVisible());

    // View All on the first patient with several sessions, then Hide.
    int row = 0;
    while (row < model->rowCount() && model->index(row, SessionLogTableModel::sessionCount).data().toInt() < 2) ++row;
    QVERIFY2(row < model->rowCount(), "some patient has two sessions this month");
    const int count = model->index(row, SessionLogTableModel::sessionCount).data().toInt();
    const QRect chip = page()->chipRectAt(row);
    QVERIFY(!chip.isEmpty());
    QTest::mouseClick(page()->table()->viewport(), Qt::LeftButton, {}, chip.center());
    // Opening a patient adds one row per session below the patient's own: 5 patients, one opened
    // with 3 sessions, make 8 rows.
    QCOMPARE(model->rowCount(), names.size() + count);
    QCOMPARE(model->index(row, SessionLogTableModel::sessionCount).data(SessionLogTableModel::ChipRole).toString(),
             QStringLiteral("Hide"));
    QVERIFY(model->index(row + 1, 0).data().toString().startsWith(QStringLiteral("Date: ")));
    grab(QStringLiteral("grouped"));
    // The chip's place is asked for again, because its label has changed and the grab may have
    // resized the window.
    QTest::mouseClick(page()->table()->viewport(), Qt::LeftButton, {}, page()->chipRectAt(row).center());
    QCOMPARE(model->rowCount(), names.size());
  }

  // Every arrival and departure resets the filters and loads the default list anew.
  void arrivingAndLeavingReset() {
    openSessionLogs();
    choose(control<QComboBox>("statusFilter"), QStringLiteral("INPROGRESS"));
    settle();
    // One request for the arrival and one for the changed status.
    QCOMPARE(sent().size(), 2);
    QCOMPARE(sent().last().query.queryItemValue(QStringLiteral("status")), QStringLiteral("INPROGRESS"));
    _backend->clearRequests();
    dashboard().changePage(DashboardController::home);
    settle();
    QCOMPARE(controller()->statusFilter(), QStringLiteral("COMPLETED"));
    // Leaving sends a request of its own, already with the default status; coming back sends the
    // second.
    QCOMPARE(sent().size(), 1);
    openSessionLogs();
    QCOMPARE(sent().size(), 2);
    QCOMPARE(control<QComboBox>("statusFilter")->currentData().toString(), QStringLiteral("COMPLETED"));
  }

  void customDatesAskForBothThenLoad() {
    openSessionLogs();
    _backend->clearRequests();
    choose(control<QComboBox>("timelineFilter"), QStringLiteral("CUSTOM DATE"));
    QVERIFY(control<QWidget>("customDates")->isVisible());
    QVERIFY(control<QWidget>("customDateWarning")->isVisible());
    QVERIFY(!control<QWidget>("clearDatesChip")->isVisible());
    // With no dates chosen the page empties itself instead of keeping the former list.
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::noSessionsArea));
    QCOMPARE(control<QAbstractButton>("startDateField")->text(), QStringLiteral("Select Date"));
    grab(QStringLiteral("custom_date"));
    const QDate today = QDate::currentDate();
    // Forty days is longer than any month, so this start cannot be mistaken for the default
    // period's.
    pick("startDateField", today.addDays(-40));
    QCOMPARE(control<QAbstractButton>("startDateField")->text(), today.addDays(-40).toString(QStringLiteral("yyyy-MM-dd")));
    // One date alone loads nothing; the request waits for the second.
    QVERIFY(sent().isEmpty());
    pick("endDateField", today);
    settle();
    QCOMPARE(sent().size(), 1);
    QCOMPARE(sent().first().query.queryItemValue(QStringLiteral("startDate"), QUrl::FullyDecoded),
             today.addDays(-40).toString(QStringLiteral("yyyy-MM-ddT00:00:00.000")));
    QVERIFY(!control<QWidget>("customDateWarning")->isVisible());
    QVERIFY(control<QWidget>("clearDatesChip")->isVisible());
    QCOMPARE(page()->dateLineText(), SessionsInsightSection::dateLine(QDateTime(today.addDays(-40), QTime(0, 0)),
                                                                      QDateTime(today, QTime(0, 0))));
    QTest::mouseClick(control<AppButton>("clearDatesChip"), Qt::LeftButton);
    QVERIFY(control<QWidget>("customDateWarning")->isVisible());
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::noSessionsArea));
    // Still the one request from before: clearing the dates empties the page without asking the
    // backend.
    QCOMPARE(sent().size(), 1);
  }

  // A period of one day, yesterday, when the demo clinic finished several sessions:
  // they are in the table and in the workbook.
  void customPeriodHoldsItsEndDay() {
    openSessionLogs();
    choose(control<QComboBox>("timelineFilter"), QStringLiteral("CUSTOM DATE"));
    // With the same day at both ends, an end taken as that day's midnight would leave out nearly
    // all its sessions.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    pick("startDateField", yesterday);
    pick("endDateField", yesterday);
    settle();
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::tableArea));
    const int listed = controller()->getFilteredSessions().size();
    QVERIFY2(listed >= 2, "the demo clinic completed sessions yesterday");

    SessionsExportEnvironment env;
    env.profileFolder = [this] { return _dir.filePath(QStringLiteral("profile")); };
    env.documentsFolder = [this] { return _dir.filePath(QStringLiteral("Documents")); };
    // Reports success without opening anything on the machine running the test.
    env.openFolder = [](const QString&) { return true; };
    // The folders are handed over at construction, so the export needs a page of its own. No
    // period is chosen in it: it works from the registered controller, which holds the one picked
    // above.
    SessionsInsightSection own(env);
    own.resize(1366, 768);
    own.show();
    QSignalSpy finished(&own, &SessionsInsightSection::exportFinished);
    QTest::mouseClick(own.findChild<AppButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    const auto book = readWorkbookFile(finished.first().first().toString());
    QVERIFY(book);
    // One row for the headings, then one per session: 3 listed sessions make 4 rows.
    QCOMPARE(book->rows.size(), listed + 1);
    for (const QStringList& row : book->rows.mid(1)) {
      // Compared in local time because yesterday is a local day: 22:30 UTC is already the next day
      // at UTC+3.
      const QDateTime completed = QDateTime::fromString(row.at(3), Qt::ISODateWithMs);
      QVERIFY2(completed.isValid() && completed.toLocalTime().date() == yesterday, qPrintable(row.join(',')));
    }
  }

  void searchWithoutMatchesAndClearing() {
    openSessionLogs();
    _backend->clearRequests();
    auto* field = control<QLineEdit>("searchField");
    QTest::keyClicks(field, QStringLiteral("Zq Nobody"));
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::noMatchesArea));
    QCOMPARE(control<QLabel>("noMatchText")->text(), QStringLiteral("No patients match \"Zq Nobody\""));
    QCOMPARE(control<AppButton>("exportButton")->text(), QStringLiteral("No Data"));
    grab(QStringLiteral("empty"));
    QTest::mouseClick(control<AppButton>("clearSearchButton"), Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::tableArea));
    // Neither typing nor clearing asks the backend; the search works on the sessions already
    // loaded.
    QVERIFY(sent().isEmpty());
  }

  // Type, clear with the × (or with "Clear search" when nothing matched),
  // type again: every key lands in the search.
  void typingAfterTheClearGoesOnInTheSearch_data() {
    // The object name of the button that clears, since the × and "Clear search" are separate
    // widgets.
    QTest::addColumn<QString>("clear");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("× clicked") << "clearSearchIcon" << false;
    QTest::newRow("× reached with Tab, pressed with Space") << "clearSearchIcon" << true;
    QTest::newRow("Clear search clicked") << "clearSearchButton" << false;
  }
  void typingAfterTheClearGoesOnInTheSearch() {
    QFETCH(QString, clear);
    QFETCH(bool, byKeyboard);
    openSessionLogs();
    auto* button = page()->findChild<QAbstractButton*>(clear);
    // The result must be exactly the second text: leftovers of the first would mean the field was
    // not cleared, and missing letters that the keyboard focus did not return to it.
    QCOMPARE(typeClearAndTypeAgain(control<QLineEdit>("searchField"), button, byKeyboard,
                                   QStringLiteral("Zq Nobody"), QStringLiteral("Ava")),
             QStringLiteral("Ava"));
  }

  void exportControlFollowsLoadingAndTheSearch() {
    // Does not use openSessionLogs(), which would wait for the load to end and miss the loading
    // state checked here.
    dashboard().changePage(DashboardController::sessionLogs);
    auto* button = control<AppButton>("exportButton");
    QCOMPARE(button->text(), QStringLiteral("Loading..."));
    QCOMPARE(button->toolTip(), QStringLiteral("Loading sessions..."));
    QVERIFY(!button->isEnabled());
    QCOMPARE(page()->shownArea(), int(SessionsInsightSection::loadingArea));
    settle();
    const int all = doctorController().allSessions()->data.size();
    QCOMPARE(button->text(), QStringLiteral("Export to Excel"));
    QCOMPARE(button->toolTip(), QStringLiteral("Export %1 sessions to Excel").arg(all));
    QVERIFY(button->isEnabled());
    const QString first = doctorController().allSessions()->data.first().patientName;
    QTest::keyClicks(control<QLineEdit>("searchField"), first.toUpper());
    // The number follows the filtered list, no longer the whole answer counted in "all".
    QCOMPARE(button->toolTip(), QStringLiteral("Export %1 sessions to Excel").arg(controller()->getFilteredSessions().size()));

    // The export writes what the search leaves, into the folder given.
    SessionsExportEnvironment env;
    env.profileFolder = [this] { return _dir.filePath(QStringLiteral("profile")); };
    env.documentsFolder = [this] { return _dir.filePath(QStringLiteral("Documents")); };
    env.openFolder = [](const QString&) { return true; };
    SessionsInsightSection own(env);
    own.resize(1366, 768);
    own.show();
    // Set up before the click, so the signal cannot be missed; its first argument is the path of
    // the written file.
    QSignalSpy finished(&own, &SessionsInsightSection::exportFinished);
    QTest::mouseClick(own.findChild<AppButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(QFileInfo(finished.first().first().toString()).size() > 0);
  }

  void pagePills() {
    openSessionLogs();
    auto* pills = control<AssistanceHeader>("assistance_header");
    QVERIFY(pills->sessionLogsPill()->isSelected());
    QVERIFY(!pills->settingsPill()->isSelected());
    _backend->clearRequests();
    // Counted at the client as well, where a request shows even if it has not yet reached the
    // backend.
    const qsizetype asked = _log->sent().filter(kPath).size();
    QTest::mouseClick(pills->sessionLogsPill(), Qt::LeftButton);
    QCOMPARE(dashboard().pageIndex(), int(DashboardController::sessionLogs));
    // Gives a reload put off by a zero-delay timer its chance to start, so the unchanged count
    // below means something.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // A click on the pill of the page already open is not an arrival, so it must not reload as
    // changing pages does.
    QCOMPARE(_log->sent().filter(kPath).size(), asked);
    QVERIFY(sent().isEmpty());
    QTest::mouseClick(pills->settingsPill(), Qt::LeftButton);
    QCOMPARE(dashboard().pageIndex(), int(DashboardController::settings));
    QVERIFY(pills->settingsPill()->isSelected());
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSessionsInsightSection)
#include "tst_sessions_insight_section.moc"

// The home page's schedule as start-up wires it, against the stand-in, with
// the clock fixed and the zone of New York: the day chosen, its rows, the
// filters, the cards and the order of answers.
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/patient_schedule_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/left_section.h"
#include "features/home/widgets/date_navigation_row.h"
#include "features/home/widgets/date_selector.h"
#include "features/home/widgets/schedule_body.h"
#include "features/home/widgets/schedule_calendar_popup.h"
#include "kit/widgets/chevron_button.h"
#include "features/home/widgets/schedule_card.h"
#include "features/home/widgets/sidebar_filter.h"
#include "state/patients/schedule_clock.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "data/models/patient_detail_model.h"
#include "support/readable_text.h"
#include "support/layout_checks.h"
#include "support/backend_routes.h"
#include "support/clinic_zones.h"
#include "support/demo_files.h"
#include "features/home/widgets/resource_pdf_dialog.h"
#include <QPainter>
#include "support/fake_analytics.h"
#include "support/request_log.h"
#include "support/stand_in_backend.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using nlohmann::json;

namespace {
// Checks how a chosen day becomes a request and how the answer becomes cards, filters and labels.
// A test files rows, made by row(), under a local day in _rows and then reaches that day with the
// arrows, the popup or fetchScheduleForDate. The calendar route looks up the day named in the
// request path, so a request for the wrong day brings the wrong rows or none. Days in _held have
// their answers kept back until released, which lets a test choose the order of answers. Loads are
// asynchronous: tests wait for settled() and then poll the cards, which are laid out after the
// answer.
json row(const char* name, const char* status, int duration = 20, bool eeg = false, bool assessment = false) {
  return {{"duration", duration}, {"status", status}, {"patientName", name}, {"patientId", "P-1"},
          {"patientHashId", std::string("hash-") + name}, {"sessionInstanceId", "si-1"},
          {"eegIncluded", eeg}, {"isAssessment", assessment}};
}
}  // namespace

// QTest runs init and cleanup around each data row as well as each plain test, and init sets _now,
// _rows and _held afresh, so a test may change them freely.
class TestTodaysSchedule : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  DemoData _doctor = DemoData::standard();
  std::unique_ptr<FakeAnalytics> _analytics;
  std::unique_ptr<DashboardScreen> _screen;
  // Both clocks read this member through a captured this, so assigning it moves "today" at their
  // next reading, with nothing to install again.
  QDateTime _now;
  // Rows by the local day the request names, and the days whose answer waits until the test releases it.
  QHash<QDate, json> _rows;
  QSet<QDate> _held;
  // Listens to the client that start-up registers, so it is made after start-up and dropped before
  // the registry is reset.
  std::unique_ptr<RequestLog> _log;

  // Turns the instant in a request into local time before taking its date. For example,
  // 2026-12-16T03:00:00.000Z is 22:00 on the 15th in New York, so the answer is the 15th. Reading
  // the date straight from the text would give the 16th.
  static QDate dayOf(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date();
  }
  // Takes the last path segment of each calendar request the backend has recorded, in recorded
  // order, so constLast() is the newest one. Other requests are passed over.
  QStringList calenderDays() const {
    QStringList days;
    for (const auto& r : _backend->requests()) {
      if (r.path.startsWith(QStringLiteral("/api/v3/doctor/calender/"))) days << r.path.section(QLatin1Char('/'), -1);
    }
    return days;
  }
  LeftSection* left() { return _screen->findChild<LeftSection*>(); }
  ScheduleBody* body() { return left()->scheduleBody(); }
  PatientScheduleController& schedule() { return PatientScheduleController::to(); }
  DoctorController& doctor() { return doctorController(); }
  // Asks isVisibleTo(body()) and not isVisible(), so a card counts by whether it is hidden within
  // the body, whatever the state of the windows above. The names come in the order of the child
  // tree, and the tests compare that as the order of display.
  QStringList shownNames() {
    QStringList names;
    for (auto* card : body()->findChildren<ScheduleCard*>()) {
      if (card->isVisibleTo(body())) names << card->findChild<QLabel*>(QStringLiteral("schedule_card_name"))->text();
    }
    return names;
  }
  // Walks the cards in the same way as shownNames(), so entry i of both lists belongs to the same
  // card.
  QStringList shownPills() {
    QStringList pills;
    for (auto* card : body()->findChildren<ScheduleCard*>()) {
      if (!card->isVisibleTo(body())) continue;
      pills << card->findChild<QWidget*>(QStringLiteral("schedule_card_status"))->property("text").toString();
    }
    return pills;
  }
  // By the cases below, row 0 is all sessions, 1 those in progress, 2 the scheduled or missed ones
  // depending on the day, and 3 the completed ones.
  QString filterLabel(int i) { return body()->sidebar()->row(i)->property("text").toString(); }
  // This is also true before a load has begun, so it can't tell "finished" from "not started". The
  // sidebar is checked because the tests use it straight afterwards without a check of their own.
  bool settled() { return !doctor().isScheduleLoading() && body()->sidebar() != nullptr; }
  // Lets a running load end first, so that the wait below is about the load started here. The
  // offset counts calendar days from _now: -1 is 14 December, 3 is the 18th.
  void showDay(int offset) {
    QVERIFY(QTest::qWaitFor([&] { return !doctor().isScheduleLoading(); }));
    HomeActions::runDetached(schedule().fetchScheduleForDate(_now.addDays(offset)));
    QTRY_VERIFY(settled());
  }

 private slots:
  void init() {
    _now = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    // Set before start-up and before the screen exists, so the first load already asks for the
    // fixed day.
    ScheduleClock::setSource([this] { return _now; });
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    installDoctorRoutes(*_backend, _doctor);
    _rows.clear();
    _held.clear();
    // The rows are deliberately not in display order: sam, cora, ivy, pat come in, and cora, pat,
    // ivy, sam are expected on the page.
    _rows[QDate(2026, 12, 14)] = json::array({row("sam missed", "scheduled"), row("cora done", "completed"),
                                              row("ivy live", "inprogress"), row("pat part", "partially completed")});
    // The statuses mix upper and lower case, which must not matter. "PARTIALLY_COMPLETED" differs
    // by its underscore too, and that spelling is expected to be treated as scheduled.
    _rows[QDate(2026, 12, 15)] =
        json::array({row("cora done", "Completed"), row("pat part", "partially completed"), row("ivy live", "INPROGRESS"),
                     row("sam soon", "scheduled"), row("una under", "PARTIALLY_COMPLETED"), row("mia missed", "MISSED")});
    // Serves a generated PDF for whatever document name is asked for. grabScreens needs it when it
    // opens the document dialog from the protocols banner.
    _backend->route("GET", QStringLiteral("/doctor-blogs/:name"), [](const StandInBackend::Request& r) {
      const QString name = r.params.value(QStringLiteral("name"));
      return StandInBackend::raw(200, DemoFiles::pdf(name, {QStringLiteral("Standard montages by condition.")}),
                                 "application/pdf");
    });
    qputenv("OVRA_CLINICAL_DOCS_URL", _backend->baseUrl().toUtf8());
    // _rows and _held are read when a request arrives, so a test can change them after init. A day
    // without an entry answers with an empty array, which is a successful empty day and not an
    // error.
    _backend->route("GET", QStringLiteral("/api/v3/doctor/calender/:day"), [this](const StandInBackend::Request& r) {
      const QDate day = dayOf(r.params.value(QStringLiteral("day")));
      StandInBackend::Answer answer = StandInBackend::ok(_rows.value(day, json::array()));
      answer.held = _held.contains(day);
      return answer;
    });
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    Startup::registerSingletons();
    // Needs the registered client, and comes before the screen so that the first visit's request
    // is recorded too.
    _log = std::make_unique<RequestLog>(ApiClientController::to().client());
    doctorController().setToken(QStringLiteral("Doctor ") + _doctor.token);
    // HomeController has a clock of its own beside ScheduleClock. Both must read _now, or the two
    // would disagree about which day is today.
    HomeController::to().setClock([this] { return _now; });
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
    // The first visit's load starts after the first frame: wait for it, not only for no load running.
    QTRY_VERIFY(!calenderDays().isEmpty() && settled());
  }
  // The screen and the log go before the registry because both use objects registered there. The
  // clock source is cleared because it holds a pointer to this object and is not owned by any one
  // test.
  void cleanup() {
    _screen.reset();
    _log.reset();
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    _backend.reset();
    ScheduleClock::setSource({});
  }

  // init has already waited for the first load, so a count of one shows that start-up and showing
  // the screen don't each ask for the day.
  void theFirstVisitLoadsTodayOnce() {
    QCOMPARE(calenderDays().size(), 1);
    QCOMPARE(dayOf(calenderDays().constFirst()), QDate(2026, 12, 15));
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Today"));
    QTRY_COMPARE(shownNames().size(), 6);
  }

  void onlyTheNewestAnswerIsShown_data() {
    QTest::addColumn<bool>("earlierDayLast");
    QTest::newRow("the earlier day answers last") << true;
    QTest::newRow("the later day answers last") << false;
  }
  void onlyTheNewestAnswerIsShown() {
    QFETCH(bool, earlierDayLast);
    const QDate earlier(2026, 12, 16);
    const QDate later(2026, 12, 17);
    _rows[earlier] = json::array({row("first day", "scheduled")});
    _rows[later] = json::array({row("second day", "scheduled")});
    // Both answers are kept back, so the two loads overlap and the test alone decides which ends
    // first.
    _held = {earlier, later};
    left()->dateNavigation()->nextButton()->click();
    left()->dateNavigation()->nextButton()->click();
    // Compared without waiting: the label follows the clicks, not the answers, and both answers
    // are still held here.
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Thu, Dec 17"));
    // Three requests: today's from init and one for each click.
    QTRY_COMPARE(calenderDays().size(), 3);
    QTRY_COMPARE(_backend->heldCount(), 2);
    // release() is given the full path, and the time inside it is chosen by the controller, so the
    // path is looked up by day among the recorded requests. An unknown day gives an empty string.
    const auto pathOf = [this](QDate day) {
      for (const QString& text : calenderDays()) {
        if (dayOf(text) == day) return QStringLiteral("/api/v3/doctor/calender/") + text;
      }
      return QString();
    };
    // With earlierDayLast true, the 17th is released first and the 16th last. With false, they are
    // released in the order they were asked for.
    const QString first = pathOf(earlierDayLast ? later : earlier);
    const QString last = pathOf(earlierDayLast ? earlier : later);
    // Counts calendar answers handled on the client's side. A released answer still has to arrive,
    // so the checks on the controller wait for this count and not for the release.
    const auto answered = [this] { return _log->handled().filter(QStringLiteral("/calender/")).size(); };
    const qsizetype before = answered();
    // The result 1 shows that the path matched exactly one held request; without it a wrong path
    // would only surface as a time-out below.
    QCOMPARE(_backend->release("GET", first), 1);
    QTRY_COMPARE(answered(), before + 1);
    // Whatever answers first, the loading flag holds until the newest request is answered.
    QCOMPARE(doctor().isScheduleLoading(), !earlierDayLast);
    QCOMPARE(_backend->release("GET", last), 1);
    QTRY_COMPARE(answered(), before + 2);
    QVERIFY(!doctor().isScheduleLoading());
    // The cards are laid out on the turn after the answer.
    QTRY_COMPARE(shownNames(), QStringList{QStringLiteral("Second Day")});
    // The names are compared a second time after pending zero-delay timers, so an older answer
    // that replaced the cards late would be caught here.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(shownNames(), QStringList{QStringLiteral("Second Day")});
  }

  // The offset is in days from _now and the filter is a sidebar row. Names and pills are in
  // display order, so these cases check the sorting as well as the filtering.
  void aDayListsItsRowsByFilter_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("pills");
    QTest::addColumn<QString>("thirdFilter");
    // "sam missed" arrives as "scheduled". On a past day that reads as Missed, and the third
    // filter changes its label to match.
    QTest::newRow("yesterday, all") << -1 << 0
                                    << QStringList{"Cora Done", "Pat Part", "Ivy Live", "Sam Missed"}
                                    << QStringList{"Completed", "Partial Completed", "In Progress", "Missed"}
                                    << "Missed";
    QTest::newRow("yesterday, missed") << -1 << 2 << QStringList{"Sam Missed"} << QStringList{"Missed"} << "Missed";
    // The completed filter also takes partly completed sessions. Yesterday puts completed before
    // partial, while today's cases below expect partial before completed.
    QTest::newRow("yesterday, completed") << -1 << 3 << QStringList{"Cora Done", "Pat Part"}
                                          << QStringList{"Completed", "Partial Completed"} << "Missed";
    // Today begins with what is still to come: scheduled, in progress, partial, completed, missed.
    // "una under" counts as scheduled because of its underscore spelling.
    QTest::newRow("today, all") << 0 << 0
                                << QStringList{"Sam Soon", "Una Under", "Ivy Live", "Pat Part", "Cora Done",
                                               "Mia Missed"}
                                << QStringList{"Scheduled", "Scheduled", "In Progress", "Partial Completed",
                                               "Completed", "Missed"}
                                << "Scheduled";
    QTest::newRow("today, in progress") << 0 << 1 << QStringList{"Ivy Live"} << QStringList{"In Progress"}
                                        << "Scheduled";
    // A session the backend already calls missed reads so today, not as scheduled.
    QTest::newRow("today, scheduled") << 0 << 2 << QStringList{"Sam Soon", "Una Under", "Mia Missed"}
                                      << QStringList{"Scheduled", "Scheduled", "Missed"} << "Scheduled";
    QTest::newRow("today, completed") << 0 << 3 << QStringList{"Pat Part", "Cora Done"}
                                      << QStringList{"Partial Completed", "Completed"} << "Scheduled";
  }
  void aDayListsItsRowsByFilter() {
    QFETCH(int, offset);
    QFETCH(int, filter);
    QFETCH(QStringList, names);
    QFETCH(QStringList, pills);
    QFETCH(QString, thirdFilter);
    showDay(offset);
    QTest::mouseClick(body()->sidebar()->row(filter), Qt::LeftButton);
    QCOMPARE(body()->selectedFilter(), filter);
    // Polled, as the cards may be laid out only after the click has been handled.
    QTRY_COMPARE(shownNames(), names);
    QTRY_COMPARE(shownPills(), pills);
    QCOMPARE(filterLabel(2), thirdFilter);
  }

  void countsAndReportItemFollowTheKnownStatuses() {
    // All six rows, then 1 in progress, 3 in the scheduled group (sam, una, mia) and 2 completed
    // (pat, cora). 1 + 3 + 2 is 6, so each row falls in exactly one of the three groups.
    const std::array<int, 4> expected{6, 1, 3, 2};
    for (int i = 0; i < 4; ++i) QCOMPARE(body()->sidebar()->row(i)->property("count").toInt(), expected[i]);
    QStringList offering;
    for (auto* card : body()->findChildren<ScheduleCard*>()) {
      // buildMenu() hands over a menu that is not shown, and the test deletes it after each card.
      std::unique_ptr<QMenu> menu(card->buildMenu());
      QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("View Session Details"));
      const bool report = menu->findChild<QAction*>(QStringLiteral("schedule_card_generate_report")) != nullptr;
      // row() keeps the name as the backend sent it, so the expected list is in small letters,
      // unlike the titles on the cards.
      if (report) offering << card->row().patientName;
    }
    // Sorted because the cards come in display order, and that order is not the point here.
    offering.sort();
    // The underscore spelling is no known status: no report for "una under".
    QCOMPARE(offering, (QStringList{"cora done", "pat part"}));
  }

  // A card's menu the doctor opened stays open, on its card, while the
  // schedule reloads (a session completed meanwhile), and its entry still
  // acts; once it closes the reloaded rows show. The reload took the card,
  // and its menu with it.
  void aCardsMenuOutlivesAReload_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("then closed") << false;
    QTest::newRow("then View Session Details chosen") << true;
  }
  // Opens the menu of "sam soon", reloads the day behind it, and checks that the card, the menu
  // and the old rows all stay. Closing the menu or choosing its entry must then let the new rows
  // in.
  void aCardsMenuOutlivesAReload() {
    QFETCH(bool, choose);
    ScheduleCard* soon = nullptr;
    for (auto* card : body()->findChildren<ScheduleCard*>()) {
      if (card->row().patientName == QLatin1String("sam soon")) soon = card;
    }
    QVERIFY(soon);
    // A QPointer turns null when its object is deleted. That is how the test sees the card survive
    // the reload and go away afterwards.
    const QPointer<ScheduleCard> card(soon);
    QTest::mouseClick(card->moreButton(), Qt::LeftButton);
    QPointer<QMenu> menu;
    QTRY_VERIFY((menu = card->shownMenu()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(menu.data()));
    // Index 2 is "ivy live". Once the new rows show, the Completed pills rise from 1 (cora) to 2.
    // "Partial Completed" is not counted, since count() compares whole strings.
    _rows[QDate(2026, 12, 15)][2]["status"] = "completed";
    bool reloaded = false;
    // The flag is a parameter and not a capture: the lambda object is gone at the end of this
    // statement, while the coroutine may still be suspended. A captured reference would be lost
    // with it.
    [](bool& flag) -> QCoro::Task<> {
      co_await DoctorController::to().fetchDoctorSchedule(ScheduleClock::now());
      flag = true;
    }(reloaded);
    QTRY_VERIFY(reloaded);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(card);
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QCOMPARE(card->shownMenu(), menu.data());
    // Still one, though the reload is finished: the new rows are kept back while the menu is open.
    QCOMPARE(shownPills().count(QStringLiteral("Completed")), 1);
    if (choose) {
      QAction* details = menu->findChild<QAction*>(QStringLiteral("schedule_card_view_details"));
      QVERIFY(details);
      // Clicks the entry's place in the menu, where a doctor would, instead of triggering the
      // action directly.
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(details).center());
      QTRY_COMPARE(DashboardController::to().pageIndex(), int(DashboardController::patients));
    } else {
      QTest::keyClick(menu, Qt::Key_Escape);
      // Waits for the menu to be deleted and not merely hidden.
      QTRY_VERIFY(!menu);
    }
    // With the menu gone the reloaded rows appear, and the card it belonged to is deleted with the
    // old ones.
    QTRY_COMPARE(shownPills().count(QStringLiteral("Completed")), 2);
    QTRY_VERIFY(!card);
  }

  // A card's menu is drawn like the console's other menus: every entry with
  // its picture, tall enough to hit and with its words whole.
  void aCardsMenuLooksLikeTheOtherMenus() {
    ScheduleCard* done = nullptr;
    for (auto* card : body()->findChildren<ScheduleCard*>()) {
      if (card->row().patientName == QLatin1String("cora done")) done = card;
    }
    QVERIFY(done);
    std::unique_ptr<QMenu> menu(done->buildMenu());
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(done->mapToGlobal(QPoint(0, done->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    int entries = 0;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      ++entries;
      QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
      const int height = menu->actionGeometry(action).height();
      QVERIFY2(height >= 40, qPrintable(QStringLiteral("%1: %2 px").arg(action->text()).arg(height)));
    }
    // View Session Details and the report entry, which "cora done" has because its session is
    // completed.
    QCOMPARE(entries, 2);
    // Every entry's words whole inside the entry's own box.
    int words = 0;
    // Compares the text as painted with the text of each entry. A shortened or split text would
    // match no entry, so the count of 2 below fails even when no box is out of place.
    for (const ReadableText::Finding& run : ReadableText::paintedBy(*menu)) {
      for (QAction* action : menu->actions()) {
        if (action->text() != run.text) continue;
        ++words;
        QVERIFY2(QRectF(menu->actionGeometry(action)).contains(run.box),
                 qPrintable(ReadableText::describe({run}) + QStringLiteral(" out of its entry")));
      }
    }
    QCOMPARE(words, 2);
    menu->close();
  }

  void aCardTellsTypeAndMinutes_data() {
    QTest::addColumn<bool>("eeg");
    QTest::addColumn<bool>("assessment");
    QTest::addColumn<QString>("line");
    // The duration sent is 20 in all three cases; with EEG the card says 25, five minutes more.
    // The assessment case also has EEG, so its 25 follows the same rule, and only the type's
    // wording changes.
    QTest::newRow("plain") << false << false << QStringLiteral("ID: P-1 \u00B7 tDCS \u00B7 20 min");
    QTest::newRow("with EEG") << true << false << QStringLiteral("ID: P-1 \u00B7 tDCS + EEG \u00B7 25 min");
    QTest::newRow("assessment") << true << true << QStringLiteral("ID: P-1 \u00B7 Assessment \u00B7 25 min");
  }
  void aCardTellsTypeAndMinutes() {
    QFETCH(bool, eeg);
    QFETCH(bool, assessment);
    QFETCH(QString, line);
    // init files nothing under the 18th, so this is the only row of that day.
    _rows[QDate(2026, 12, 18)] = json::array({row("x", "scheduled", 20, eeg, assessment)});
    showDay(3);
    auto cards = body()->findChildren<ScheduleCard*>();
    // findChildren() also finds hidden cards, so the count of one shows that the previous day's
    // cards are gone and not just out of sight.
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.constFirst()->findChild<QLabel*>(QStringLiteral("schedule_card_detail"))->text(), line);
  }

  void namesAndInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("initials");
    // The initials come from the first two words, in capitals: "anna maria SMITH" gives AM, not
    // AS.
    QTest::newRow("mixed case") << "anna maria SMITH" << "Anna Maria Smith" << "AM";
    // A single word gives its first two letters. With only one letter there is just that one, and
    // an empty name gives an empty string.
    QTest::newRow("one word") << "Li" << "Li" << "LI";
    QTest::newRow("one letter") << "Q" << "Q" << "Q";
    QTest::newRow("empty") << "" << "" << "";
  }
  void namesAndInitials() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, initials);
    QCOMPARE(ScheduleRows::toTitleCase(name), title);
    QCOMPARE(ScheduleRows::initials(name), initials);
  }

  void emptyDayAndEmptyFilterSayWhich() {
    // The 16th gets one scheduled session and the 17th none, so the same filter meets first an
    // empty category and then an empty day.
    _rows[QDate(2026, 12, 16)] = json::array({row("sam soon", "scheduled")});
    QTest::mouseClick(body()->sidebar()->row(3), Qt::LeftButton);
    left()->dateNavigation()->nextButton()->click();
    QTRY_VERIFY(settled());
    // The chosen filter outlives the change of day, which is why the 16th has nothing to show.
    QCOMPARE(body()->selectedFilter(), 3);
    QCOMPARE(body()->findChild<QLabel*>(QStringLiteral("schedule_empty_message"))->text(),
             QStringLiteral("No sessions in this category"));
    left()->dateNavigation()->nextButton()->click();
    QTRY_VERIFY(settled());
    QCOMPARE(body()->findChild<QLabel*>(QStringLiteral("schedule_empty_message"))->text(),
             QStringLiteral("No appointments today"));
  }

  void aFailedLoadOffersRetry() {
    // Makes the next calendar request fail with a 500 in place of the route's own answer.
    _backend->script("GET", QStringLiteral("/api/v3/doctor/calender/:day"), StandInBackend::failure(500, "down"), 1);
    left()->dateNavigation()->nextButton()->click();
    QTRY_VERIFY(doctor().hasScheduleError());
    QTRY_VERIFY(body()->findChild<QLabel*>(QStringLiteral("schedule_error")) != nullptr);
    QCOMPARE(body()->findChild<QLabel*>(QStringLiteral("schedule_error"))->text(),
             QStringLiteral("Failed to load appointments"));
    QVERIFY(body()->findChild<QWidget*>(QStringLiteral("schedule_retry")) != nullptr);
    // The cards of the day shown before must go too, or they would stand beside an error about
    // another day.
    QVERIFY(body()->findChildren<ScheduleCard*>().isEmpty());
  }

  void goingHomeAgainReturnsToToday() {
    left()->dateNavigation()->nextButton()->click();
    QTRY_VERIFY(settled());
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Wed, Dec 16"));
    QCOMPARE(filterLabel(2), QStringLiteral("Scheduled"));
    DashboardController::to().changePage(DashboardController::patients);
    // Leaving home keeps the chosen day. Only the return below sets it back to today, and it asks
    // the backend again instead of showing rows it already had.
    QCOMPARE(schedule().selectedDay(), QDate(2026, 12, 16));
    DashboardController::to().changePage(DashboardController::home);
    QTRY_VERIFY(settled());
    QCOMPARE(schedule().selectedDay(), QDate(2026, 12, 15));
    QCOMPARE(dayOf(calenderDays().constLast()), QDate(2026, 12, 15));
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Today"));
  }

  void aRefreshReloadsTheDayShown() {
    left()->dateNavigation()->previousButton()->click();
    QTRY_VERIFY(settled());
    // Forgets the requests so far, so that the count of one below belongs to the refresh alone.
    _backend->clearRequests();
    bool done = false;
    [](bool& flag) -> QCoro::Task<> {
      co_await HomeController::to().refreshAllComponents();
      flag = true;
    }(done);
    QTRY_VERIFY(done);
    QCOMPARE(calenderDays().size(), 1);
    // The refresh asks for the 14th, the day on show, and not for today.
    QCOMPARE(dayOf(calenderDays().constFirst()), QDate(2026, 12, 14));
    QTRY_COMPARE(shownNames().size(), 4);
  }

  void nextStepsOneCalendarDayAcrossTheAutumnChange() {
    // Clocks in New York go back on 1 November 2026, so that day has 25 hours. Adding 24 hours to
    // 00:30 gives 23:30 on the same day; the arrow has to step by the calendar to reach the 2nd.
    _now = QDateTime(QDate(2026, 11, 1), QTime(0, 30));
    HomeActions::runDetached(schedule().fetchScheduleForDate(_now));
    QTRY_VERIFY(settled());
    left()->dateNavigation()->nextButton()->click();
    QTRY_VERIFY(settled());
    QCOMPARE(schedule().selectedDay(), QDate(2026, 11, 2));
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Mon, Nov 2"));
    QCOMPARE(dayOf(calenderDays().constLast()), QDate(2026, 11, 2));
    left()->dateNavigation()->previousButton()->click();
    QTRY_VERIFY(settled());
    QCOMPARE(schedule().selectedDay(), QDate(2026, 11, 1));
    // _now was moved to 1 November, so that day is now called Today.
    QCOMPARE(left()->dateNavigation()->selector()->label(), QStringLiteral("Today"));
  }

  void aDayPickedInThePopupIsThatDay_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("third");
    QTest::newRow("later") << QDate(2026, 12, 20) << "Sun, Dec 20" << "Scheduled";
    QTest::newRow("today") << QDate(2026, 12, 15) << "Today" << "Scheduled";
    // Only a day before today turns the third filter into Missed; today and later days keep
    // Scheduled.
    QTest::newRow("earlier") << QDate(2026, 12, 14) << "Mon, Dec 14" << "Missed";
  }
  void aDayPickedInThePopupIsThatDay() {
    QFETCH(QDate, day);
    QFETCH(QString, label);
    QFETCH(QString, third);
    DateSelector* selector = left()->dateNavigation()->selector();
    QTest::mouseClick(selector, Qt::LeftButton);
    QVERIFY(selector->popup() != nullptr);
    ScheduleCalendarPopup* popup = selector->popup();
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("schedule_calendar_weekday_1"))->text(), QStringLiteral("MON"));
    const Responsive scale = Responsive::fromSize(_screen->size());
    QCOMPARE(popup->size(), QSize(qRound(450 * scale.scaleW), qRound(400 * scale.scaleH)));
    // Beside the selector, centred in the window's height.
    const int beside = selector->mapToGlobal(QPoint(selector->width(), 0)).x() + qRound(8 * scale.scaleW);
    // The popup stands to the right of the selector until that would pass the window's edge less 8
    // pixels. The smaller of the two x values is the place expected.
    const int rightmost = _screen->mapToGlobal(QPoint(_screen->width(), 0)).x() - 8 - popup->width();
    QCOMPARE(popup->x(), qMin(beside, rightmost));
    QCOMPARE(popup->y(), _screen->mapToGlobal(QPoint(0, 0)).y() + (_screen->height() - popup->height()) / 2);
    auto* button = qobject_cast<QAbstractButton*>(popup->dayButton(day));
    QVERIFY(button != nullptr);
    button->click();
    // Picking a day closes the popup, and the selector no longer returns it.
    QTRY_VERIFY(selector->popup() == nullptr);
    QTRY_VERIFY(settled());
    QCOMPARE(selector->label(), label);
    QCOMPARE(dayOf(calenderDays().constLast()), day);
    QCOMPARE(filterLabel(2), third);
  }

  // A picked day was asked for as its UTC midnight: west of UTC the label named
  // the day over the day before's rows, and the arrows after it stayed a day off.
  void aPickedDayAndTheArrowsAfterItShowTheirOwnDays_data() {
    QTest::addColumn<QByteArray>("zone");
    for (const QByteArray& zone : ClinicZones::names()) QTest::newRow(zone.constData()) << zone;
  }
  void aPickedDayAndTheArrowsAfterItShowTheirOwnDays() {
    QFETCH(QByteArray, zone);
    // Changes the local zone for as long as it lives, so it comes before every local time made in
    // this test.
    const ClinicZones::Scope inZone(zone);
    _rows[QDate(2026, 12, 12)] = json::array({row("dan twelfth", "completed")});
    _rows[QDate(2026, 12, 13)] = json::array({row("tess thirteenth", "completed"), row("theo thirteenth", "missed")});
    // Sorted so that only which sessions are shown matters, not their order.
    const auto sortedNames = [this] {
      QStringList names = shownNames();
      names.sort();
      return names;
    };
    const QStringList thirteenth{"Tess Thirteenth", "Theo Thirteenth"};
    // Made again under the new zone, so that 10:00 on the 15th is a local time there.
    _now = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    HomeActions::runDetached(schedule().fetchScheduleForDate(_now));
    QTRY_VERIFY(settled());
    DateNavigationRow* arrows = left()->dateNavigation();

    // The arrows alone reach the 13th: what they ask for is what a pick must ask for.
    for (int step = 0; step < 2; ++step) {
      arrows->previousButton()->click();
      QTRY_VERIFY(settled());
    }
    QTRY_COMPARE(sortedNames(), thirteenth);
    // Keeps the whole text of the request, time included. The pick must later ask for exactly the
    // same instant, which is stricter than asking for the same day.
    const QString arrowsAsk = calenderDays().constLast();
    // Goes back to the 15th, so that the pick of the 13th is a real change and sends a request of
    // its own.
    HomeActions::runDetached(schedule().fetchScheduleForDate(_now));
    QTRY_VERIFY(settled());

    QTest::mouseClick(arrows->selector(), Qt::LeftButton);
    QVERIFY(arrows->selector()->popup() != nullptr);
    auto* button = qobject_cast<QAbstractButton*>(arrows->selector()->popup()->dayButton(QDate(2026, 12, 13)));
    QVERIFY(button != nullptr);
    button->click();
    QTRY_VERIFY(arrows->selector()->popup() == nullptr);
    QTRY_VERIFY(settled());
    QCOMPARE(calenderDays().constLast(), arrowsAsk);
    QCOMPARE(arrows->selector()->label(), QStringLiteral("Sun, Dec 13"));
    QTRY_COMPARE(sortedNames(), thirteenth);

    // The arrows must go on from the picked day: one step forward is the 14th with its four rows
    // from init, and two steps back from there are the 12th.
    arrows->nextButton()->click();
    QTRY_VERIFY(settled());
    QCOMPARE(dayOf(calenderDays().constLast()), QDate(2026, 12, 14));
    QCOMPARE(arrows->selector()->label(), QStringLiteral("Mon, Dec 14"));
    QTRY_COMPARE(shownNames().size(), 4);
    for (int step = 0; step < 2; ++step) {
      arrows->previousButton()->click();
      QTRY_VERIFY(settled());
    }
    QCOMPARE(arrows->selector()->label(), QStringLiteral("Sat, Dec 12"));
    QTRY_COMPARE(shownNames(), QStringList{"Dan Twelfth"});
  }

  // The month chevrons were Qt's 6-pixel arrows: drawn at least 11 pixels high at both window sizes, and they turn the month.
  void thePopupsChevronsAreReadable_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void thePopupsChevronsAreReadable() {
    QFETCH(QSize, window);
    // The design scale and the window are set together, so the popup opened below is drawn at the
    // size under test.
    DesignScale::setWindowSize(window);
    _screen->resize(window);
    DateSelector* selector = left()->dateNavigation()->selector();
    QTest::mouseClick(selector, Qt::LeftButton);
    ScheduleCalendarPopup* popup = selector->popup();
    QVERIFY(popup != nullptr);
    for (QWidget* chevron : {static_cast<QWidget*>(popup->previousButton()), static_cast<QWidget*>(popup->nextButton())}) {
      const int ink = LayoutChecks::inkHeight(chevron);
      QVERIFY2(ink >= 11, qPrintable(QStringLiteral("%1 px").arg(ink)));
    }
    // One step forward and one back must end on the same month, so each button is shown to turn by
    // exactly one.
    const QDate shown = popup->focusedMonth();
    popup->nextButton()->click();
    QCOMPARE(popup->focusedMonth(), shown.addMonths(1));
    popup->previousButton()->click();
    QCOMPARE(popup->focusedMonth(), shown);
    popup->close();
  }

  void thePopupKeepsInsideTheWindow_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("topLeft");
    // The x is 100 + 150 + 8 = 258, the anchor's right side and the gap. The y is (1080 - 400) / 2
    // = 340, which centres the popup in the window whatever the anchor's height.
    QTest::newRow("room to the right") << QRect(100, 500, 150, 40) << QPoint(258, 340);
    // Beside the anchor would be 1800 + 100 + 8 = 1908, too far right for 450 pixels. The x is
    // held at 1920 - 8 - 450 = 1462.
    QTest::newRow("near the right edge") << QRect(1800, 500, 100, 40) << QPoint(1920 - 8 - 450, 340);
  }
  void thePopupKeepsInsideTheWindow() {
    QFETCH(QRect, anchor);
    QFETCH(QPoint, topLeft);
    // In the window only 300 high that is checked next, centring would give (300 - 400) / 2 = -50,
    // above the top edge, so the margin of 8 takes over.
    QCOMPARE(ScheduleCalendarPopup::placement(anchor, QRect(0, 0, 1920, 1080), QSize(450, 400), 8).topLeft(), topLeft);
    // A window lower than the popup keeps its top margin.
    QCOMPARE(ScheduleCalendarPopup::placement(anchor, QRect(0, 0, 1920, 300), QSize(450, 400), 8).top(), 8);
  }

  // Pictures of the page for the eye, at both window sizes, when OVRA_GRAB_DIR names a folder.
  void grabScreens() {
    // An empty variable fails the test here and does not skip it.
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "OVRA_GRAB_DIR is not set");
    doctorController().setStats(DoctorStat::fromJson(
        {{"statusCode", 200}, {"error", false}, {"message", "ok"}, {"data", _doctor.stats}}));
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(size);
      // Made after the design scale is set, so each picture's screen is built for its own size.
      // The screen before it is deleted by this assignment, once the new one exists.
      _screen = std::make_unique<DashboardScreen>();
      _screen->resize(size);
      _screen->show();
      QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
      HomeActions::runDetached(schedule().fetchScheduleForDate(_now));
      QTRY_VERIFY(settled());
      // The pause gives layout and painting time to finish. The popup is a window of its own and
      // missing from the screen's grab, so it is grabbed apart and painted where it stands. A
      // picture is named like home_yesterday_1366.png.
      const auto save = [&](const QString& name, QWidget* extra = nullptr) {
        QTest::qWait(250);
        QPixmap picture = _screen->grab();
        if (extra != nullptr) {
          QPainter painter(&picture);
          painter.drawPixmap(_screen->mapFromGlobal(extra->mapToGlobal(QPoint(0, 0))), extra->grab());
        }
        picture.save(dir + QStringLiteral("/home_%1_%2.png").arg(name).arg(size.width()));
      };
      for (int filter = 0; filter < 4; ++filter) {
        QTest::mouseClick(body()->sidebar()->row(filter), Qt::LeftButton);
        save(QStringLiteral("today_filter%1").arg(filter));
      }
      QTest::mouseClick(body()->sidebar()->row(0), Qt::LeftButton);
      left()->dateNavigation()->previousButton()->click();
      QTRY_VERIFY(settled());
      save(QStringLiteral("yesterday"));
      QTest::mouseClick(left()->dateNavigation()->selector(), Qt::LeftButton);
      save(QStringLiteral("popup"), left()->dateNavigation()->selector()->popup());
      left()->dateNavigation()->selector()->popup()->close();
      _screen->findChild<QAbstractButton*>(QStringLiteral("overview_this_month"))->click();
      save(QStringLiteral("this_month"));
      PatientDetailModel::Data record;
      record.id = QStringLiteral("id-1");
      record.patientId = QStringLiteral("P-1");
      record.firstName = QStringLiteral("Ava");
      record.lastName = QStringLiteral("Stone");
      // The compact filters need two active patients, so one is added here and another, with a
      // different patientId, just below.
      HomeController::to().addActivePatient(PatientInformationData::fromData(record));
      record.patientId = QStringLiteral("P-2");
      record.firstName = QStringLiteral("Ben");
      HomeController::to().addActivePatient(PatientInformationData::fromData(record));
      save(QStringLiteral("compact"));
      // Emptied again, so that the later pictures and the next size don't start with compact
      // filters.
      HomeController::to().setActivePatients({});
      _screen->findChild<QWidget*>(QStringLiteral("protocol_banner_protocols"))
          ->findChild<QAbstractButton*>(QStringLiteral("protocol_banner_explore"))
          ->click();
      // Waits for the dialog to exist and then for its document to load, or the picture would show
      // it still loading.
      QTRY_VERIFY(_screen->findChild<ResourcePdfDialog*>() && !_screen->findChild<ResourcePdfDialog*>()->isLoading());
      save(QStringLiteral("document"));
      _screen->findChild<ResourcePdfDialog*>()->closeDialog();
      HomeController::to().setHomeSubPage(1);
      save(QStringLiteral("notifications"));
      // The controller outlives the screen, so without this the next size would begin on the
      // notifications page.
      HomeController::to().setHomeSubPage(0);
      _screen.reset();
    }
    DesignScale::setWindowSize(QSizeF(1920, 1080));
  }

  void twoLiveSessionsMakeTheFiltersCompact() {
    QVERIFY(!body()->sidebar()->isCompact());
    PatientDetailModel::Data record;
    record.id = QStringLiteral("id-1");
    record.patientId = QStringLiteral("P-1");
    HomeController::to().addActivePatient(PatientInformationData::fromData(record));
    // One active patient is not enough; the second, which differs only in patientId, is what makes
    // the sidebar compact.
    QVERIFY(!body()->sidebar()->isCompact());
    record.patientId = QStringLiteral("P-2");
    HomeController::to().addActivePatient(PatientInformationData::fromData(record));
    QVERIFY(body()->sidebar()->isCompact());
    // The row height is a fraction that depends on the scale, so it is rounded before it is
    // compared.
    QCOMPARE(qRound(body()->sidebar()->rowHeight()), 40);
  }
};

int main(int argc, char** argv) {
  // Set before QApplication and before any local time is made, with tzset() to make the C library
  // read it. The expected days and the autumn change rest on this zone, which is why the test has
  // a main of its own.
  qputenv("TZ", "America/New_York");
  tzset();
  QApplication app(argc, argv);
  TestTodaysSchedule test;
  // Names grabScreens apart from the other tests, as the one that makes pictures and needs a
  // folder.
  return Pictures::run(test, argc, argv, {QStringLiteral("grabScreens")});
}

#include "tst_todays_schedule.moc"

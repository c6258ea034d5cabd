// The session calendar page: its cells, taps, the table tab and the reset card.
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

#include "core/constants/theme.h"
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"
#include "features/patients/screens/patient_right_panel/month_cell_widget.h"
#include "support/schedule_fixture.h"
#include "kit/widgets/new_app_button.h"
#include "state/patients/patient_panel_values.h"
#include "support/layout_checks.h"
#include "support/pictures_main.h"

using nlohmann::json;
using Kind = MonthCellSpec::Kind;
// QTest::addColumn and QFETCH pass each value through Qt's meta-type system, and this declaration
// lets the enum be used as a column type there.
Q_DECLARE_METATYPE(MonthCellSpec::Kind)

class TestCalendarViewPage : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  // The window owns the page as its parent, and this guarded pointer becomes null as soon as the
  // page is destroyed. After a `delete _page`, the next call of page() therefore builds a new one
  // instead of returning a dangling pointer.
  QPointer<CalendarViewPage> _page;

  // The page is built on the first call, not in init(), so a test can still change the stored
  // sessions, the clock or the window size beforehand. Whatever has to be in place before the page
  // loads must come before the first use of page(), cell() or tap().
  CalendarViewPage* page() {
    if (!_page) {
      _page = new CalendarViewPage(QStringLiteral("calendar-p1"), CalendarViewPageCallbacks{&patientPanelValues()},
                                   _f->window.get());
      _page->setGeometry(QRect(QPoint(0, 0), _f->window->size()));
      // The spy has to be listening before show(), and wait() then runs the event loop until the
      // signal arrives or five seconds have passed.
      QSignalSpy loaded(_page.data(), &CalendarViewPage::sessionsLoaded);
      _page->show();
      // A timeout only prints a warning and the page is returned all the same, so the test fails
      // later, at its own first check.
      if (!loaded.wait(5000)) qWarning("the calendar never loaded");
    }
    return _page;
  }
  // The cast gives null when the view has no cell for the day or the cell is of another class.
  // Callers that use the result directly depend on the day being on the page shown.
  MonthCellWidget* cell(const QDate& day) {
    return qobject_cast<MonthCellWidget*>(page()->monthView()->cellFor(day));
  }
  // The click is sent to the month view, not to the cell, at the cell's centre in the view's
  // coordinates, so the view itself has to work out which day was hit. A failed QVERIFY in here
  // leaves only this helper; the calling test is marked as failed but runs on.
  void tap(const QDate& day) {
    QWidget* target = page()->monthView()->cellFor(day);
    QVERIFY(target);
    // Cells are placed by the layout once the view has been shown.
    QWidget* last = page()->monthView()->cellFor(page()->monthView()->visibleDates().last());
    // A child widget that no layout has placed yet sits at 0,0 with a default size above zero, so
    // the target's width alone proves little. Once the cell of the last visible date has left y 0,
    // the rows are in place and the mapped point is right.
    QTRY_VERIFY(target->isVisible() && target->width() > 0 && last->y() > 0);
    const QPoint at = target->mapTo(page()->monthView(), target->rect().center());
    QTest::mouseClick(page()->monthView(), Qt::LeftButton, {}, at);
  }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  // This runs before each test and each data row, so edits to the stored protocol don't carry
  // over. The four extra sessions must be stored before open(); tests that replace the list
  // afterwards call open() again.
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    // A session on a leading day of the March page, and one on a trailing day.
    json& sessions = _f->protocolOf(QStringLiteral("p1"))["sessions"];
    // Putting ps-0 at the front moves the fixture's own sessions up by one index, which matters to
    // a test that picks a session by its place in the array.
    sessions.insert(sessions.begin(), scheduleSession("ps-0", "2025-02-28T09:00:00.000Z", "COMPLETED", "si-100"));
    sessions.push_back(scheduleSession("ps-8", "2025-04-02T09:00:00.000Z", "SCHEDULED"));
    sessions.push_back(scheduleSession("ps-9", "2025-03-10T17:00:00.000Z", "inprogress"));
    sessions.push_back(scheduleSession("ps-10", "2025-03-10T18:00:00.000Z", "COMPLETED"));
    _f->open(QStringLiteral("p1"));
  }
  // The page is a child of the fixture's window, so it goes first, while the window and the
  // controller behind it still exist.
  void cleanup() {
    delete _page;
    _f.reset();
  }

  void opensOnTodaysMonthWithTheProtocolsRange() {
    QCOMPARE(page()->monthView()->shownMonth(), QDate(2025, 3, 1));
    QCOMPARE(page()->shownMonth(), 3);
    // The range comes from the dates, not from the order in the array: ps-8 on 2 April gives the
    // maximum although ps-9 and ps-10, both of 10 March, are stored after it.
    QCOMPARE(page()->minDate(), QDateTime(QDate(2025, 2, 28), QTime(9, 0), Qt::UTC));
    QCOMPARE(page()->maxDate(), QDateTime(QDate(2025, 4, 2), QTime(9, 0), Qt::UTC));
    QCOMPARE(page()->calendarSessions().size(), 10);
  }

  // The colours count only in rows of kind session. In the other rows the zeros are fillers,
  // because the test returns before it compares colours.
  void everyDayGetsItsKindOfCell_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("today");
    QTest::addColumn<QRgb>("first");
    QTest::addColumn<QRgb>("second");  // 0: none
    // Both neighbouring days do have a session, ps-0 and ps-8, yet lying outside the shown month
    // takes precedence over it.
    QTest::newRow("leading day with a session") << QDate(2025, 2, 28) << Kind::otherMonth << false << 0u << 0u;
    QTest::newRow("trailing day with a session") << QDate(2025, 4, 2) << Kind::otherMonth << false << 0u << 0u;
    QTest::newRow("past day without session") << QDate(2025, 3, 2) << Kind::greyed << false << 0u << 0u;
    QTest::newRow("completed") << QDate(2025, 3, 3) << Kind::session << false << 0xFF00BC35u << 0u;
    QTest::newRow("partially completed") << QDate(2025, 3, 4) << Kind::session << false << 0xFFB3CDA0u << 0u;
    QTest::newRow("missed") << QDate(2025, 3, 5) << Kind::session << false << 0xE69E9E9Eu << 0u;
    QTest::newRow("today in progress") << QDate(2025, 3, 6) << Kind::session << true << 0xE62196F3u << 0u;
    QTest::newRow("scheduled later") << QDate(2025, 3, 7) << Kind::session << false << 0xFF18292Eu << 0u;
    // ps-9 and ps-10 join the fixture's session of this day. The second marker has the in-progress
    // colour of ps-9, and the completed ps-10, third in the list, gets none.
    QTest::newRow("three sessions, two markers") << QDate(2025, 3, 10) << Kind::session << false << 0xFF18292Eu
                                                 << 0xE62196F3u;
    QTest::newRow("future empty day") << QDate(2025, 3, 20) << Kind::empty << false << 0u << 0u;
  }
  void everyDayGetsItsKindOfCell() {
    QFETCH(QDate, day);
    QFETCH(Kind, kind);
    QFETCH(bool, today);
    QFETCH(QRgb, first);
    QFETCH(QRgb, second);
    MonthCellWidget* shown = cell(day);
    QVERIFY(shown);
    QCOMPARE(shown->spec().kind, kind);
    QCOMPARE(shown->spec().isToday, today);
    if (kind != Kind::session) return;
    QCOMPARE(shown->spec().firstColor.rgba(), first);
    // Whether a second colour exists is compared first, so the next line reads the optional only
    // when it holds a value.
    QCOMPARE(shown->spec().secondColor.has_value(), second != 0);
    if (second != 0) QCOMPARE(shown->spec().secondColor->rgba(), second);
  }

  // With an empty session list even 2 March, greyed in the table above, is a plain empty cell, and
  // 6 March loses its mark as today. The date range doesn't collapse either: it spans 86400
  // seconds, one day.
  void withoutSessionsNoDayIsMarked() {
    _f->protocolOf(QStringLiteral("p1"))["sessions"] = json::array();
    _f->open(QStringLiteral("p1"));
    QCOMPARE(page()->monthView()->shownMonth(), QDate(2025, 3, 1));
    QCOMPARE(cell(QDate(2025, 3, 6))->spec().kind, Kind::empty);
    QVERIFY(!cell(QDate(2025, 3, 6))->spec().isToday);
    QCOMPARE(cell(QDate(2025, 3, 2))->spec().kind, Kind::empty);
    QCOMPARE(page()->maxDate(), page()->minDate().addSecs(86400));
  }

  // Taps on the neighbouring months' days never change anything, sessions or not.
  void tapsOnNeighbouringDaysOpenNothing_data() {
    QTest::addColumn<QDate>("day");
    QTest::newRow("leading") << QDate(2025, 2, 28);
    QTest::newRow("trailing") << QDate(2025, 4, 2);
    // This day lies inside March but has no session, so it covers the other reason for a tap to
    // open nothing.
    QTest::newRow("empty day of the month") << QDate(2025, 3, 20);
  }
  void tapsOnNeighbouringDaysOpenNothing() {
    QFETCH(QDate, day);
    tap(day);
    QVERIFY(!page()->isDialogOpen());
    // The month must stay on March, so a tap on a neighbouring day isn't a way to change months.
    QCOMPARE(page()->monthView()->shownMonth(), QDate(2025, 3, 1));
    QVERIFY(!page()->openDialog());
  }

  // While a dialog is open, a tap on another day leaves that same dialog in place. Only after it
  // has closed does a tap on 7 March open a new one.
  void aTapOpensOneDialogForTheDay() {
    tap(QDate(2025, 3, 10));
    QVERIFY(page()->isDialogOpen());
    QPointer<SessionDetailsDialog> dialog = page()->openDialog();
    QCOMPARE(dialog->sortedSessions().size(), 3);
    tap(QDate(2025, 3, 7));
    QCOMPARE(page()->openDialog(), dialog.data());
    dialog->_closeThisDialog();
    QTRY_VERIFY(!page()->isDialogOpen());
    tap(QDate(2025, 3, 7));
    // The null check is needed because a missing dialog would also differ from the old pointer.
    QVERIFY(page()->openDialog() && page()->openDialog() != dialog);
  }

  // The view is first moved to April, so that its return to March shows a new view starting from
  // today's month and not the old one kept in place.
  void aChangedSessionStartsTheMonthViewOver() {
    QPointer<SessionMonthView> first = page()->monthView();
    first->showMonthOf(QDate(2025, 4, 1));
    QCOMPARE(page()->shownMonth(), 4);
    // Index 6 counts ps-0 as 0. The edit touches only the stored data; the page learns of it
    // through the fetch on the next line.
    _f->protocolOf(QStringLiteral("p1"))["sessions"][6]["status"] = "MISSED";
    finish(_f->controller().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
    QTRY_VERIFY(page()->monthView() != first.data());
    QCOMPARE(page()->monthView()->shownMonth(), QDate(2025, 3, 1));
    QCOMPARE(page()->shownMonth(), 3);
  }

  // The sessions run from 28 February to 2 April. On 28 March the sessions of that month are all
  // past, yet March is kept; from 15 January the nearest is ps-0, hence February; from 1 June the
  // latest is ps-8, hence April.
  void initialMonth_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("month");
    QTest::newRow("sessions this month") << QDateTime(QDate(2025, 3, 28), QTime(10, 0)) << QDate(2025, 3, 1);
    QTest::newRow("all later: the nearest") << QDateTime(QDate(2025, 1, 15), QTime(10, 0)) << QDate(2025, 2, 1);
    QTest::newRow("all earlier: the latest") << QDateTime(QDate(2025, 6, 1), QTime(10, 0)) << QDate(2025, 4, 1);
  }
  void initialMonth() {
    QFETCH(QDateTime, now);
    QFETCH(QDate, month);
    // The clock is set before page() is first called, so the page is built and loaded under the
    // new time.
    _f->setNow(now);
    QCOMPARE(page()->monthView()->shownMonth(), month);
  }

  void tableListsTheSessionsThatRanGroupedByDay() {
    page()->setSelectedTab(1);
    QTRY_VERIFY(page()->tableContent());
    auto* table = page()->tableContent()->findChild<SessionProtocolTable*>();
    QVERIFY(table);
    // Completed, partial, missed, in progress, and the two of 10 March; never the scheduled ones.
    QCOMPARE(table->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^session_row_\\d+$"))).size(), 7);
    // The seven rows are ps-0 of 28 February, one each on 3, 4, 5 and 6 March, and ps-9 and ps-10
    // on 10 March. Those two share a group, which leaves six.
    QCOMPARE(table->findChildren<QWidget*>(QStringLiteral("session_date_group")).size(), 6);
    // Row numbers start at 0 in date order: 28 February, 3 March, 4 March, then the missed session
    // of 5 March as row 3. Its button exists but is disabled.
    auto* missedView = table->findChild<QAbstractButton*>(QStringLiteral("session_row_view_3"));
    QVERIFY(missedView && !missedView->isEnabled());
    // The report cell of a completed session with a stored report.
    QVERIFY(table->findChild<QWidget*>(QStringLiteral("session_row_report_1")));
  }

  // The review opened from the table goes back to a page built anew: the
  // same patient's page opens on the table again, another page on the calendar.
  void backFromAReviewOpensTheTabItCameFrom_data() {
    QTest::addColumn<QString>("pageBuiltAfter");
    QTest::addColumn<int>("tabShown");
    QTest::newRow("same patient") << "calendar-p1" << 1;
    QTest::newRow("another patient") << "calendar-p2" << 0;
  }
  void backFromAReviewOpensTheTabItCameFrom() {
    QFETCH(QString, pageBuiltAfter);
    QFETCH(int, tabShown);
    // init() gave ps-0 the instance id si-100. A copy of si-7 is stored under that id, with `_id`
    // changed to match, so the session has a record for its review.
    json record = _f->hub->sessions.sessionInstances["si-7"];
    record["_id"] = "si-100";
    _f->hub->patients.sessionInstances.insert(QStringLiteral("si-100"), record);
    page()->setSelectedTab(1);
    QTRY_VERIFY(page()->tableContent());
    QAbstractButton* view = nullptr;
    for (auto* each : page()->tableContent()->findChildren<QAbstractButton*>(
             QRegularExpression(QStringLiteral("^session_row_view_\\d+$")))) {
      // Rows that can't be opened have a disabled button, so the first enabled one is taken.
      if (each->isEnabled() && view == nullptr) view = each;
    }
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    QTest::mouseClick(view, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(_f->controller().patientScreenPage(), 2, 5000);
    // The patients section drops the page while the review shows, and builds one on the way back.
    delete _page;
    // The page is built by hand because its key varies by row. The tab is read straight after
    // construction, without showing or loading the page, so the constructor must already have
    // chosen it.
    _page = new CalendarViewPage(pageBuiltAfter, CalendarViewPageCallbacks{&patientPanelValues()}, _f->window.get());
    QCOMPARE(_page->selectedTab(), tabShown);
    _f->controller().changePatientScreenPage(0, false);
  }

  // The list isn't empty here: its one session is only scheduled, which the table leaves out, so
  // the explanation depends on the filtered rows.
  void tableWithNothingThatRanExplainsItself() {
    _f->protocolOf(QStringLiteral("p1"))["sessions"] =
        json::array({scheduleSession("ps-1", "2025-03-07T09:00:00.000Z", "SCHEDULED")});
    _f->open(QStringLiteral("p1"));
    page()->setSelectedTab(1);
    QTRY_VERIFY(page()->tableContent());
    QCOMPARE(page()->tableContent()->findChild<QLabel*>(QStringLiteral("table_empty_title"))->text(),
             QStringLiteral("No sessions to show."));
    QCOMPARE(page()->tableContent()->findChild<QLabel*>(QStringLiteral("table_empty_note"))->text(),
             QStringLiteral("Only Completed, in progress and missed sessions are listed here in the tabular view."));
  }

  void resetCardDeletesTheProtocolAndReloads_data() {
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << true;
    QTest::newRow("refused") << false;
  }
  void resetCardDeletesTheProtocolAndReloads() {
    QFETCH(bool, deleted);
    if (!deleted) {
      // The failure has to be scripted before the click that sends the DELETE. The other row uses
      // the backend's normal answer.
      _f->backend().script("DELETE", QStringLiteral("/api/v3/protocol/:id"), StandInBackend::failure(500, "Down"));
    }
    page();
    patientPanelValues().setShowResetPopUpCalendar(true);
    QVERIFY(page()->resetCard()->isVisible());
    // Loading the page has already sent requests, so the record is cleared to make the counts
    // below belong to the click alone.
    _f->backend().clearRequests();
    page()->resetCard()->findChild<NewAppButton*>(QStringLiteral("reset_protocol_yes"))->click();
    // The card is dismissed at once, without waiting for the backend's answer.
    QVERIFY(!patientPanelValues().showResetPopUpCalendar());
    // The sessions are fetched again whether the deletion worked or was refused. Waiting for that
    // fetch gives the DELETE time to have been sent and applied before the next lines look at it.
    QTRY_COMPARE(_f->hub->requestCount("GET", QStringLiteral("/api/v3/protocol/sessions/p1")), 1);
    QCOMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/p1")), 1);
    QCOMPARE(_f->hub->protocols.current.contains(QStringLiteral("p1")), !deleted);
    if (!deleted) QVERIFY(_f->snacks().texts().contains(QStringLiteral("Error! Failed to delete Protocol")));
  }

  // Enter and Escape take the safe answer; the destructive "Yes" is the red one, "Cancel" the quiet one.
  void resetCardKeysAndColoursKeepTheProtocol_data() {
    // The key travels as an int, which needs no meta-type declaration, and is cast back when it is
    // pressed.
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  void resetCardKeysAndColoursKeepTheProtocol() {
    QFETCH(int, key);
    page();
    _f->window->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // window must be active for the key press to have a target.
    QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
    patientPanelValues().setShowResetPopUpCalendar(true);
    QVERIFY(page()->resetCard()->isVisible());
    auto* yes = page()->resetCard()->findChild<NewAppButton*>(QStringLiteral("reset_protocol_yes"));
    auto* cancel = page()->resetCard()->findChild<NewAppButton*>(QStringLiteral("reset_protocol_cancel"));
    QCOMPARE(yes->params().color, QColor::fromRgba(AppColors::kScheduleDanger));
    QVERIFY(!cancel->params().isFilled);
    QVERIFY(cancel->params().color != QColor::fromRgba(AppColors::kScheduleDanger));
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    _f->backend().clearRequests();
    // The key goes to whatever holds the focus, not to a chosen button, so the test also covers
    // where the card puts the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_VERIFY(!patientPanelValues().showResetPopUpCalendar());
    QCOMPARE(_f->hub->requestCount("DELETE", QStringLiteral("/api/v3/protocol/p1")), 0);
  }

  // The month's chevrons can be seen and hit in the smallest window.
  void monthChevronsReadableInASmallWindow() {
    delete _page;
    // The window is resized before page() builds anything, so the page is created at the small
    // size.
    _f->resize(LayoutChecks::kLaptop);
    page()->resize(qRound(design::w(1100)), qRound(design::h(560)));
    // The month is laid out once shown.
    QTRY_VERIFY(page()->monthView()->previousButton()->isVisible() && page()->monthView()->nextButton()->isVisible());
    LayoutChecks::settle();
    for (QToolButton* chevron : {page()->monthView()->previousButton(), page()->monthView()->nextButton()}) {
      QVERIFY(chevron->isVisible());
      // The drawn arrow and the clickable area are checked apart: at least 11 high for what is
      // seen, at least 18 each way for what is hit. The measured height is printed on failure.
      QVERIFY2(LayoutChecks::inkHeight(chevron) >= 11, qPrintable(QString::number(LayoutChecks::inkHeight(chevron))));
      QVERIFY(chevron->width() >= 18 && chevron->height() >= 18);
    }
  }

  // The month's name changes width from month to month; the arrows stay where
  // they are, so two clicks at one spot go two months on.
  void theMonthArrowsStayWhereTheyAre() {
    SessionMonthView* month = page()->monthView();
    QTRY_VERIFY(month->nextButton()->isVisible() && month->nextButton()->width() > 0);
    LayoutChecks::settle();
    const QPoint previous = month->previousButton()->mapTo(month, QPoint(0, 0));
    const QPoint next = month->nextButton()->mapTo(month, QPoint(0, 0));
    // Starting from March, the steps are one month on, one back and one back again. Each click
    // moves one month, so neighbouring entries in this list must be one month apart.
    for (const QDate shown : {QDate(2025, 4, 1), QDate(2025, 3, 1), QDate(2025, 2, 1)}) {
      QToolButton* arrow = shown > month->shownMonth() ? month->nextButton() : month->previousButton();
      QTest::mouseClick(arrow, Qt::LeftButton);
      QCOMPARE(month->shownMonth(), shown);
      LayoutChecks::settle();
      QCOMPARE(month->previousButton()->mapTo(month, QPoint(0, 0)), previous);
      QCOMPARE(month->nextButton()->mapTo(month, QPoint(0, 0)), next);
    }
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    // Without the variable the slot fails with a message instead of saving pictures to an
    // unintended place.
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the session calendar");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      // Each size gets a page of its own, built after the window was resized.
      delete _page;
      _f->resize(size);
      page()->resize(qRound(design::w(1100)), qRound(design::h(560)));
      QTest::qWait(50);
      QVERIFY(page()->grab().save(dir + QStringLiteral("/calendar") + suffix));
      page()->setSelectedTab(1);
      QTest::qWait(50);
      QVERIFY(page()->grab().save(dir + QStringLiteral("/table") + suffix));
      page()->setSelectedTab(0);
      patientPanelValues().setShowResetPopUpCalendar(true);
      QTest::qWait(50);
      QVERIFY(page()->grab().save(dir + QStringLiteral("/reset") + suffix));
      // The flag lives outside the page, so it would still be set for the next size's calendar and
      // table pictures if it weren't lowered here.
      patientPanelValues().setShowResetPopUpCalendar(false);
    }
  }
};

// The slot is named by text, so renaming it means changing this string too.
OVRA_TEST_MAIN_WITH_PICTURES(TestCalendarViewPage, "grabForReview")
#include "tst_calendar_view_page.moc"

// The entire-protocol page against the stand-in: the totals check and the
// layout, the date-tap and picker rules, and the body that the save sends.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QToolButton>
#include <QTest>

#include "features/protocols/screens/create_protocols/entire_protocol_plan.h"
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"
#include "features/protocols/screens/wizard_fixture.h"
#include "features/protocols/widgets/default_tdcs_settings_dialog.h"
#include "features/protocols/widgets/plan_day_cell.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "features/protocols/widgets/session_picker_dialog.h"
#include "features/protocols/widgets/tdcs_settings_panel.h"
#include "support/layout_checks.h"
#include "support/readable_text.h"

using nlohmann::json;
namespace Plan = EntireProtocolPlan;

// Each test drives the real page inside a fixture window and reads the result back from the shared
// protocolController() and from the requests the fixture recorded. The usual order is openPage(),
// confirm() to get a laid-out plan, tap() to open the day picker, then the add button to send the
// plan. The controller outlives the page, so a test sets what it depends on itself.
class TestEntireProtocolPage : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  // The page is a child of the fixture's window, which may delete it first. QPointer turns null
  // then, so the delete in cleanup() can't hit a dead page.
  QPointer<PatientDetailsSetEntireProtocolScreen> _page;
  ProtocolController& pc() { return protocolController(); }

  // Clock, time zone and window size have to be set before this call: the page copies the window's
  // size once, and the fixture opens the patient here. Messages shown while opening are dropped,
  // so a later lastText() belongs to the test's own steps.
  void openPage() {
    _f->open(QStringLiteral("p3"));
    _page = new PatientDetailsSetEntireProtocolScreen(_f->window.get());
    _page->resize(_f->window->size());
    _page->show();
    wizard::settle();
    _f->snacks().shown.clear();
  }
  // Null means that no such dialog is open, and the tests use that to check that a dialog was
  // closed or refused. The same holds for picker().
  DefaultTdcsSettingsDialog* defaults() const { return _f->window->findChild<DefaultTdcsSettingsDialog*>(); }
  SessionPickerDialog* picker() const { return _f->window->findChild<SessionPickerDialog*>(); }
  // Types the totals, presses "Save" and, when it opens, submits the default dialog.
  void confirm(const QString& sessions, const QString& days) {
    // The sessions go in first because the days field stays disabled until a non-zero session
    // count stands there, as daysWaitForASessionCount() checks.
    wizard::type(_page->totalSessionsField(), sessions);
    wizard::type(_page->totalDaysField(), days);
    wizard::press(_page->saveButton());
    // Refused totals open no dialog, and this helper then returns without failing. A test that
    // needs a plan has to use totals that pass, such as 6 over 3.
    if (auto* dialog = defaults()) wizard::press(dialog->submitButton());
    wizard::settle();
  }
  void tap(const QDate& day) { wizard::tapDay(_page->calendar(), day); }
  // The tests that use this run with 6 March 2025 as today, so day(5) is in the past and day(6) is
  // the first date a plan can start on.
  QDate day(int d) const { return QDate(2025, 3, d); }
  // The choice buttons are indexed by the session count itself, so 0 clears the date, 1 plans one
  // session and 2 plans two.
  void choose(SessionPickerDialog* dialog, int count) { wizard::press(dialog->choices()[count]); }
  ProtocolOptionTile* tile(QWidget* in, const QString& key) { return in->findChild<ProtocolOptionTile*>(key); }
  // last() needs at least one recorded request. Callers wait with QTRY_COMPARE on the number sent
  // before they read the body.
  json lastBody(const QByteArray& method) { return _f->sent(method).last().json(); }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() { _f = std::make_unique<ScheduleFixture>(); }
  // The page goes before the fixture, whose window is its parent and whose services it was opened
  // on.
  void cleanup() {
    delete _page;
    _f.reset();
    // confirmations() changes TZ for the whole process, so the zone is put back here. Without it,
    // the tests that follow would run in the zone of the last data row.
    ScheduleFixture::useZone();
  }

  void confirmations_data() {
    QTest::addColumn<QStringList>("steps");  // s:<sessions text> or d:<days text>, typed in order
    // The test uses only the date and the time of day of this value and builds the moment again
    // once the row's zone is in force.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("dates");
    // In a POSIX zone string the sign is reversed: CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday of March to the last Sunday of October, so the 6 March rows fall
    // in winter time.
    const QByteArray cet = "CET-1CEST,M3.5.0,M10.5.0/3";
    const QDateTime noon(QDate(2025, 3, 6), QTime(12, 0));
    // Five sessions on three days are laid out as 2, 2 and 1: the earlier days take the second
    // session. 18:59:59 is the last second at which the plan may still start on the same day.
    QTest::newRow("5 over 3 at 18:59 starts today")
        << QStringList{"s:5", "d:3"} << QDateTime(QDate(2025, 3, 6), QTime(18, 59, 59)) << cet << QString()
        << QStringList{"2025-03-06", "2025-03-06", "2025-03-07", "2025-03-07", "2025-03-08"};
    // The limit itself counts as late: at exactly 19:00 the same totals move one day on, to 7, 8
    // and 9 March.
    QTest::newRow("5 over 3 at 19:00 starts tomorrow")
        << QStringList{"s:5", "d:3"} << QDateTime(QDate(2025, 3, 6), QTime(19, 0)) << cet << QString()
        << QStringList{"2025-03-07", "2025-03-07", "2025-03-08", "2025-03-08", "2025-03-09"};
    QTest::newRow("6 over 3") << QStringList{"s:6", "d:3"} << noon << cet << QString()
                              << QStringList{"2025-03-06", "2025-03-06", "2025-03-07",
                                             "2025-03-07", "2025-03-08", "2025-03-08"};
    // A day holds at most two sessions, so three days take 6, and 7 is the first count that is
    // refused.
    QTest::newRow("7 over 3") << QStringList{"s:7", "d:3"} << noon << cet << Plan::kTooManySessions << QStringList();
    // A day may not stay empty: 2 sessions can't fill 3 days.
    QTest::newRow("2 over 3") << QStringList{"s:2", "d:3"} << noon << cet << Plan::kTooFewSessions << QStringList();
    QTest::newRow("no days typed") << QStringList{"s:5"} << noon << cet << Plan::kEnterDays << QStringList();
    // The days field has to be filled while a session count is there, so the count is typed first
    // and emptied last. The 3 in the days field doesn't hide the missing session count.
    QTest::newRow("sessions emptied after typing")
        << QStringList{"s:5", "d:3", "s:"} << noon << cet << Plan::kEnterSessions << QStringList();
    // The 0 days are typed while the count is still 5, because a count of 0 disables the days
    // field. 0 sessions are neither fewer than 0 days nor more than twice 0, so the totals pass
    // and the default dialog opens over an empty plan.
    QTest::newRow("0 over 0 lays out nothing")
        << QStringList{"s:5", "d:0", "s:0"} << noon << cet << QString() << QStringList();
    // Three calendar days across the end of summer time: never four on 1 November.
    QTest::newRow("6 over 3 at 00:30 before the clocks go back")
        << QStringList{"s:6", "d:3"} << QDateTime(QDate(2026, 10, 31), QTime(0, 30)) << QByteArray("EST5EDT,M3.2.0,M11.1.0")
        << QString() << QStringList{"2026-10-31", "2026-10-31", "2026-11-01", "2026-11-01", "2026-11-02", "2026-11-02"};
    // Exactly two sessions a day, so the ratio alone would let this pass. The size has to be
    // refused before the layout starts, or the press would try to build two billion entries.
    QTest::newRow("two billion over a billion")
        << QStringList{"s:2000000000", "d:1000000000"} << noon << cet << Plan::kPlanTooLarge << QStringList();
  }
  void confirmations() {
    QFETCH(QStringList, steps);
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, zone);
    QFETCH(QString, refusal);
    QFETCH(QStringList, dates);
    // The zone is switched before the clock is set and the page is opened, and tzset() makes the C
    // library read TZ again. In the other order the page could work out its dates in the previous
    // zone.
    qputenv("TZ", zone);
    tzset();
    // The row's value was made while an earlier zone was in force. Building it again from date and
    // time keeps the wall-clock reading, for instance 00:30, and ties it to the zone just set.
    _f->setNow(QDateTime(now.date(), now.time()));
    openPage();
    for (const QString& step : steps) {
      // The first letter picks the field and mid(2) drops the prefix, so "s:5" types 5 and a bare
      // "s:" empties the field.
      wizard::type(step.startsWith('s') ? _page->totalSessionsField() : _page->totalDaysField(), step.mid(2));
    }
    wizard::press(_page->saveButton());
    if (!refusal.isEmpty()) {
      // The refusal comes within the press, before the loop turns once, with nothing laid out behind it.
      QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! ") + refusal);
      QVERIFY(defaults() == nullptr);
      QVERIFY(pc().sessionPlan.value().isEmpty());
      QVERIFY(!_page->totalsSaved());
      return;
    }
    QVERIFY(defaults() != nullptr);
    // These preselected tiles are the source of the values that theBodyRightAfterTheLayout()
    // expects in its entries: current 2.0, duration 20 and no EEG.
    QVERIFY(tile(defaults(), "current_tile_2.0")->isSelected());
    QVERIFY(tile(defaults(), "minutes_tile_20")->isSelected());
    QVERIFY(!tile(defaults(), "eeg_tile")->isSelected());
    wizard::press(defaults()->submitButton());
    wizard::settle();
    QVERIFY(defaults() == nullptr);
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), dates);
    // Counts distinct dates while the loop walks the entries. For 6, 6, 7, 7, 8 March the expected
    // days are 1, 1, 2, 2, 3 beside the session numbers 1 to 5.
    int day = 0;
    for (int i = 0; i < pc().sessionPlan.value().size(); ++i) {
      const auto& entry = *pc().sessionPlan.value()[i];
      QCOMPARE(entry.number, i + 1);
      // Numbered by calendar day as soon as it is laid out.
      if (i == 0 || dates[i] != dates[i - 1]) ++day;
      QCOMPARE(entry.day, day);
      // Every laid-out entry keeps the time of day of the confirmation.
      QCOMPARE(entry.scheduledAt.toDateTime().toLocalTime().time(), now.time());
    }
    QVERIFY(_page->totalsSaved());
    // One button serves both directions: it reads "Save" while the totals are open and "Edit" once
    // they are locked.
    QCOMPARE(_page->saveButton()->params().text, QStringLiteral("Edit"));
    QVERIFY(!_page->totalSessionsField()->isEnabled());
    QVERIFY(!_page->totalDaysField()->isEnabled());
    // Reached by the 0 over 0 row alone. Its totals count as saved, so the refusal on adding comes
    // from the empty plan and not from unconfirmed totals.
    if (dates.isEmpty()) {
      wizard::press(_page->addProtocolButton());
      QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Session data is empty"));
    }
  }

  // Both dialogs of the page show their "Submit" whole, inside the card, at
  // both window sizes; the picker at its tallest, with the settings card. No
  // label of the page's or the dialog's buttons is cut either.
  void submitIsWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("picker");
    // Two window sizes and two dialogs give four rows, and the size in the tag tells which one
    // failed.
    for (const QSize size : {LayoutChecks::kFullHd, LayoutChecks::kLaptop}) {
      const QByteArray tag = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
      QTest::newRow("default settings, " + tag) << size << false;
      QTest::newRow("day picker, " + tag) << size << true;
    }
  }
  void submitIsWhole() {
    QFETCH(QSize, size);
    QFETCH(bool, picker);
    // Comes before openPage(), which sizes the page from the window only once.
    _f->resize(size);
    openPage();
    QWidget* dialog = nullptr;
    AppButton* submit = nullptr;
    wizard::type(_page->totalSessionsField(), QStringLiteral("6"));
    wizard::type(_page->totalDaysField(), QStringLiteral("3"));
    wizard::press(_page->saveButton());
    QVERIFY(defaults() != nullptr);
    // The picker can't be opened directly, since a tap is refused until the totals are saved. The
    // default dialog therefore has to be submitted first.
    if (picker) {
      wizard::press(defaults()->submitButton());
      wizard::settle();
      // 6 over 3 puts two sessions on the 7th, so the picker opens with its settings card. With a
      // count of 0 the card would be hidden and the picker shorter.
      tap(day(7));
      // The fetched bool named picker hides the member function, so the function needs this->
      // throughout the test.
      QVERIFY(this->picker() != nullptr);
      QVERIFY(this->picker()->settingsCard()->isVisible());
      dialog = this->picker();
      submit = this->picker()->submitButton();
    } else {
      dialog = defaults();
      submit = defaults()->submitButton();
    }
    LayoutChecks::settle();
    LayoutChecks::grab(*_f->window, picker ? QStringLiteral("day_picker") : QStringLiteral("default_tdcs_settings"));
    QVERIFY(submit->isVisible());
    // The page's own buttons behind the dialog, and the dialog's.
    int labels = 0;
    for (AppButton* button : _f->window->findChildren<AppButton*>()) {
      if (!button->isVisible() || button->label() == nullptr) continue;
      ++labels;
      QCOMPARE(LayoutChecks::clippedText(button->label(), _f->window.get()), QString());
    }
    // Keeps the loop above from passing because it found nothing to measure: at least 3 visible
    // labels with the default dialog, at least 6 with the picker.
    QVERIFY(labels >= (picker ? 6 : 3));
    // Painted words too: "Recommended" under its tile, the tiles' values.
    const QList<ReadableText::Finding> cut = ReadableText::cutOff(*dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + ReadableText::describe(cut)));
    const QRect button = LayoutChecks::rectIn(submit, dialog);
    // contains() asks for the whole rectangle in the dialog's own coordinates, so a button that
    // sticks out by one pixel fails. The message prints both sizes to show by how much.
    QVERIFY2(dialog->rect().contains(button), qPrintable(QStringLiteral("Submit at %1,%2 %3x%4 in a card of %5x%6")
                                                            .arg(button.x())
                                                            .arg(button.y())
                                                            .arg(button.width())
                                                            .arg(button.height())
                                                            .arg(dialog->width())
                                                            .arg(dialog->height())));
  }

  // The days field follows the session count in both directions: 4 enables it, and going back to 0
  // disables it again.
  void daysWaitForASessionCount() {
    openPage();
    QVERIFY(_page->totalSessionsField()->isEnabled());
    QVERIFY(!_page->totalDaysField()->isEnabled());
    wizard::type(_page->totalSessionsField(), QStringLiteral("4"));
    QVERIFY(_page->totalDaysField()->isEnabled());
    wizard::type(_page->totalSessionsField(), QStringLiteral("0"));
    QVERIFY(!_page->totalDaysField()->isEnabled());
  }

  // Tapping a date and adding the protocol share one precondition, confirmed totals, and give the
  // same message. Neither a dialog nor a request may follow.
  void beforeConfirmingTapsAndSavesAreRefused() {
    openPage();
    tap(day(7));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Please save no of days and sessions."));
    QVERIFY(picker() == nullptr);
    wizard::press(_page->addProtocolButton());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Please save no of days and sessions."));
    QVERIFY(_f->sent("POST").isEmpty());
  }

  // A date with two entries opens on "Two Sessions" with that date's own settings.
  void aPlannedDateOpensWithItsSessions() {
    openPage();
    confirm(QStringLiteral("6"), QStringLiteral("3"));
    tap(day(7));
    SessionPickerDialog* dialog = picker();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->findChild<QLabel*>("session_picker_date")->text(), QStringLiteral("March 07, 2025"));
    QCOMPARE(dialog->findChild<QLabel*>("session_picker_weekday")->text(), QStringLiteral("Friday"));
    // Opening the picker loads the tapped date's count into the controller, here the 2 sessions
    // that 6 over 3 puts on the 7th.
    QCOMPARE(pc().sessionsPerDay.value(), 2);
    wizard::tapWidget(tile(dialog, "current_tile_1.0"));
    wizard::tapWidget(tile(dialog, "minutes_tile_30"));
    wizard::tapWidget(tile(dialog, "eeg_tile"));
    wizard::press(dialog->submitButton());
    wizard::settle();
    // Another date's defaults, then back to the 7th.
    tap(day(8));
    // The choice goes into shared controller state, which closing the picker doesn't undo. Opening
    // the 7th again must therefore load that date's own entries over the leftover 0.5.
    wizard::tapWidget(tile(picker(), "current_tile_0.5"));
    picker()->closeWithoutChange();
    wizard::settle();
    tap(day(7));
    dialog = picker();
    QCOMPARE(pc().sessionsPerDay.value(), 2);
    QCOMPARE(dialog->choices()[2]->params().isFilled, true);
    QVERIFY(tile(dialog, "current_tile_1.0")->isSelected());
    QVERIFY(tile(dialog, "minutes_tile_30")->isSelected());
    QVERIFY(tile(dialog, "eeg_tile")->isSelected());
    QVERIFY(dialog->settingsCard()->isVisible());
  }

  void aFreeDateOnAFullPlanIsRefused() {
    openPage();
    confirm(QStringLiteral("6"), QStringLiteral("3"));
    // The plan already covers 6, 7 and 8 March, as many dates as the 3 days confirmed, so a fourth
    // date can't be opened.
    tap(day(12));
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! You have already selected maximum days."));
    QVERIFY(picker() == nullptr);
    // The refusal came after numbering the plan by its dates.
    QCOMPARE(pc().sessionPlan.value().last()->day, 3);
    // A date that is already planned still opens on a full plan, since changing it needs no
    // further day.
    tap(day(8));
    QVERIFY(picker() != nullptr);
  }

  void yesterdayOpensNothing() {
    openPage();
    confirm(QStringLiteral("3"), QStringLiteral("3"));
    // Clearing the 8th leaves two dates out of three. The plan is then no longer full, so the tap
    // on the 5th can't be stopped by the maximum-days rule and tests the rule for past dates
    // alone.
    tap(day(8));
    choose(picker(), 0);
    wizard::press(picker()->submitButton());
    wizard::settle();
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), (QStringList{"2025-03-06", "2025-03-07"}));
    // Emptied so that the check below proves that the tap on a past date gives no message at all,
    // unlike the tap on a full plan.
    _f->snacks().shown.clear();
    tap(day(5));
    wizard::settle();
    QVERIFY(picker() == nullptr);
    QVERIFY(_f->snacks().shown.isEmpty());
    // Today still opens.
    tap(day(6));
    QVERIFY(picker() != nullptr);
  }

  void clearingAMiddleDateLeavesASessionToSchedule() {
    openPage();
    confirm(QStringLiteral("3"), QStringLiteral("3"));
    tap(day(7));
    SessionPickerDialog* dialog = picker();
    // A count of 0 removes the date, so there are no settings left to choose. The settings card
    // and the apply-to-all switch disappear with it.
    choose(dialog, 0);
    QVERIFY(!dialog->settingsCard()->isVisible());
    QVERIFY(!dialog->applyToAll()->isVisible());
    wizard::press(dialog->submitButton());
    wizard::settle();
    const auto& plan = pc().sessionPlan.value();
    QCOMPARE(wizard::planDates(plan), (QStringList{"2025-03-06", "2025-03-08"}));
    // The plan is renumbered without a gap: the session on the 8th was number 3 on day 3 and
    // becomes number 2 on day 2. Three confirmed minus two planned leaves the 1 in the message
    // below.
    QCOMPARE(plan[1]->number, 2);
    QCOMPARE(plan[1]->day, 2);
    wizard::press(_page->addProtocolButton());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Please schedule the remaining 1 session(s)"));
    QVERIFY(_f->sent("POST").isEmpty());
  }

  void tooManySessionsAfterPicking() {
    openPage();
    confirm(QStringLiteral("3"), QStringLiteral("3"));
    tap(day(7));
    // The picker accepts a count above the total: 1 + 2 + 1 makes 4 entries for 3 confirmed
    // sessions. The limit is enforced when the protocol is added.
    choose(picker(), 2);
    wizard::press(picker()->submitButton());
    wizard::settle();
    QCOMPARE(pc().sessionPlan.value().size(), 4);
    wizard::press(_page->addProtocolButton());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Session limit exceeded"));
  }

  void applyToAllChangesEveryEntry() {
    openPage();
    confirm(QStringLiteral("6"), QStringLiteral("3"));
    tap(day(7));
    SessionPickerDialog* dialog = picker();
    // The page opened with apply-to-all off.
    QVERIFY(!dialog->applyToAll()->isSelected());
    wizard::tapWidget(dialog->applyToAll());
    QVERIFY(dialog->applyToAll()->isSelected());
    wizard::tapWidget(tile(dialog, "current_tile_1.0"));
    wizard::tapWidget(tile(dialog, "minutes_tile_30"));
    // Apply-to-all spreads the current and the duration, not the count. Only the 7th drops to one
    // session, so the plan has 2 + 1 + 2 = 5 entries.
    choose(dialog, 1);
    wizard::press(dialog->submitButton());
    wizard::settle();
    QCOMPARE(pc().sessionPlan.value().size(), 5);
    for (const auto& entry : pc().sessionPlan.value()) {
      QCOMPARE(entry->tdcsCurrent, 1.0);
      QCOMPARE(entry->duration, qint64(30));
    }
  }

  void closingThePickerChangesNothingButKeepsItsChoices() {
    openPage();
    confirm(QStringLiteral("6"), QStringLiteral("3"));
    const auto before = wizard::planDates(pc().sessionPlan.value());
    tap(day(7));
    SessionPickerDialog* dialog = picker();
    // The chosen count does not react; another does.
    wizard::press(dialog->choices()[2]);
    QCOMPARE(pc().sessionsPerDay.value(), 2);
    choose(dialog, 1);
    wizard::tapWidget(tile(dialog, "minutes_tile_10"));
    // The barrier is the dialog's parent and surrounds the card. A click at (3,3) in its corner
    // lands outside the card and closes the picker without submitting.
    auto* barrier = qobject_cast<ModalBarrier*>(dialog->parentWidget());
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    wizard::settle();
    QVERIFY(picker() == nullptr);
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), before);
    // Index 2 is the first entry on the 7th, after the two on the 6th. It keeps its duration of 20
    // although 10 was tapped, because the plan is written on submit.
    QCOMPARE(pc().sessionPlan.value()[2]->duration, qint64(20));
    // The abandoned choices stay in the controller, so the count reads 1 and the duration 10 while
    // the plan still holds the old values.
    QCOMPARE(pc().sessionsPerDay.value(), 1);
    QCOMPARE(pc().sessionDuration.value(), 10);
  }

  void theDefaultDialogIgnoresATapOutside() {
    openPage();
    wizard::type(_page->totalSessionsField(), QStringLiteral("3"));
    wizard::type(_page->totalDaysField(), QStringLiteral("3"));
    wizard::press(_page->saveButton());
    auto* barrier = qobject_cast<ModalBarrier*>(defaults()->parentWidget());
    // The same corner click that closes the day picker must neither close this dialog nor count as
    // a confirmation.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    wizard::settle();
    QVERIFY(defaults() != nullptr);
    QVERIFY(!_page->totalsSaved());
  }

  void editAndSaveDropThePickerChanges() {
    openPage();
    confirm(QStringLiteral("3"), QStringLiteral("3"));
    tap(day(7));
    choose(picker(), 2);
    wizard::press(picker()->submitButton());
    wizard::settle();
    // The button reads "Edit" at this point, so this press unlocks the totals. The press after the
    // checks is the one that saves.
    wizard::press(_page->saveButton());
    QCOMPARE(_page->saveButton()->params().text, QStringLiteral("Save"));
    QVERIFY(_page->totalSessionsField()->isEnabled());
    // "Edit" alone keeps the plan as it was.
    QCOMPARE(pc().sessionPlan.value().size(), 4);
    // Saving lays the plan out again from the totals, which still read 3 over 3. The second
    // session picked for the 7th is lost and the plan goes from 4 entries back to 3.
    wizard::press(_page->saveButton());
    wizard::press(defaults()->submitButton());
    wizard::settle();
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), (QStringList{"2025-03-06", "2025-03-07", "2025-03-08"}));
  }

  void theBodyRightAfterTheLayout() {
    openPage();
    // In the wizard the type page sets this on the way here. The test opens the page directly, so
    // it has to set it itself before the body is built.
    pc().sessionType.set(EnumSessionType::ENTIRE);
    confirm(QStringLiteral("3"), QStringLiteral("2"));
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->sent("POST").size(), 1);
    // Saved before any change: every entry still carries its real day number.
    const auto entry = [](const char* date, int number, int day) {
      return json{{"date", date},         {"session", number}, {"session_day", day},    {"status", "SCHEDULED"},
                  {"current", 2.0},       {"preEEG", false},   {"postEEG", false},      {"protocol_duration", 20}};
    };
    // The whole body is compared, so an added, missing or renamed key fails too. 3 sessions over 2
    // days give two entries on 6 March and one on the 7th.
    const json expected = {{"userId", "p3"},
                           {"skip_assessment_day_0", true},
                           {"skip_assessment_day_5", true},
                           {"skip_assessment_day_10", true},
                           {"total_days", 2},
                           {"total_session", 3},
                           {"current", 2.0},
                           {"treatment_duration", 2},
                           {"protocol_duration", "2 day"},
                           {"sessionType", "ENTIRE"},
                           {"session_plan", json::array({entry("2025-03-06", 1, 1), entry("2025-03-06", 2, 1),
                                                         entry("2025-03-07", 3, 2)})}};
    QCOMPARE(lastBody("POST"), expected);
    QTRY_COMPARE(_f->controller().patientSessionsV3().size(), 3);
    QVERIFY(_f->controller().patientHasProtocol(*_f->controller().selectedPatient()));
  }

  void theBodyAfterAPickerChange() {
    openPage();
    pc().sessionType.set(EnumSessionType::ENTIRE);
    confirm(QStringLiteral("3"), QStringLiteral("2"));
    tap(day(7));
    // The 7th already holds one session in the 3 over 2 layout, so the count stays as it is and
    // only the settings change.
    choose(picker(), 1);
    wizard::tapWidget(tile(picker(), "current_tile_1.5"));
    wizard::tapWidget(tile(picker(), "eeg_tile"));
    wizard::press(picker()->submitButton());
    wizard::settle();
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->sent("POST").size(), 1);
    const json body = lastBody("POST");
    QCOMPARE(body["session_plan"].size(), std::size_t(3));
    QCOMPARE(body["session_plan"][0]["session"], json(1));
    QCOMPARE(body["session_plan"][0]["session_day"], json(1));
    QCOMPARE(body["session_plan"][1]["session_day"], json(1));
    // The single EEG tile sets both preEEG and postEEG. The duration stays at 20 because it wasn't
    // touched, and the entries on the 6th keep current 2.0.
    QCOMPARE(body["session_plan"][2],
             (json{{"date", "2025-03-07"}, {"session", 3}, {"session_day", 2}, {"status", "SCHEDULED"},
                   {"current", 1.5}, {"preEEG", true}, {"postEEG", true}, {"protocol_duration", 20}}));
    QCOMPARE(body["session_plan"][0]["current"], json(2.0));
  }

  // Four sessions over three days, rearranged onto two dates: the day total stays 3.
  void twoDatesOfTwoKeepTheDayTotal() {
    openPage();
    // Laid out as 2, 1, 1. Clearing the 8th and doubling the 7th gives 2 and 2, which is again the
    // 4 sessions confirmed.
    confirm(QStringLiteral("4"), QStringLiteral("3"));
    tap(day(8));
    choose(picker(), 0);
    wizard::press(picker()->submitButton());
    wizard::settle();
    tap(day(7));
    choose(picker(), 2);
    wizard::press(picker()->submitButton());
    wizard::settle();
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->sent("POST").size(), 1);
    const json body = lastBody("POST");
    // total_days is the number the user confirmed, while treatment_duration counts the dates
    // really used, here the 6th and the 7th.
    QCOMPARE(body["total_days"], json(3));
    QCOMPARE(body["total_session"], json(4));
    QCOMPARE(body["treatment_duration"], json(2));
    QCOMPARE(body["session_plan"][3]["date"], json("2025-03-07"));
  }

  // Sixty days from 6 March run to 4 May: the arrows reach the last week, whose
  // sessions are shown and edited there, and the save carries the edit.
  void aSixtyDayPlanIsEditedOnItsLastWeek() {
    openPage();
    pc().sessionType.set(EnumSessionType::ENTIRE);
    confirm(QStringLiteral("60"), QStringLiteral("60"));
    QCOMPARE(pc().sessionPlan.value().last()->scheduledDate(), QDate(2025, 5, 4));
    SessionMonthView* calendar = _page->calendar();
    QVERIFY(!calendar->previousButton()->isEnabled());
    // Two presses lead from March over April to May. shownMonth() is given as the first day of the
    // month.
    wizard::press(calendar->nextButton());
    wizard::press(calendar->nextButton());
    QCOMPARE(calendar->shownMonth(), QDate(2025, 5, 1));
    wizard::settle();
    QCOMPARE(qobject_cast<PlanDayCell*>(calendar->cellFor(QDate(2025, 5, 4)))->spec().sessionCount, 1);
    // The last day moves one day on: cleared, then a free date takes the session.
    tap(QDate(2025, 5, 4));
    choose(picker(), 0);
    wizard::press(picker()->submitButton());
    wizard::settle();
    // Submitting rebuilds the plan, but the calendar has to stay on the month being edited instead
    // of going back to March.
    QCOMPARE(calendar->shownMonth(), QDate(2025, 5, 1));
    // 59 of the 60 days are planned after the clearing, so a free date may be opened again.
    // Without the clearing this tap would be refused.
    tap(QDate(2025, 5, 5));
    QVERIFY(picker() != nullptr);
    choose(picker(), 1);
    wizard::tapWidget(tile(picker(), "current_tile_1.5"));
    wizard::press(picker()->submitButton());
    wizard::settle();
    QCOMPARE(calendar->shownMonth(), QDate(2025, 5, 1));
    QCOMPARE(qobject_cast<PlanDayCell*>(calendar->cellFor(QDate(2025, 5, 5)))->spec().sessionCount, 1);
    QCOMPARE(qobject_cast<PlanDayCell*>(calendar->cellFor(QDate(2025, 5, 4)))->spec().sessionCount, 0);
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->sent("POST").size(), 1);
    // Index 59 is the sixtieth entry. The moved session takes number and day 60 again, since days
    // are counted over planned dates and the gap on 4 May doesn't count.
    const json last = lastBody("POST")["session_plan"][59];
    QCOMPARE(last["date"], json("2025-05-05"));
    QCOMPARE(last["current"], json(1.5));
    QCOMPARE(last["session_day"], json(60));
  }

  // "Add Protocol" pressed again while the save waits for its answer sends
  // nothing more; once the answer is in, the page may save again.
  void aSecondAddWhileTheSaveRunsIsDropped() {
    openPage();
    confirm(QStringLiteral("2"), QStringLiteral("2"));
    StandInBackend::Answer held = StandInBackend::failure(500, "Down");
    // A held answer keeps the first request open until release(), which gives the test a certain
    // moment at which the save is still running.
    held.held = true;
    _f->backend().script("POST", QStringLiteral("/api/v3/protocol"), held, 1);
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->backend().heldCount(), 1);
    wizard::press(_page->addProtocolButton());
    QCOMPARE(_f->backend().release("POST", QStringLiteral("/api/v3/protocol")), 1);
    QTRY_COMPARE(_f->snacks().lastText(), QStringLiteral("Error! Failed to save protocol. Try again."));
    // Waits for the API to come to rest before counting, so that a second request sent late would
    // still be seen.
    QTRY_VERIFY(_f->hub->api->settled());
    QCOMPARE(_f->sent("POST").size(), 1);
    // The failed answer has to lift the block on saving. If it stayed, the user could not try
    // again without leaving the page.
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->sent("POST").size(), 2);
  }

  void aRefusedSaveSaysSo() {
    openPage();
    confirm(QStringLiteral("2"), QStringLiteral("2"));
    _f->backend().script("POST", QStringLiteral("/api/v3/protocol"), StandInBackend::failure(500, "Down"));
    wizard::press(_page->addProtocolButton());
    QTRY_COMPARE(_f->snacks().lastText(), QStringLiteral("Error! Failed to save protocol. Try again."));
    // A failed save must not cost the user the plan: the totals stay confirmed and both entries
    // are kept, ready for another press.
    QVERIFY(_page->totalsSaved());
    QCOMPARE(pc().sessionPlan.value().size(), 2);
  }
};

QTEST_MAIN(TestEntireProtocolPage)
#include "tst_patient_details_set_entire_protocol.moc"

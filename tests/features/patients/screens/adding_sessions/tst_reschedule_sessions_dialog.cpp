// The reschedule dialog: which sessions may move where, its refusals, the
// selection and date dialogs, and the plan it hands over.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QTest>

#include "features/patients/screens/patient_right_panel/adding_sessions/reschedule_sessions_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_day_cell.h"
#include "features/patients/screens/schedule_dialog_driver.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/new_app_button.h"
#include "support/clinic_zones.h"

using nlohmann::json;
using namespace ScheduleDriver;

namespace {
// Builds one session as if it had come from the server. The time is kept twice, parsed for the
// date rules and as the raw text, because a session that was not moved is handed over with the
// text it arrived with.
PatientCalendarNewSession _session(const char* id, const QString& at, const QString& status = QStringLiteral("SCHEDULED")) {
  PatientCalendarNewSession s;
  s.id = QString::fromLatin1(id);
  s.scheduledAt = WireTime::parse(at);
  s.scheduledAtText = at;
  s.status = status;
  s.tdcsCurrent = 2.0;
  s.duration = 20;
  return s;
}
// Today is 6 March 2025 at noon. Working-list positions 1 to 7.
QList<PatientCalendarNewSession> _week() {
  // The list order matters: tests use the 1-based position in button names and labels, and
  // position minus one as the index into workingSessions(). Position 4 is "d" at index 3. A
  // session inserted in the middle would shift both.
  return {_session("a", QStringLiteral("2025-03-05T09:00:00.000Z")),                           // 1: yesterday
          _session("b", QStringLiteral("2025-03-06T09:00:00.000Z")),                           // 2: today
          _session("c", QStringLiteral("2025-03-07T09:00:00.000Z"), QStringLiteral("COMPLETED")),  // 3
          _session("d", QStringLiteral("2025-03-08T09:00:00.000Z")),                           // 4
          _session("e", QStringLiteral("2025-03-08T15:00:00.000Z")),                           // 5
          _session("f", QStringLiteral("2025-03-10T09:00:00.000Z"), QStringLiteral("MISSED")),     // 6
          _session("g", QStringLiteral("2025-03-11T09:00:00.000Z"))};                          // 7
}
}  // namespace

// Each test opens the dialog over a fresh fixture window, drives it through taps and clicks on
// named widgets, and then reads three things: the last snack for refusals, workingSessions() for
// the dates, and _handed for the plan. The selection and date dialogs are looked up by name in the
// same window, so they have to be searched for from the window and not from the reschedule dialog.
class TestRescheduleSessionsDialog : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  // One outer entry per hand-over, so its size tells how often the dialog delivered a plan; the
  // inner list is that plan. It is shared because the callback holds it too.
  std::shared_ptr<QList<QList<CreateSessionPlanDTO>>> _handed;

  RescheduleSessionsDialog* open(QList<PatientCalendarNewSession> sessions = _week()) {
    // The callback captures its own shared pointer rather than the test object, so the list stays
    // valid for as long as the dialog keeps the callback. The coroutine body never suspends, so
    // the capture is not needed after the call returns.
    auto handed = _handed;
    return RescheduleSessionsDialog::showOver(
        _f->window.get(), {std::move(sessions), [handed](QList<CreateSessionPlanDTO> plan) -> QCoro::Task<> {
                             handed->append(plan);
                             co_return;
                           }});
  }
  // Searched for again on every call, as the dialog comes and goes during a test. Null stands for
  // "no selection open", and tests check for exactly that.
  QWidget* selection() { return live<QWidget>(_f->window.get(), QStringLiteral("session_selection_dialog")); }
  SessionMonthView* dateCalendar() {
    return live<SessionMonthView>(_f->window.get(), QStringLiteral("select_new_date_calendar"));
  }
  // Returns the labels in the order of the child search, so expected lists depend on order. The
  // list is empty when no selection is open, which lets the data rows use an empty list for
  // "nothing opened".
  QStringList selectionButtons() {
    QStringList out;
    if (QWidget* s = selection()) {
      for (auto* b : s->findChildren<NewAppButton*>()) out << b->params().label;
    }
    return out;
  }
  // Main calendar day, then "Reschedule Session n", then the new day.
  void move(RescheduleSessionsDialog* d, const QDate& from, int n, const QDate& to) {
    // A failing QVERIFY returns only from this helper; the calling test is marked as failed but
    // runs on. The date calendar is looked up after the click, because the click is what opens it.
    // Here n is the 1-based position.
    QVERIFY(tapDay(d->monthView(), from));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_") + QString::number(n)));
    QVERIFY(tapDay(dateCalendar(), to));
  }
  // Gives an empty string when no snack was shown, so a test can compare it directly with "no
  // refusal expected". Only the latest snack is seen.
  QString lastError() const { return _f->snacks().shown.isEmpty() ? QString() : _f->snacks().lastText(); }
  static QString dateOf(const CreateSessionPlanDTO& entry) {
    return QString::fromStdString(entry.toJson()["date"].get<std::string>());
  }

 private slots:
  // The zone is set once, before the first fixture is built, since the tests compare local days.
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    // A new list for each test, so that hand-overs of an earlier test cannot count towards the
    // size checks.
    _handed = std::make_shared<QList<QList<CreateSessionPlanDTO>>>();
  }
  void cleanup() { _f.reset(); }

  // Which days open a selection, and with which buttons.
  void selectionOfADay_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("buttons");
    const QString none = QStringLiteral("No editable sessions on this date. Only scheduled sessions can be edited.");
    // Position 1 is still SCHEDULED, but its day has passed, so it gets the same refusal as a
    // completed or missed session.
    QTest::newRow("yesterday's scheduled") << QDate(2025, 3, 5) << none << QStringList();
    QTest::newRow("completed") << QDate(2025, 3, 7) << none << QStringList();
    QTest::newRow("missed") << QDate(2025, 3, 10) << none << QStringList();
    // A plain literal streamed into a test row is stored as a QString, so "" fits the QString
    // column and means no refusal.
    QTest::newRow("today's scheduled") << QDate(2025, 3, 6) << "" << QStringList{"Reschedule Session 2"};
    // 8 March holds positions 4 and 5. With two editable sessions the button for both comes first,
    // then one button for each.
    QTest::newRow("two scheduled") << QDate(2025, 3, 8) << ""
                                   << QStringList{"Reschedule Both Sessions", "Reschedule Session 4", "Reschedule Session 5"};
    // A day without sessions is passed over silently: neither a refusal nor a selection, unlike a
    // day whose sessions cannot be edited.
    QTest::newRow("an empty day") << QDate(2025, 3, 9) << "" << QStringList();
  }
  void selectionOfADay() {
    QFETCH(QDate, day);
    QFETCH(QString, refusal);
    QFETCH(QStringList, buttons);
    RescheduleSessionsDialog* d = open();
    QVERIFY(tapDay(d->monthView(), day));
    // Refusals reach the snack with "Error! " in front, so the data rows hold only the bare
    // message.
    QCOMPARE(lastError(), refusal.isEmpty() ? QString() : QStringLiteral("Error! ") + refusal);
    QCOMPARE(selectionButtons(), buttons);
    // Three buttons occur only in the row with two scheduled sessions, and there an "OR" label has
    // to be shown as well.
    if (buttons.size() == 3) {
      QVERIFY(selection()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively));
      bool hasOr = false;
      for (auto* label : selection()->findChildren<QLabel*>()) hasOr = hasOr || label->text() == QLatin1String("OR");
      QVERIFY(hasOr);
    }
    // The selected date is set exactly when a selection opens. A refused or an empty day must
    // leave it unset.
    QCOMPARE(d->selectedDate().has_value(), !buttons.isEmpty());
  }

  // A day's selection opens beside the day tapped and level with it, without
  // covering it: right of it, or left of it in the week's last column.
  void theSelectionOpensBesideTheDay_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QDate>("day");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      // 6 March is a Thursday in the second week row, 27 March a Thursday in the fifth, and 29
      // March a Saturday, in the last column. Together they cover a high day, a low day and the
      // case where the card must go to the left.
      for (const QDate day : {QDate(2025, 3, 6), QDate(2025, 3, 27), QDate(2025, 3, 29)}) {
        QTest::addRow("%dx%d, %s", size.width(), size.height(), qPrintable(day.toString(Qt::ISODate))) << size << day;
      }
    }
  }
  void theSelectionOpensBesideTheDay() {
    QFETCH(QSize, size);
    QFETCH(QDate, day);
    // Resized before the dialog opens, so that it is laid out for this size from the start.
    _f->resize(size);
    RescheduleSessionsDialog* d = open({_session("a", QStringLiteral("2025-03-06T09:00:00.000Z")),
                                        _session("b", QStringLiteral("2025-03-27T09:00:00.000Z")),
                                        _session("c", QStringLiteral("2025-03-29T09:00:00.000Z"))});
    QVERIFY(tapDay(d->monthView(), day));
    QWidget* card = selection();
    QVERIFY(card);
    QWidget* cell = d->monthView()->cellFor(day);
    // Cell and card sit in different parents, so both are mapped to window coordinates before they
    // are compared. mapTo needs the window to be an ancestor of the widget, which holds for both.
    const QRect tapped(cell->mapTo(_f->window.get(), QPoint(0, 0)), cell->size());
    const QRect placed(card->mapTo(_f->window.get(), QPoint(0, 0)), card->size());
    const QString where = QStringLiteral("selection at %1,%2 %3x%4, day at %5,%6 %7x%8")
                              .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                              .arg(tapped.x()).arg(tapped.y()).arg(tapped.width()).arg(tapped.height());
    // "Level with the day" means that the cell's vertical centre lies within the card's height;
    // the two tops need not line up.
    QVERIFY2(placed.top() <= tapped.center().y() && tapped.center().y() <= placed.bottom(), qPrintable(where));
    QVERIFY2(!placed.intersects(tapped), qPrintable(where));
    // Takes the gap on whichever side the card lies and allows half a cell. QRect::right() is left
    // + width - 1, so a card touching the cell on its right gives 1; for a cell 100 wide, up to 50
    // passes.
    QVERIFY2(qMin(qAbs(placed.left() - tapped.right()), qAbs(tapped.left() - placed.right())) <= tapped.width() / 2,
             qPrintable(where));
    QVERIFY(_f->window->rect().contains(placed));
  }

  // The one-session date dialog at its boundaries.
  void oneSessionTargets_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("moved");
    QTest::newRow("yesterday") << 7 << QDate(2025, 3, 11) << QDate(2025, 3, 5) << "Cannot schedule sessions for past dates" << false;
    // Today already holds position 2, so the moved session is the second there, which is still
    // allowed.
    QTest::newRow("today, with one other") << 7 << QDate(2025, 3, 11) << QDate(2025, 3, 6) << "" << true;
    QTest::newRow("one completed there") << 7 << QDate(2025, 3, 11) << QDate(2025, 3, 7) << "" << true;
    // 8 March holds positions 4 and 5, so position 7 would be the third.
    QTest::newRow("a third session") << 7 << QDate(2025, 3, 11) << QDate(2025, 3, 8) << "Cannot add more than 2 sessions per day" << false;
    // Choosing the session's own day is accepted but changes nothing: no refusal, the date dialog
    // closes, and the update button stays disabled.
    QTest::newRow("its own day, alone") << 7 << QDate(2025, 3, 11) << QDate(2025, 3, 11) << "" << false;
    // The session being moved is counted among those already on the day, so its own day with two
    // sessions counts as full and is refused.
    QTest::newRow("its own day, shared") << 4 << QDate(2025, 3, 8) << QDate(2025, 3, 8) << "Cannot add more than 2 sessions per day" << false;
  }
  void oneSessionTargets() {
    QFETCH(int, n);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, refusal);
    QFETCH(bool, moved);
    RescheduleSessionsDialog* d = open();
    move(d, from, n, to);
    QCOMPARE(lastError(), refusal.isEmpty() ? QString() : QStringLiteral("Error! ") + refusal);
    // Position n is index n - 1: position 7 is read at index 6. A refusal must leave the session
    // on its old day.
    QCOMPARE(d->workingSessions()[n - 1].scheduledDate(), moved ? to : from);
    // A refused day keeps the date dialog open; anything else closes it.
    QCOMPARE(dateCalendar() != nullptr && dateCalendar()->isVisible(), !refusal.isEmpty());
    // The update button is a second witness: it is enabled only by a real change, not by a day
    // that was merely picked.
    QCOMPARE(d->updateButton()->isEnabled(), moved);
  }

  // Both sessions of a day: other scheduled sessions block the target, others do not.
  void bothSessionsTargets_data() {
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("yesterday") << QDate(2025, 3, 5) << "Cannot schedule sessions for past dates.";
    // Position 7 is scheduled on 11 March, and two more would make three scheduled sessions.
    QTest::newRow("a scheduled session there") << QDate(2025, 3, 11)
                                               << "Cannot add both sessions to this date. Please choose another date or reschedule individually.";
    // The completed session does not count against the pair, so the day ends up with three
    // sessions.
    QTest::newRow("a completed session there") << QDate(2025, 3, 7) << "";
    QTest::newRow("a free day") << QDate(2025, 3, 12) << "";
  }
  void bothSessionsTargets() {
    QFETCH(QDate, to);
    QFETCH(QString, refusal);
    RescheduleSessionsDialog* d = open();
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 8)));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_both")));
    // Choosing the button closes the selection at once, without a turn of the event loop, and the
    // date dialog takes its place.
    QVERIFY(!selection());
    QVERIFY(tapDay(dateCalendar(), to));
    QCOMPARE(lastError(), refusal.isEmpty() ? QString() : QStringLiteral("Error! ") + refusal);
    const QDate expected = refusal.isEmpty() ? to : QDate(2025, 3, 8);
    // Indexes 3 and 4 are positions 4 and 5. Both are checked, because the pair moves together or
    // not at all.
    QCOMPARE(d->workingSessions()[3].scheduledDate(), expected);
    QCOMPARE(d->workingSessions()[4].scheduledDate(), expected);
    if (refusal.isEmpty() && to == QDate(2025, 3, 7)) {
      // Three sessions on the day, two markers drawn.
      auto* cell = qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(to));
      QCOMPARE(cell->look().markers.size(), 2);
    }
  }

  // A move refused by the scheduled count of the new day, not by its other statuses.
  void handleDateSelectionRules_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    // The index is zero-based here, unlike the positions in button names: 2 is "c", 5 is "f" and 6
    // is "g". The message about two sessions below also differs from the date dialog's wording, so
    // a test can tell which of the two checks refused.
    QTest::newRow("completed") << 2 << QDate(2025, 3, 12) << "Cannot edit completed sessions.";
    QTest::newRow("missed") << 5 << QDate(2025, 3, 12) << "Cannot edit this session. Only scheduled sessions can be edited.";
    QTest::newRow("past day") << 6 << QDate(2025, 3, 5) << "Cannot schedule sessions for past dates.";
    QTest::newRow("two scheduled there") << 6 << QDate(2025, 3, 8) << "Cannot add more than 2 scheduled sessions per day.";
  }
  void handleDateSelectionRules() {
    QFETCH(int, index);
    QFETCH(QDate, to);
    QFETCH(QString, refusal);
    RescheduleSessionsDialog* d = open();
    const QDate before = d->workingSessions()[index].scheduledDate();
    // Called directly, because the dialogs offer no button for a completed or missed session and
    // these rules could not be reached by clicking.
    d->handleDateSelection(index, QDateTime(to, QTime(0, 0)));
    QCOMPARE(lastError(), QStringLiteral("Error! ") + refusal);
    QCOMPARE(d->workingSessions()[index].scheduledDate(), before);
  }

  // The days are the doctor's own, in a zone ahead of UTC and one behind it,
  // at an hour when the UTC day is another: today's session may move and
  // yesterday's may not, and a session moves to today up to day +45, never to
  // yesterday or day +46.
  void theDayRulesCountTheLocalDay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<bool>("moved");
    for (const QByteArray& zone : ClinicZones::names()) {
      const char* name = zone.constData();
      // Yesterday and day +46 lie just outside the range, today and day +45 are its two ends.
      // Counted from 6 March, day +45 is 20 April and day +46 is 21 April.
      QTest::addRow("%s, yesterday", name) << zone << -1 << false;
      QTest::addRow("%s, today", name) << zone << 0 << true;
      QTest::addRow("%s, day +45", name) << zone << 45 << true;
      QTest::addRow("%s, day +46", name) << zone << 46 << false;
    }
  }
  void theDayRulesCountTheLocalDay() {
    QFETCH(QByteArray, zone);
    QFETCH(int, daysAhead);
    QFETCH(bool, moved);
    // A named local, so the zone holds until the test ends. It must come before any local time is
    // made, or the dates would be worked out in the wrong zone.
    const ClinicZones::Scope inZone(zone);
    const QDateTime now = ClinicZones::awayFromUtcDay(QDate(2025, 3, 6));
    // Guards the test itself: if the local and the UTC day were the same, code that counted UTC
    // days would pass unnoticed.
    QVERIFY(now.toUTC().date() != now.date());
    _f->setNow(now);
    const QDate today = now.date();
    // Gives local noon of a day as UTC text. The UTC date may differ from the local one: at
    // UTC+13, noon becomes 23:00 of the day before, and the session still belongs to the local
    // day.
    const auto middayOf = [&](int days) {
      return QDateTime(today.addDays(days), QTime(12, 0)).toUTC().toString(Qt::ISODateWithMs);
    };
    RescheduleSessionsDialog* d = open({_session("y", middayOf(-1)), _session("t", middayOf(0)), _session("n", middayOf(3))});
    QVERIFY(!RescheduleSessionsDialog::canEditSession(d->workingSessions()[0]));
    QVERIFY(RescheduleSessionsDialog::canEditSession(d->workingSessions()[1]));

    const QDate from = today.addDays(3);
    const QDate to = today.addDays(daysAhead);
    QVERIFY(tapDay(d->monthView(), from));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_3")));
    SessionMonthView* dates = dateCalendar();
    QVERIFY(dates);
    // The doctor turns to the day's month with the arrow, as far as it goes.
    while (dates->shownMonth() < QDate(to.year(), to.month(), 1) && dates->nextButton()->isEnabled()) {
      QTest::mouseClick(dates->nextButton(), Qt::LeftButton);
    }
    // The result is left unchecked on purpose, since a day out of range may not be there to tap.
    // What counts is where the session ends up.
    tapDay(dates, to);
    QCOMPARE(d->workingSessions()[2].scheduledDate(), moved ? to : from);
  }

  // Moved sessions go at the UTC midnight of their new day, across summer time too;
  // a session moved back goes with its text as received.
  void handsOverTheWholePlan() {
    RescheduleSessionsDialog* d = open(QList<PatientCalendarNewSession>{
        _session("a", QStringLiteral("2025-03-28T09:00:00.000Z")), _session("b", QStringLiteral("2025-03-29T09:00:00Z")),
        _session("c", QStringLiteral("2025-03-07T09:00:00.000Z"), QStringLiteral("COMPLETED"))});
    _f->setNow(QDateTime(QDate(2025, 3, 20), QTime(12, 0)));
    d->handleDateSelection(0, QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    d->handleDateSelection(1, QDateTime(QDate(2025, 3, 30), QTime(0, 0)));
    QCOMPARE(d->sessionColor(d->workingSessions()[1]), QColor::fromRgba(0xFF6750A4));
    // Back on its first day the session gets its unmoved colour again, so a change is judged
    // against the original date and not by whether the session was ever touched.
    d->handleDateSelection(1, QDateTime(QDate(2025, 3, 29), QTime(0, 0)));
    QCOMPARE(d->sessionColor(d->workingSessions()[1]), QColor::fromRgba(0xFF18292E));
    // Still true, because the first session remains on 31 March.
    QVERIFY(d->hasChanges());
    QVERIFY(click(d, QStringLiteral("update_protocol_button")));
    QTRY_COMPARE(_handed->size(), 1);
    const QList<CreateSessionPlanDTO> plan = _handed->first();
    QCOMPARE(plan.size(), 3);
    // The picked calendar day is written as a UTC date with hour zero. A local midnight converted
    // to UTC would differ: at UTC+2 it would read 30 March, 22:00.
    QCOMPARE(dateOf(plan[0]), QStringLiteral("2025-03-31T00:00:00.000Z"));
    QCOMPARE(dateOf(plan[1]), QStringLiteral("2025-03-29T09:00:00Z"));
    // Sessions that cannot be edited are handed over too, with their status and in list order, so
    // the receiver gets the complete plan.
    QCOMPARE(dateOf(plan[2]), QStringLiteral("2025-03-07T09:00:00.000Z"));
    QCOMPARE(plan[2].toJson()["status"], ordered_json("COMPLETED"));
    QCOMPARE(plan[0].toJson()["id"], ordered_json("a"));
    // The dialog closes itself after handing over. Its widget may go only on a later turn of the
    // event loop, hence the retry.
    QTRY_VERIFY(!_f->window->findChild<RescheduleSessionsDialog*>());
  }

  // Sessions past the first grid (it ends on 5 April): the arrow reaches them, the
  // date dialog opens on their month, and the calendar stays there after the move.
  // The later one lies beyond the 45 days and still moves within its protocol.
  void aSessionInTheNextMonthMoves_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("within 45 days") << QDate(2025, 4, 10) << QDate(2025, 4, 14);
    // Counted from 6 March, 22 April is day +47, past the usual limit of day +45 (20 April). It is
    // accepted because this protocol already reaches 25 April.
    QTest::newRow("beyond 45 days") << QDate(2025, 4, 25) << QDate(2025, 4, 22);
  }
  void aSessionInTheNextMonthMoves() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QString at = from.toString(Qt::ISODate) + QStringLiteral("T09:00:00.000Z");
    RescheduleSessionsDialog* d = open({_session("a", QStringLiteral("2025-03-20T09:00:00.000Z")), _session("z", at)});
    // The arrows stop at the months of the sessions: nothing lies before March, and April is the
    // last one.
    QVERIFY(!click(d, QStringLiteral("month_view_previous")));
    QVERIFY(click(d, QStringLiteral("month_view_next")));
    QCOMPARE(d->monthView()->shownMonth(), QDate(2025, 4, 1));
    QVERIFY(!click(d, QStringLiteral("month_view_next")));
    move(d, from, 2, to);
    QCOMPARE(lastError(), QString());
    QCOMPARE(d->workingSessions()[1].scheduledDate(), to);
    QCOMPARE(d->monthView()->shownMonth(), QDate(2025, 4, 1));
    shot(_f->window.get(), QStringLiteral("reschedule_next_month"));
    QVERIFY(click(d, QStringLiteral("update_protocol_button")));
    QTRY_COMPARE(_handed->size(), 1);
    QCOMPARE(dateOf(_handed->first()[1]), to.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z"));
  }

  // Neither Escape nor a press outside closes the dialog or its date dialog; both close the selection.
  void escapeAndPressesOutside() {
    RescheduleSessionsDialog* d = open();
    QTest::keyClick(d, Qt::Key_Escape);
    // A press near the corner of the parent widget, away from the dialog's card.
    QTest::mouseClick(d->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(_f->window->findChild<RescheduleSessionsDialog*>());
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 6)));
    QVERIFY(selection());
    QTest::keyClick(selection(), Qt::Key_Escape);
    QTRY_VERIFY(!selection());
    // Dismissing the selection must clear the selected date too, not just hide the card.
    QVERIFY(!d->selectedDate());
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 6)));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_2")));
    QWidget* dates = live<QWidget>(_f->window.get(), QStringLiteral("select_new_date_dialog"));
    QTest::keyClick(dates, Qt::Key_Escape);
    QTest::mouseClick(dates->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dateCalendar()->isVisible());
    QVERIFY(click(_f->window.get(), QStringLiteral("select_new_date_close")));
    QTRY_VERIFY(!dateCalendar());
    QVERIFY(click(d, QStringLiteral("reschedule_close")));
    QTRY_VERIFY(!_f->window->findChild<RescheduleSessionsDialog*>());
    // Closing by the button is a cancel: no plan may have been handed over.
    QVERIFY(_handed->isEmpty());
  }

  // Today's scheduled session: dark in the main calendar, grey where a new date is picked.
  void colourOfTodaysScheduledSession() {
    RescheduleSessionsDialog* d = open();
    auto* main = qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(QDate(2025, 3, 6)));
    QCOMPARE(main->look().markers.value(0), QColor::fromRgba(0xFF18292E));
    QCOMPARE(main->look().text, QColor(Qt::white));
    auto* past = qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(QDate(2025, 3, 5)));
    // The alpha is 30 per cent of 255: 76.5, which qRound makes 77.
    QCOMPARE(past->look().fill, QColor(0x56, 0x56, 0x56, qRound(255 * 0.3)));
    // Position 7 is moved first and then opened again from its new day. It keeps its number, since
    // positions follow the list and not the date.
    move(d, QDate(2025, 3, 11), 7, QDate(2025, 3, 12));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QVERIFY(click(_f->window.get(), QStringLiteral("reschedule_session_7")));
    auto* there = qobject_cast<ScheduleDayCell*>(dateCalendar()->cellFor(QDate(2025, 3, 6)));
    QCOMPARE(there->look().markers.value(0), QColor(0x9E, 0x9E, 0x9E, qRound(255 * 0.9)));
    auto* full = qobject_cast<ScheduleDayCell*>(dateCalendar()->cellFor(QDate(2025, 3, 8)));
    QCOMPARE(full->look().markers.value(0), QColor::fromRgba(0xFFA0A0A0));
  }

  void nothingToMove() {
    // With no sessions the calendar still shows and its days can be tapped, but nothing opens and
    // there is nothing to update.
    RescheduleSessionsDialog* d = open({});
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 6)));
    QVERIFY(!selection());
    QVERIFY(!d->updateButton()->isEnabled());
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included below; without
// it the Q_OBJECT code would not link.
QTEST_MAIN(TestRescheduleSessionsDialog)
#include "tst_reschedule_sessions_dialog.moc"

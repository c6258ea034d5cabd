// The add-several-sessions wizard: its steps, its refusals, the free-slot
// count and the sessions it hands over.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "features/patients/screens/patient_right_panel/adding_sessions/add_multi_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_day_cell.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_option_tile.h"
#include "features/patients/screens/schedule_dialog_driver.h"
#include "kit/widgets/new_app_button.h"
#include "support/clinic_zones.h"
#include "support/layout_checks.h"
#include "support/readable_text.h"
#include "support/timer_sentinel.h"

using nlohmann::json;
using namespace ScheduleDriver;

namespace {
PatientCalendarNewSession _session(const QString& at, const QString& status = QStringLiteral("SCHEDULED"),
                                   double current = 2.0, int minutes = 20, bool eeg = false) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::parse(at);
  s.scheduledAtText = at;
  s.status = status;
  s.tdcsCurrent = current;
  s.duration = minutes;
  s.preEEG = s.postEEG = eeg;
  return s;
}
}  // namespace

class TestAddMultiSessionDialog : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  std::shared_ptr<QList<QList<CreateSessionPlanDTO>>> _handed;

  AddMultiSessionDialog* open(QList<PatientCalendarNewSession> existing = {}) {
    auto handed = _handed;
    return AddMultiSessionDialog::showOver(_f->window.get(),
                                           {std::move(existing), [handed](QList<CreateSessionPlanDTO> plan) -> QCoro::Task<bool> {
                                              handed->append(plan);
                                              co_return true;
                                            }});
  }
  void typeCount(AddMultiSessionDialog* d, const QString& text) {
    auto* field = find<QLineEdit>(d, QStringLiteral("sessions_count_field"));
    field->clear();
    QTest::keyClicks(field, text);
  }
  // Count, settings as they stand, then the calendar.
  AddMultiSessionDialog* atCalendar(int count, QList<PatientCalendarNewSession> existing = {}) {
    AddMultiSessionDialog* d = open(std::move(existing));
    typeCount(d, QString::number(count));
    click(d, QStringLiteral("total_sessions_next"));
    click(d, QStringLiteral("settings_next"));
    return d;
  }
  QWidget* picker() { return live<QWidget>(_f->window.get(), QStringLiteral("session_picker")); }
  QStringList choices() {
    QStringList out;
    if (QWidget* p = picker()) {
      for (auto* b : p->findChildren<NewAppButton*>()) {
        out << b->params().label + (b->property("selectedChoice").toBool() ? QStringLiteral("*") : QString());
      }
    }
    return out;
  }
  QString lastError() const { return _f->snacks().lastText(); }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    _handed = std::make_shared<QList<QList<CreateSessionPlanDTO>>>();
  }
  void cleanup() { _f.reset(); }

  void countRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("step");
    QTest::newRow("empty") << "" << "Please enter total number of sessions." << 0;
    QTest::newRow("letters only") << "ab" << "Please enter total number of sessions." << 0;
    QTest::newRow("zero") << "0" << "Please enter a positive number of sessions." << 0;
    QTest::newRow("too long for a number") << "99999999999" << "Please enter a positive number of sessions." << 0;
    QTest::newRow("one") << "1" << "For single session, please use the \"Add Single Session\" method instead." << 0;
    QTest::newRow("above the free slots")
        << "91" << "Only 90 sessions can be scheduled in the next 45 days based on current availability." << 0;
    QTest::newRow("all the free slots") << "90" << "" << 1;
    QTest::newRow("digits among letters") << "1a2" << "" << 1;
  }
  void countRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, step);
    AddMultiSessionDialog* d = open();
    typeCount(d, typed);
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QCOMPARE(d->currentStep(), step);
    QCOMPARE(_f->snacks().shown.isEmpty() ? QString() : lastError(),
             message.isEmpty() ? QString() : QStringLiteral("Error! ") + message);
  }

  // Free slots: 2 a day for today and the next 44 calendar days, less the sessions of every status.
  void freeSlots_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("available");
    const QDateTime noon(QDate(2025, 3, 6), QTime(12, 0));
    QTest::newRow("none") << noon << QStringList() << 90;
    QTest::newRow("a completed and a missed today, one in the past")
        << noon << QStringList{"2025-03-06T08:00:00.000Z|COMPLETED", "2025-03-06T15:00:00.000Z|MISSED",
                               "2025-03-05T09:00:00.000Z|SCHEDULED"}
        << 88;
    QTest::newRow("three on one day") << noon
                                      << QStringList{"2025-03-09T08:00:00Z|SCHEDULED", "2025-03-09T10:00:00Z|SCHEDULED",
                                                     "2025-03-09T12:00:00Z|SCHEDULED"}
                                      << 87;
    QTest::newRow("day 45 is not visited") << noon << QStringList{"2025-04-20T09:00:00Z|SCHEDULED"} << 90;
    QTest::newRow("day 44 is") << noon << QStringList{"2025-04-19T09:00:00Z|SCHEDULED"} << 89;
    QTest::newRow("across summer time") << QDateTime(QDate(2025, 3, 20), QTime(12, 0)) << QStringList() << 90;
    // 23:30 on the eve of the 23-hour day (Berlin's rules): that day is in the window
    // and the day after the 45th is not.
    const QDateTime eve(QDate(2025, 3, 29), QTime(23, 30));
    QTest::newRow("eve of the clock change: the short day counts")
        << eve << QStringList{"2025-03-30T08:00:00Z|SCHEDULED", "2025-03-30T10:00:00Z|SCHEDULED"} << 88;
    QTest::newRow("eve of the clock change: day 45 does not")
        << eve << QStringList{"2025-05-13T08:00:00Z|SCHEDULED", "2025-05-13T10:00:00Z|SCHEDULED"} << 90;
  }
  void freeSlots() {
    QFETCH(QDateTime, now);
    QFETCH(QStringList, existing);
    QFETCH(int, available);
    _f->setNow(now);
    QList<PatientCalendarNewSession> sessions;
    for (const QString& s : existing) sessions << _session(s.section('|', 0, 0), s.section('|', 1, 1));
    AddMultiSessionDialog* d = open(sessions);
    QCOMPARE(d->getMaxAvailableSessions(), available);
    typeCount(d, QString::number(available + 1));
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QCOMPARE(lastError(), QStringLiteral("Error! Only ") + QString::number(available) +
                              QStringLiteral(" sessions can be scheduled in the next 45 days based on current availability."));
  }

  // The window is the doctor's own days, in a zone ahead of UTC and one behind
  // it, at an hour when the UTC day is another: today and day +44 are in it
  // (both full here, so 86 slots are free), yesterday and day +46 are not.
  // Counted from the UTC day the window slid by a day either way.
  void theWindowCountsTheLocalDay_data() {
    QTest::addColumn<QByteArray>("zone");
    for (const QByteArray& zone : ClinicZones::names()) QTest::newRow(zone.constData()) << zone;
  }
  void theWindowCountsTheLocalDay() {
    QFETCH(QByteArray, zone);
    const ClinicZones::Scope inZone(zone);
    const QDateTime now = ClinicZones::awayFromUtcDay(QDate(2025, 3, 6));
    QVERIFY(now.toUTC().date() != now.date());
    _f->setNow(now);
    const QDate today = now.date();
    QList<PatientCalendarNewSession> full;
    for (const QDate day : {today, today.addDays(44)}) {
      for (const QTime at : {QTime(10, 0), QTime(14, 0)}) {
        full << _session(QDateTime(day, at).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
      }
    }
    AddMultiSessionDialog* d = atCalendar(2, full);
    QCOMPARE(d->getMaxAvailableSessions(), 86);

    const auto offered = [d](const QDate& day) {
      QWidget* cell = d->monthView()->cellFor(day);
      return cell != nullptr && qobject_cast<ScheduleDayCell*>(cell)->look().fill != QColor::fromRgba(0xFFA0A0A0);
    };
    QTRY_VERIFY(d->monthView()->cellFor(today));
    QVERIFY(!offered(today.addDays(-1)));
    // Full, but a day of the window: not greyed as a closed one.
    QVERIFY(offered(today));
    QVERIFY(click(d, QStringLiteral("month_view_next")));
    QTRY_VERIFY(d->monthView()->cellFor(today.addDays(46)));
    QVERIFY(offered(today.addDays(45)));
    QVERIFY(!offered(today.addDays(46)));
    QVERIFY(tapDay(d->monthView(), today.addDays(46)));
    QVERIFY(!picker());
    QVERIFY(tapDay(d->monthView(), today.addDays(45)));
    QVERIFY(picker());
  }

  // Settings start from the last existing session; Back resets them and the count.
  // A refusal of the count is not left standing over the settings step.
  void aRefusalGoesWhenItsStepIsLeft() {
    AddMultiSessionDialog* d = open();
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QCOMPARE(lastError(), QStringLiteral("Error! Please enter total number of sessions."));
    const int hides = _f->snacks().hides;
    typeCount(d, QStringLiteral("2"));
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QCOMPARE(d->currentStep(), 1);
    QCOMPARE(_f->snacks().hides, hides + 1);
  }

  void stepsAndTheirReset() {
    AddMultiSessionDialog* d = open({_session(QStringLiteral("2025-03-01T09:00:00Z")),
                                     _session(QStringLiteral("2025-03-02T09:00:00Z"), QStringLiteral("SCHEDULED"), 1.5, 25, true)});
    QVERIFY(!click(d, QStringLiteral("step_indicator_1")) || d->currentStep() == 0);
    QCOMPARE(d->currentStep(), 0);
    typeCount(d, QStringLiteral("2"));
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QVERIFY(find<ScheduleOptionTile>(d, QStringLiteral("current_1.5"))->isSelected());
    QVERIFY(find<ScheduleOptionTile>(d, QStringLiteral("time_25"))->isSelected());
    QVERIFY(find<ScheduleOptionTile>(d, QStringLiteral("pre_post_eeg"))->isSelected());
    // Step 3 is not reachable by its indicator before "Next".
    QVERIFY(click(d, QStringLiteral("step_indicator_2")));
    QCOMPARE(d->currentStep(), 1);
    QVERIFY(click(d, QStringLiteral("settings_back")));
    QCOMPARE(d->currentStep(), 0);
    QCOMPARE(d->countText(), QString());
    QCOMPARE(d->current(), 2.0);
    QCOMPARE(d->tdcsDuration(), 20);
    QCOMPARE(d->prePostEeg(), false);

    typeCount(d, QStringLiteral("2"));
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QVERIFY(click(d, QStringLiteral("settings_next")));
    QCOMPARE(d->currentStep(), 2);
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    // Back to the settings keeps what was placed; a change there applies only afterwards.
    QVERIFY(click(d, QStringLiteral("select_dates_back")));
    QCOMPARE(d->currentStep(), 1);
    QVERIFY(click(d, QStringLiteral("current_0.5")));
    QVERIFY(click(d, QStringLiteral("step_indicator_2")));
    QCOMPARE(d->currentStep(), 2);
    QCOMPARE(d->scheduledSessionsCount(), 1);
    QCOMPARE(find<QLabel>(d, QStringLiteral("sessions_added_counter"))->text(), QStringLiteral("Sessions Added: 1 / 2"));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 13)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    QCOMPARE(d->newSessions()[0].tdcsCurrent, 2.0);
    QCOMPARE(d->newSessions()[1].tdcsCurrent, 0.5);
    // Indicator 1 from the calendar, then indicator 0: a full reset.
    QVERIFY(click(d, QStringLiteral("step_indicator_0")));
    QCOMPARE(d->currentStep(), 0);
    QCOMPARE(d->getNewSessionsCount(), 0);
  }

  // The settings step at both window sizes: every word of its tiles, the
  // recommended marks included, lies whole inside the tile that draws it and
  // is drawn at a readable size.
  void theSettingsStepIsWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void theSettingsStepIsWhole() {
    QFETCH(QSize, size);
    _f->resize(size);
    AddMultiSessionDialog* d = open();
    typeCount(d, QStringLiteral("3"));
    QVERIFY(click(d, QStringLiteral("total_sessions_next")));
    QCOMPARE(d->currentStep(), 1);
    LayoutChecks::settle();
    shot(_f->window.get(), QStringLiteral("multi_session_settings"));
    int recommended = 0;
    for (auto* tile : d->findChildren<ScheduleOptionTile*>()) {
      if (!tile->isVisible()) continue;
      recommended += tile->isRecommended() ? 1 : 0;
      const QList<ReadableText::Finding> cut = ReadableText::cutOff(*tile);
      QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + ReadableText::describe(cut)));
      const QList<ReadableText::Finding> small = ReadableText::smallerThan(*tile);
      QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("\n") + ReadableText::describe(small)));
    }
    QCOMPARE(recommended, 2);
  }

  // Calendar taps: past days, full days and the choices a day offers.
  void calendarTaps_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("yesterday") << QDate(2025, 3, 5) << "Cannot schedule sessions for past dates." << QStringList();
    QTest::newRow("today") << QDate(2025, 3, 6) << "" << QStringList{"Schedule One Session", "Schedule Two Sessions"};
    QTest::newRow("two existing") << QDate(2025, 3, 8) << "Cannot add more sessions on this date." << QStringList();
    QTest::newRow("one existing") << QDate(2025, 3, 9) << "" << QStringList{"Schedule One Session"};
  }
  void calendarTaps() {
    QFETCH(QDate, day);
    QFETCH(QString, refusal);
    QFETCH(QStringList, offered);
    AddMultiSessionDialog* d = atCalendar(3, {_session(QStringLiteral("2025-03-08T09:00:00Z"), QStringLiteral("COMPLETED")),
                                              _session(QStringLiteral("2025-03-08T15:00:00Z")),
                                              _session(QStringLiteral("2025-03-09T09:00:00Z"))});
    QCOMPARE(d->currentStep(), 2);
    QVERIFY(tapDay(d->monthView(), day));
    QCOMPARE(_f->snacks().shown.isEmpty() ? QString() : lastError(),
             refusal.isEmpty() ? QString() : QStringLiteral("Error! ") + refusal);
    QCOMPARE(choices(), offered);
  }

  // Re-choosing replaces; "No Sessions" removes; with all placed, only placed days are open.
  void placingOnADay() {
    AddMultiSessionDialog* d = atCalendar(2);
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_2")));
    QCOMPARE(d->getNewSessionsCount(), 2);
    auto* cell = qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(QDate(2025, 3, 12)));
    QCOMPARE(cell->look().markers.size(), 2);
    QCOMPARE(cell->look().text, QColor(Qt::white));
    QVERIFY(!cell->look().outline);
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 14)));
    QCOMPARE(lastError(), QStringLiteral("Error! Cannot add more sessions on this date."));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QCOMPARE(choices(), (QStringList{"No Sessions", "Schedule One Session", "Schedule Two Sessions*"}));
    QVERIFY(live<QLabel>(_f->window.get(), QStringLiteral("session_picker_current")));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    QCOMPARE(d->getNewSessionsCount(), 1);
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_0")));
    QCOMPARE(d->getNewSessionsCount(), 0);
    // A press outside the picker closes it and changes nothing.
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 12)));
    QVERIFY(picker());
    QTest::mouseClick(picker()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!picker());
    QCOMPARE(d->getNewSessionsCount(), 0);
  }

  void addRefusalsAndHandOver() {
    AddMultiSessionDialog* d = atCalendar(3, {_session(QStringLiteral("2025-03-07T09:00:00.000Z"))});
    QVERIFY(click(d, QStringLiteral("select_dates_add")));
    QCOMPARE(lastError(), QStringLiteral("Error! Please select at least one session date."));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 14)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_2")));
    QVERIFY(click(d, QStringLiteral("select_dates_add")));
    QCOMPARE(lastError(), QStringLiteral("Error! Please schedule all the remaining sessions"));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 3, 7)));
    QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    QVERIFY(click(d, QStringLiteral("select_dates_add")));
    QTRY_COMPARE(_handed->size(), 1);
    const QList<CreateSessionPlanDTO> plan = _handed->first();
    QCOMPARE(plan.size(), 3);
    // Earliest first; after the 09:00 UTC session of its day, the bare date on a free day.
    QCOMPARE(QString::fromStdString(plan[0].toJson()["date"].get<std::string>()), QStringLiteral("2025-03-07T09:00:01.000Z"));
    QCOMPARE(QString::fromStdString(plan[1].toJson()["date"].get<std::string>()), QStringLiteral("2025-03-14"));
    QCOMPARE(QString::fromStdString(plan[2].toJson()["date"].get<std::string>()), QStringLiteral("2025-03-14"));
    for (const auto& entry : plan) {
      QCOMPARE(entry.toJson()["id"], ordered_json(nullptr));
      QCOMPARE(entry.toJson()["status"], ordered_json("SCHEDULED"));
    }
    QTRY_VERIFY(!_f->window->findChild<AddMultiSessionDialog*>());
  }

  // From the 28th the first grid ends on 5 April: a plan of twenty, one a day, goes on
  // in April by the arrow, and the grid stays there while sessions are placed.
  void twentySessionsFromThe28thReachTheNextMonth() {
    _f->setNow(QDateTime(QDate(2025, 3, 28), QTime(12, 0)));
    AddMultiSessionDialog* d = atCalendar(20);
    QCOMPARE(d->monthView()->shownMonth(), QDate(2025, 3, 1));
    QVERIFY(!click(d, QStringLiteral("month_view_previous")));
    for (int k = 0; k < 20; ++k) {
      const QDate day = QDate(2025, 3, 28).addDays(k);
      if (d->monthView()->cellFor(day) == nullptr) QVERIFY(click(d, QStringLiteral("month_view_next")));
      QVERIFY2(tapDay(d->monthView(), day), qPrintable(day.toString(Qt::ISODate)));
      QVERIFY(click(_f->window.get(), QStringLiteral("session_choice_1")));
    }
    QCOMPARE(d->monthView()->shownMonth(), QDate(2025, 4, 1));
    QCOMPARE(find<QLabel>(d, QStringLiteral("sessions_added_counter"))->text(), QStringLiteral("Sessions Added: 20 / 20"));
    shot(_f->window.get(), QStringLiteral("add_many_next_month"));
    QVERIFY(click(d, QStringLiteral("select_dates_add")));
    QTRY_COMPARE(_handed->size(), 1);
    const QList<CreateSessionPlanDTO> plan = _handed->first();
    QCOMPARE(plan.size(), 20);
    QCOMPARE(QString::fromStdString(plan.first().toJson()["date"].get<std::string>()), QStringLiteral("2025-03-28"));
    QCOMPARE(QString::fromStdString(plan.last().toJson()["date"].get<std::string>()), QStringLiteral("2025-04-16"));
  }

  // The arrows stop at the window's months; days past its last date take no tap.
  void theGridStopsAtTheWindow() {
    AddMultiSessionDialog* d = atCalendar(2);
    QVERIFY(click(d, QStringLiteral("month_view_next")));
    QCOMPARE(d->monthView()->shownMonth(), QDate(2025, 4, 1));
    QVERIFY(!click(d, QStringLiteral("month_view_next")));
    QVERIFY(tapDay(d->monthView(), QDate(2025, 4, 21)));
    QVERIFY(!picker());
    QVERIFY(tapDay(d->monthView(), QDate(2025, 4, 20)));
    QVERIFY(picker());
  }

  // Escape closes a day's picker, pressed at once after the tap or once the
  // picker has settled, with the keys and taps going where a display sends
  // them: the next tap on the calendar then opens the day tapped, and the
  // cross closes the dialog. Escape went elsewhere, and the next tap only
  // closed the picker.
  void escapeClosesTheDaysPicker_data() {
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("pressed at once") << true;
    QTest::newRow("pressed once the picker has settled") << false;
  }
  void escapeClosesTheDaysPicker() {
    QFETCH(bool, atOnce);
    AddMultiSessionDialog* d = atCalendar(4);
    _f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
    QWindow* display = _f->window->windowHandle();
    const auto tapOnDisplay = [&](QWidget* target) {
      QTest::mouseClick(display, Qt::LeftButton, {}, target->mapTo(_f->window.get(), target->rect().center()));
    };
    tapOnDisplay(d->monthView()->cellFor(QDate(2025, 3, 12)));
    QVERIFY(picker());
    if (!atOnce) QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTest::keyClick(display, Qt::Key_Escape);
    QVERIFY(!picker());
    QCOMPARE(d->getNewSessionsCount(), 0);
    tapOnDisplay(d->monthView()->cellFor(QDate(2025, 3, 14)));
    QVERIFY(picker());
    QCOMPARE(live<QLabel>(_f->window.get(), QStringLiteral("session_picker_date"))->text(),
             QStringLiteral("March 14, 2025"));
    QTest::keyClick(display, Qt::Key_Escape);
    QVERIFY(!picker());
    tapOnDisplay(find<QWidget>(d, QStringLiteral("add_multi_session_close")));
    QTRY_VERIFY(!_f->window->findChild<AddMultiSessionDialog*>());
    QVERIFY(_handed->isEmpty());
  }

  // A day the calendar takes no tap on looks like a past day, not like an offered one.
  void daysPastTheWindowLookClosed_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("offered");
    QTest::newRow("last day of the window") << QDate(2025, 4, 20) << true;
    QTest::newRow("the day after") << QDate(2025, 4, 21) << false;
    QTest::newRow("next month's day on the page") << QDate(2025, 5, 3) << false;
  }
  void daysPastTheWindowLookClosed() {
    QFETCH(QDate, day);
    QFETCH(bool, offered);
    AddMultiSessionDialog* d = atCalendar(2);
    QVERIFY(click(d, QStringLiteral("month_view_next")));
    QTRY_VERIFY(d->monthView()->cellFor(day));
    const ScheduleDayLook look = qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(day))->look();
    QCOMPARE(look.fill == QColor::fromRgba(0xFFA0A0A0), !offered);
    QCOMPARE(look.text, QColor::fromRgba(offered ? 0xFF18292E : 0xFF565656));
    QCOMPARE(look.outline.has_value(), offered);
  }

  // A session already stored at local midnight is drawn as placed on its day.
  // The day's picker opens at the window's right edge, level with the day
  // tapped, in any row of the month, at both window sizes.
  void thePickerOpensLevelWithTheDay_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QDate>("day");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      for (const QDate day : {QDate(2025, 3, 6), QDate(2025, 3, 20), QDate(2025, 3, 31)}) {
        QTest::addRow("%dx%d, %s", size.width(), size.height(), qPrintable(day.toString(Qt::ISODate))) << size << day;
      }
    }
  }
  void thePickerOpensLevelWithTheDay() {
    QFETCH(QSize, size);
    QFETCH(QDate, day);
    _f->resize(size);
    AddMultiSessionDialog* d = atCalendar(4);
    QVERIFY(tapDay(d->monthView(), day));
    QWidget* card = picker();
    QVERIFY(card);
    QWidget* cell = d->monthView()->cellFor(day);
    const QRect tapped(cell->mapTo(_f->window.get(), QPoint(0, 0)), cell->size());
    const QRect placed(card->mapTo(_f->window.get(), QPoint(0, 0)), card->size());
    QVERIFY2(placed.top() <= tapped.center().y() && tapped.center().y() <= placed.bottom(),
             qPrintable(QStringLiteral("picker from %1 to %2, day at %3").arg(placed.top()).arg(placed.bottom()).arg(tapped.center().y())));
    QVERIFY(_f->window->rect().contains(placed));
    QVERIFY(placed.right() > _f->window->width() * 9 / 10);
  }

  void cellsOfTheCalendar() {
    AddMultiSessionDialog* d = atCalendar(2, {_session(QStringLiteral("2025-03-10")), _session(QStringLiteral("2025-03-11T09:00:00Z"))});
    auto cell = [&](int day) { return qobject_cast<ScheduleDayCell*>(d->monthView()->cellFor(QDate(2025, 3, day)))->look(); };
    QCOMPARE(cell(5).fill, QColor::fromRgba(0xFFA0A0A0));
    QCOMPARE(cell(5).text, QColor::fromRgba(0xFF565656));
    QCOMPARE(cell(10).markers.size(), 1);
    QCOMPARE(cell(10).fill.alpha(), qRound(255 * 0.7));
    QCOMPARE(cell(11).markers.size(), 0);
    QCOMPARE(cell(11).outline->alpha(), qRound(255 * 0.7));
    QCOMPARE(*cell(12).outline, QColor::fromRgba(0xFF18292E));
  }
};

QTEST_MAIN(TestAddMultiSessionDialog)
#include "tst_add_multi_session_dialog.moc"

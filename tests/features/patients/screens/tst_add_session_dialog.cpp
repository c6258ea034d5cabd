// The add-one-session dialog: its day rules at their boundaries (in a zone
// with summer time), the texts under the date and what it hands over.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "features/patients/screens/patient_right_panel/add_session_dialog.h"
#include "features/patients/screens/schedule_dialog_driver.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_option_tile.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "kit/widgets/app_button.h"
#include "support/clinic_zones.h"
#include "support/layout_checks.h"

using namespace ScheduleDriver;

namespace {
PatientCalendarNewSession _session(const QString& at, const QString& status = QStringLiteral("SCHEDULED")) {
  PatientCalendarNewSession s;
  s.scheduledAt = WireTime::parse(at);
  s.scheduledAtText = at;
  s.status = status;
  return s;
}
struct Handed {
  int calls = 0;
  double current = 0;
  int minutes = 0;
  bool eeg = false;
  QDateTime day;
};
}  // namespace

class TestAddSessionDialog : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  std::shared_ptr<Handed> _handed;

  AddSessionDialog* open(QList<PatientCalendarNewSession> existing) {
    auto handed = _handed;
    return AddSessionDialog::showOver(
        _f->window.get(), {std::move(existing), [handed](double c, int m, bool e, QDateTime d) -> QCoro::Task<bool> {
                             ++handed->calls;
                             handed->current = c;
                             handed->minutes = m;
                             handed->eeg = e;
                             handed->day = d;
                             co_return true;
                           }});
  }
  QString lastError() const { return _f->snacks().lastText(); }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() {
    _f = std::make_unique<ScheduleFixture>();
    _handed = std::make_shared<Handed>();
  }
  void cleanup() { _f.reset(); }

  // Calendar days in local time: yesterday is past at any hour, day +45 is
  // the last open one, also across the change to summer time.
  void dayRuleAtItsBoundaries_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("pickRefusal");
    const QDateTime noon(QDate(2025, 3, 6), QTime(12, 0));
    const QDateTime lateBeforeSummer(QDate(2025, 3, 28), QTime(23, 30));
    const QDateTime earlyAfterSummer(QDate(2025, 3, 31), QTime(0, 30));
    QTest::newRow("yesterday") << noon << QDate(2025, 3, 5) << "Past date" << "Cannot schedule sessions for past dates";
    QTest::newRow("today") << noon << QDate(2025, 3, 6) << "" << "";
    QTest::newRow("day +45") << noon << QDate(2025, 4, 20) << "" << "";
    QTest::newRow("day +46") << noon << QDate(2025, 4, 21) << "Too far in future"
                             << "Cannot schedule sessions more than 45 days in advance";
    QTest::newRow("a third session") << noon << QDate(2025, 3, 8) << "Maximum sessions reached"
                                     << "Cannot schedule more than 2 sessions per day";
    // Sessions late in the UTC day belong to the next local day, in CET.
    QTest::newRow("a third session, the two after midnight locally")
        << noon << QDate(2025, 3, 10) << "Maximum sessions reached" << "Cannot schedule more than 2 sessions per day";
    QTest::newRow("the UTC day of those two") << noon << QDate(2025, 3, 9) << "" << "";
    QTest::newRow("day +45 across summer time") << lateBeforeSummer << QDate(2025, 5, 12) << "" << "";
    QTest::newRow("day +46 across summer time") << lateBeforeSummer << QDate(2025, 5, 13) << "Too far in future"
                                                << "Cannot schedule sessions more than 45 days in advance";
    QTest::newRow("the short day, the day after") << earlyAfterSummer << QDate(2025, 3, 30) << "Past date"
                                                  << "Cannot schedule sessions for past dates";
    QTest::newRow("today, just after midnight") << earlyAfterSummer << QDate(2025, 3, 31) << "" << "";
  }
  void dayRuleAtItsBoundaries() {
    QFETCH(QDateTime, now);
    QFETCH(QDate, day);
    QFETCH(QString, status);
    QFETCH(QString, pickRefusal);
    _f->setNow(now);
    // 8 March is full with one missed and one scheduled session; 9 March holds one, and
    // 10 March the two whose UTC day is still the 9th.
    AddSessionDialog* dialog = open({_session(QStringLiteral("2025-03-08T09:00:00.000Z"), QStringLiteral("MISSED")),
                                     _session(QStringLiteral("2025-03-08T15:00:00.000Z")),
                                     _session(QStringLiteral("2025-03-09T09:00:00.000Z")),
                                     _session(QStringLiteral("2025-03-09T23:30:00.000Z")),
                                     _session(QStringLiteral("2025-03-09T23:45:00.000Z"))});
    const QDateTime midnight(day, QTime(0, 0));
    QCOMPARE(dialog->_getDateStatusText(midnight), status);
    QCOMPARE(dialog->isDateValidForNewSessions(midnight), status.isEmpty());
    dialog->_applyPickedDate(midnight);
    if (pickRefusal.isEmpty()) {
      QCOMPARE(dialog->selectedDate(), midnight);
      QCOMPARE(_f->snacks().shown.size(), 0);
    } else {
      QCOMPARE(dialog->selectedDate(), now);
      QCOMPARE(lastError(), QStringLiteral("Error! ") + pickRefusal);
    }
  }

  // The days are the doctor's own, in a zone ahead of UTC and one behind it,
  // at an hour when the UTC day is another: counted from the UTC day, day +45
  // was refused in the morning ahead of UTC and day +46 offered in the
  // evening behind it.
  void theDayRuleCountsTheLocalDay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("pickRefusal");
    for (const QByteArray& zone : ClinicZones::names()) {
      const char* name = zone.constData();
      QTest::addRow("%s, yesterday", name) << zone << -1 << true << "Past date"
                                           << "Cannot schedule sessions for past dates";
      QTest::addRow("%s, today", name) << zone << 0 << true << "" << "";
      QTest::addRow("%s, day +45", name) << zone << 45 << true << "" << "";
      QTest::addRow("%s, day +46", name) << zone << 46 << false << "Too far in future"
                                         << "Cannot schedule sessions more than 45 days in advance";
    }
  }
  void theDayRuleCountsTheLocalDay() {
    QFETCH(QByteArray, zone);
    QFETCH(int, daysAhead);
    QFETCH(bool, offered);
    QFETCH(QString, status);
    QFETCH(QString, pickRefusal);
    const ClinicZones::Scope inZone(zone);
    const QDateTime now = ClinicZones::awayFromUtcDay(QDate(2025, 3, 6));
    QVERIFY(now.toUTC().date() != now.date());
    _f->setNow(now);
    AddSessionDialog* dialog = open({});
    const QDateTime midnight(now.date().addDays(daysAhead), QTime(0, 0));
    QCOMPARE(dialog->_getDateStatusText(midnight), status);

    QVERIFY(click(dialog, QStringLiteral("add_session_date_field")));
    QCOMPARE(pickDate(_f->window.get(), midnight.date()), offered);
    // Past the picker's last day, the dialog's own rule refuses the day as well.
    if (!offered) dialog->_applyPickedDate(midnight);
    if (pickRefusal.isEmpty()) {
      QCOMPARE(dialog->selectedDate(), midnight);
      QCOMPARE(_f->snacks().shown.size(), 0);
    } else {
      QCOMPARE(dialog->selectedDate(), now);
      QCOMPARE(lastError(), QStringLiteral("Error! ") + pickRefusal);
    }
  }

  // The picker offers yesterday to the last open day; yesterday is refused. Its
  // hint and its typed day read day first, as the field does.
  void pickerOffersYesterdayToDayFortyFive() {
    AddSessionDialog* dialog = open({});
    QVERIFY(click(dialog, QStringLiteral("add_session_date_field")));
    DatePickerDialog* picker = nullptr;
    QTRY_VERIFY((picker = _f->window->findChild<DatePickerDialog*>()) != nullptr);
    QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("datePickerHelp"))->text(), QStringLiteral("DD/MM/YYYY"));
    QCOMPARE(picker->field()->text(), QStringLiteral("06/03/2025"));
    QVERIFY(!pickDate(_f->window.get(), QDate(2025, 4, 21)));
    QVERIFY(pickDate(_f->window.get(), QDate(2025, 3, 5)));
    QCOMPARE(lastError(), QStringLiteral("Error! Cannot schedule sessions for past dates"));
    QCOMPARE(dialog->selectedDate(), _f->now);
  }

  // Digits typed at once after the click on the date field, before the picker
  // is drawn, go to its DD/MM/YYYY field, and Enter picks that day. With the
  // picker a window of its own they were lost until the window system had
  // shown it, and Enter then took the day shown: here today, which is full.
  void aDayTypedAtOnceAfterTheClick_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void aDayTypedAtOnceAfterTheClick() {
    QFETCH(QSize, size);
    _f->resize(size);
    AddSessionDialog* dialog =
        open({_session(QStringLiteral("2025-03-06T08:00:00.000Z")), _session(QStringLiteral("2025-03-06T10:00:00.000Z"))});
    _f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_f->window.get()));
    QWidget* field = find<QWidget>(dialog, QStringLiteral("add_session_date_field"));
    QTRY_VERIFY(field->isVisible() && field->width() > 0);
    QWindow* display = _f->window->windowHandle();
    QTest::mouseClick(display, Qt::LeftButton, {}, field->mapTo(_f->window.get(), field->rect().center()));
    for (const char key : QByteArrayLiteral("12032025")) QTest::keyClick(display, key);
    QTest::keyClick(display, Qt::Key_Return);
    QCOMPARE(dialog->selectedDate(), QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
    QCOMPARE(_f->snacks().shown.size(), 0);
    QTRY_VERIFY(!_f->window->findChild<DatePickerDialog*>());
  }

  // The date day first, as the picker's hint and every table order it, the count under it, the
  // reason in red and the state of "Add Session".
  void openingDayTexts_data() {
    QTest::addColumn<int>("sessionsToday");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("free") << 0 << "06/03/2025" << "";
    QTest::newRow("one") << 1 << "06/03/2025\n(1 session)" << "";
    QTest::newRow("two of any status") << 2 << "06/03/2025\n(2 sessions)" << "Maximum sessions reached";
  }
  void openingDayTexts() {
    QFETCH(int, sessionsToday);
    QFETCH(QString, field);
    QFETCH(QString, refusal);
    QList<PatientCalendarNewSession> existing;
    if (sessionsToday >= 1) existing << _session(QStringLiteral("2025-03-06T08:00:00.000Z"), QStringLiteral("COMPLETED"));
    if (sessionsToday >= 2) existing << _session(QStringLiteral("2025-03-06T15:00:00.000Z"));
    AddSessionDialog* dialog = open(existing);
    QCOMPARE(find<AppButton>(dialog, QStringLiteral("add_session_date_field"))->params().text, field);
    auto* red = live<QLabel>(dialog, QStringLiteral("add_session_date_refusal"));
    QCOMPARE(red ? red->text() : QString(), refusal);
    auto* submit = find<AppButton>(dialog, QStringLiteral("add_session_submit"));
    QCOMPARE(submit->isEnabled(), refusal.isEmpty());
    QCOMPARE(submit->params().color, refusal.isEmpty() ? QColor(Qt::transparent) : QColor::fromRgba(0xFF9E9E9E));
  }

  // Without a pick the opening moment goes, time of day included; after one, the day's midnight.
  void handsOverTheChosenValues() {
    AddSessionDialog* dialog = open({});
    QVERIFY(live<ScheduleOptionTile>(dialog, QStringLiteral("current_2.0"))->isSelected());
    QVERIFY(live<ScheduleOptionTile>(dialog, QStringLiteral("duration_20"))->isSelected());
    QVERIFY(click(dialog, QStringLiteral("add_session_submit")));
    QTRY_COMPARE(_handed->calls, 1);
    QCOMPARE(_handed->day, _f->now);
    QCOMPARE(_handed->current, 2.0);
    QCOMPARE(_handed->minutes, 20);
    QCOMPARE(_handed->eeg, false);
    QTRY_VERIFY(!_f->window->findChild<AddSessionDialog*>());

    dialog = open({});
    QVERIFY(click(dialog, QStringLiteral("duration_10")));
    QVERIFY(click(dialog, QStringLiteral("current_0.5")));
    QVERIFY(click(dialog, QStringLiteral("add_session_date_field")));
    QVERIFY(pickDate(_f->window.get(), QDate(2025, 3, 20)));
    QVERIFY(click(dialog, QStringLiteral("add_session_submit")));
    QTRY_COMPARE(_handed->calls, 2);
    QCOMPARE(_handed->day, QDateTime(QDate(2025, 3, 20), QTime(0, 0)));
    QCOMPARE(_handed->current, 0.5);
    QCOMPARE(_handed->minutes, 10);
  }

  // A day left open past midnight turns past: the button stops and says why.
  void aDialogLeftOpenPastMidnight() {
    AddSessionDialog* dialog = open({});
    _f->setNow(QDateTime(QDate(2025, 3, 7), QTime(0, 5)));
    QVERIFY(click(dialog, QStringLiteral("pre_post_eeg")));
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("add_session_date_refusal"))->text(), QStringLiteral("Past date"));
    QVERIFY(!click(dialog, QStringLiteral("add_session_submit")));
    QCOMPARE(_handed->calls, 0);
  }

  // Opening on a full day, then picking a free one: the red reason and the
  // count under the date go, and every control stays where it was, so a
  // click aimed before lands on what it was aimed at.
  void nothingMovesWhenTheReasonGoes_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void nothingMovesWhenTheReasonGoes() {
    QFETCH(QSize, size);
    _f->resize(size);
    AddSessionDialog* dialog = open({_session(QStringLiteral("2025-03-06T08:00:00.000Z"), QStringLiteral("COMPLETED")),
                                     _session(QStringLiteral("2025-03-06T15:00:00.000Z"))});
    const QStringList controls{"current_0.5",  "current_1.0",  "current_1.5", "current_2.0",
                               "duration_10",  "duration_15",  "duration_20", "duration_25",
                               "duration_30",  "pre_post_eeg", "add_session_date_field", "add_session_submit"};
    const auto places = [&] {
      LayoutChecks::settle();
      QStringList out;
      for (const QString& name : controls) {
        QWidget* control = live(dialog, name);
        if (control == nullptr) return QStringList{QStringLiteral("no ") + name};
        const QRect at = LayoutChecks::rectIn(control, _f->window.get());
        out << QStringLiteral("%1 %2,%3 %4x%5").arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
      }
      return out;
    };
    const QStringList before = places();
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("add_session_date_refusal"))->text(),
             QStringLiteral("Maximum sessions reached"));
    LayoutChecks::grab(*_f->window, QStringLiteral("add_session_refused"));
    QVERIFY(click(dialog, QStringLiteral("add_session_date_field")));
    QVERIFY(pickDate(_f->window.get(), QDate(2025, 3, 7)));
    QCOMPARE(dialog->selectedDate().date(), QDate(2025, 3, 7));
    auto* red = live<QLabel>(dialog, QStringLiteral("add_session_date_refusal"));
    QVERIFY(red == nullptr || red->text().isEmpty());
    QCOMPARE(places(), before);
    LayoutChecks::grab(*_f->window, QStringLiteral("add_session_accepted"));
  }

  void pressOutsideClosesWithoutHandingOver() {
    AddSessionDialog* dialog = open({});
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!_f->window->findChild<AddSessionDialog*>());
    QCOMPARE(_handed->calls, 0);
  }
};

QTEST_MAIN(TestAddSessionDialog)
#include "tst_add_session_dialog.moc"

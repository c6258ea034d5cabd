// The console on a machine whose own locale is German: every date it shows
// stays in the console's one English locale.
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QLabel>
#include <QTest>

#include "app/startup.h"
#include "core/utils/formatters.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "state/home/patient_schedule_controller.h"
#include "state/patients/schedule_clock.h"

class TestConsoleLocale : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The premise: the machine's locale is German and would show "März".
    QCOMPARE(QLocale::system().language(), QLocale::German);
    Startup::useConsoleLocale();
    ScheduleClock::setSource([] { return QDateTime(QDate(2025, 3, 6), QTime(12, 0)); });
  }
  void cleanupTestCase() { ScheduleClock::setSource(nullptr); }

  void thePickerShowsEnglishMonthsAndDays() {
    DatePickerDialog picker(QStringLiteral("DD/MM/YYYY"), QDate(2025, 1, 1), QDate(2025, 12, 31), QDate(2025, 3, 12),
                            {}, nullptr);
    picker.show();
    QCOMPARE(picker.monthTitle()->text(), QStringLiteral("March 2025"));
    QCOMPARE(picker.calendar()->locale().dayName(3, QLocale::ShortFormat), QStringLiteral("Wed"));
    QCOMPARE(picker.field()->text(), QStringLiteral("12/03/2025"));
  }

  void theHomeScheduleNamesTheDayInEnglish() {
    PatientScheduleController schedule;
    // With no doctor signed in nothing is asked; the day shown still changes.
    [[maybe_unused]] auto asked = schedule.fetchScheduleForDate(QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
    QCOMPARE(schedule.dayLabel(), QStringLiteral("Wed, Mar 12"));
  }

  void theSchedulingFormatsStayEnglish() {
    const QDateTime day(QDate(2025, 3, 12), QTime(0, 0));
    QCOMPARE(formatDateTimeToMMDDYYYY(day), QStringLiteral("March 12, 2025"));
    QCOMPARE(formatDateTimeToEEE(day), QStringLiteral("Wednesday"));
  }
};

int main(int argc, char** argv) {
  // Set before Qt first reads the machine's locale.
  qputenv("LC_ALL", "de_DE.UTF-8");
  qputenv("LANG", "de_DE.UTF-8");
  QApplication app(argc, argv);
  TestConsoleLocale test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_locale.moc"

// The date picker: a day typed as dd/MM/yyyy is the day picked, and only a
// whole day within the offered range can be picked.
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

#include "support/layout_checks.h"
#include <optional>

#include "core/constants/theme.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "kit/widgets/chevron_button.h"

namespace {
using LayoutChecks::inkHeight;

QTableView* daysOf(const DatePickerDialog& picker) {
  return picker.calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}
}  // namespace

class TestDatePickerDialog : public QObject {
  Q_OBJECT
 private slots:
  void aTypedDay_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("picked");  // invalid: nothing can be picked
    QTest::addColumn<QString>("why");   // under the field while Select is greyed
    const QString range = QStringLiteral("Pick a day from 05/03/2025 to 20/04/2025.");
    QTest::newRow("with separators") << "02/04/2025" << QDate(2025, 4, 2) << "";
    QTest::newRow("digits only") << "02042025" << QDate(2025, 4, 2) << "";
    QTest::newRow("day first, not month first") << "12/03/2025" << QDate(2025, 3, 12) << "";
    QTest::newRow("after the last day") << "02/05/2025" << QDate() << range;
    QTest::newRow("before the first day") << "04/03/2025" << QDate() << range;
    QTest::newRow("no such day") << "30/02/2025" << QDate() << "There is no such day.";
    QTest::newRow("no 31st in February") << "31/02/2027" << QDate() << "There is no such day.";
    QTest::newRow("half typed") << "0204" << QDate() << "";
  }
  void aTypedDay() {
    QFETCH(QString, typed);
    QFETCH(QDate, picked);
    QFETCH(QString, why);
    std::optional<QDate> got;
    auto* picker = new DatePickerDialog(QStringLiteral("DD/MM/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20),
                                        QDate(2025, 3, 12), [&got](QDate day) { got = day; }, nullptr);
    picker->show();
    QLineEdit* field = picker->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    auto* select = picker->findChild<QPushButton*>(QStringLiteral("datePickerSelect"));
    QCOMPARE(select->isEnabled(), picked.isValid());
    QCOMPARE(picker->refusal()->isVisible() ? picker->refusal()->text() : QString(), why);
    if (!picked.isValid()) {
      // Enter on the field answers as "Select" would: nothing.
      QTest::keyClick(field, Qt::Key_Return);
      QVERIFY(!got);
      QCOMPARE(picker->calendar()->selectedDate(), QDate(2025, 3, 12));
      delete picker;
      return;
    }
    QCOMPARE(picker->calendar()->selectedDate(), picked);
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(got, std::optional<QDate>(picked));
  }

  // The doctor types the day as soon as the picker opens, or after clicking a
  // day: the digits go to the DD/MM/YYYY field (the calendar has no editor of
  // its own) in place of the day shown there, wherever its cursor stands and
  // even where a day is whole before the last digit ("2" over "17/12/2026"
  // reads 27 December), and Enter picks that day.
  void typedAsItOpens_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("as it opens") << "nothing";
    QTest::newRow("after clicking a day") << "a click on a day";
    QTest::newRow("the field's cursor at its start") << "the cursor at the start";
    QTest::newRow("the field's cursor at its end") << "the cursor at the end";
  }
  void typedAsItOpens() {
    QFETCH(QString, before);
    QWidget owner;
    owner.resize(1366, 768);
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    std::optional<QDate> got;
    auto* picker = new DatePickerDialog(QStringLiteral("DD/MM/YYYY"), QDate(2026, 12, 16), QDate(2027, 1, 31),
                                        QDate(2026, 12, 17), [&got](QDate day) { got = day; }, &owner);
    picker->open();
    if (before == QLatin1String("a click on a day")) {
      QTableView* days = daysOf(*picker);
      const QModelIndex cell = days->model()->index(4, 3);
      QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(cell).center());
      QVERIFY(picker->field()->text() != QStringLiteral("17/12/2026"));
    } else if (before != QLatin1String("nothing")) {
      picker->field()->deselect();
      picker->field()->setCursorPosition(before.endsWith(QLatin1String("start")) ? 0 : 10);
    }
    // Each key to whatever has the keyboard, as a display sends it.
    for (const char key : QByteArrayLiteral("24122026")) QTest::keyClick(owner.windowHandle(), key);
    QCOMPARE(picker->field()->text(), QStringLiteral("24/12/2026"));
    QCOMPARE(picker->calendar()->selectedDate(), QDate(2026, 12, 24));
    QTest::keyClick(owner.windowHandle(), Qt::Key_Return);
    QCOMPARE(got, std::optional<QDate>(QDate(2026, 12, 24)));
  }

  // The doctor mends the day shown rather than typing a new one: a digit
  // typed after Backspace, or after a click in the field, goes where the
  // cursor is and leaves the rest of the day as it was.
  void aShownDayMendedInPlace_data() {
    QTest::addColumn<bool>("byClick");
    QTest::newRow("Backspace") << false;
    QTest::newRow("a click in the field") << true;
  }
  void aShownDayMendedInPlace() {
    QFETCH(bool, byClick);
    QWidget owner;
    owner.resize(1366, 768);
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    auto* picker = new DatePickerDialog(QStringLiteral("DD/MM/YYYY"), QDate(2026, 12, 16), QDate(2027, 1, 31),
                                        QDate(2026, 12, 17), {}, &owner);
    picker->open();
    QLineEdit* field = picker->field();
    QWindow* display = owner.windowHandle();
    if (byClick) {
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::keyClick(display, Qt::Key_Home);
      QTest::keyClick(display, Qt::Key_Right);
    } else {
      // Just after the day's separator, wherever the cursor was.
      field->setCursorPosition(3);
      QTest::keyClick(display, Qt::Key_Backspace);
    }
    QTest::keyClick(display, '9');
    QCOMPARE(field->text(), QStringLiteral("19/12/2026"));
    QCOMPARE(picker->calendar()->selectedDate(), QDate(2026, 12, 19));
    delete picker;
  }

  // Over its window the picker stands as a modal dialog did: the field has the
  // keyboard as it opens, a press beside its card reaches nothing behind, and
  // Escape closes it with the keyboard back where it was.
  void aLayerOverItsWindow() {
    QWidget owner;
    owner.resize(1366, 768);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &owner);
    behind->setGeometry(10, 10, 120, 32);
    int pressed = 0;
    connect(behind, &QPushButton::clicked, &owner, [&pressed] { ++pressed; });
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    behind->setFocus();
    QPointer<DatePickerDialog> picker = new DatePickerDialog(
        QStringLiteral("DD/MM/YYYY"), QDate(2026, 12, 16), QDate(2027, 1, 31), QDate(2026, 12, 17), {}, &owner);
    picker->open();
    QCOMPARE(QApplication::focusWidget(), picker->field());
    QWindow* display = owner.windowHandle();
    QTest::mouseClick(display, Qt::LeftButton, {}, behind->geometry().center());
    QCOMPARE(pressed, 0);
    QVERIFY(picker && picker->isVisible());
    QTest::keyClick(display, Qt::Key_Escape);
    QTRY_VERIFY(!picker);
    QTRY_COMPARE(QApplication::focusWidget(), behind);
  }

  // A tap on the calendar shows in the field, so the two never disagree.
  void theFieldFollowsTheCalendar() {
    DatePickerDialog picker(QStringLiteral("DD/MM/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20), QDate(2025, 3, 12), {},
                            nullptr);
    QCOMPARE(picker.field()->text(), QStringLiteral("12/03/2025"));
    picker.calendar()->setSelectedDate(QDate(2025, 4, 1));
    QCOMPARE(picker.field()->text(), QStringLiteral("01/04/2025"));
  }


  // The console's calendars start on Sunday, whatever day the locale starts its week on.
  void weeksStartOnSunday_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("localeFirstDay");
    QTest::newRow("week from Monday") << "en_GB" << int(Qt::Monday);
    QTest::newRow("week from Saturday") << "ar_EG" << int(Qt::Saturday);
    QTest::newRow("week from Sunday") << "en_US" << int(Qt::Sunday);
  }
  void weeksStartOnSunday() {
    QFETCH(QString, locale);
    QFETCH(int, localeFirstDay);
    const QLocale before;
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(int(QLocale().firstDayOfWeek()), localeFirstDay);
    DatePickerDialog picker(QStringLiteral("DD/MM/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20), QDate(2025, 3, 12), {},
                            nullptr);
    QCOMPARE(picker.calendar()->firstDayOfWeek(), Qt::Sunday);
    QTableView* days = daysOf(picker);
    QVERIFY(days != nullptr);
    QCOMPARE(days->model()->index(0, 0).data().toString(), QLocale().dayName(Qt::Sunday, QLocale::ShortFormat));
  }

  // It was Qt's bare calendar at 260 by 260 pixels with 6-pixel arrows: now the
  // console's look, no text and no chevron under 11 pixels, at both window sizes.
  void drawnInTheConsolesLookAtAReadableSize_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
  }
  void drawnInTheConsolesLookAtAReadableSize() {
    QFETCH(QSize, window);
    QWidget owner;
    owner.resize(window);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    DatePickerDialog picker(QStringLiteral("Select Start Date"), QDate(2025, 1, 1), QDate(2025, 3, 31),
                            QDate(2025, 3, 12), {}, &owner);
    picker.show();
    QCOMPARE(picker.monthTitle()->text(), QStringLiteral("March 2025"));
    for (QWidget* text : picker.findChildren<QWidget*>()) {
      if (!qobject_cast<QLabel*>(text) && !qobject_cast<QLineEdit*>(text) && !qobject_cast<QPushButton*>(text)) continue;
      text->ensurePolished();
      QVERIFY2(QFontInfo(text->font()).pixelSize() >= 11, qPrintable(text->objectName()));
    }
    // The last month offered has no next.
    QVERIFY(picker.previousButton()->isEnabled());
    QVERIFY(!picker.nextButton()->isEnabled());
    picker.previousButton()->click();
    QCOMPARE(picker.monthTitle()->text(), QStringLiteral("February 2025"));
    for (ChevronButton* chevron : {picker.previousButton(), picker.nextButton()}) {
      QVERIFY(chevron->isEnabled());
      QVERIFY2(inkHeight(chevron) >= 11, qPrintable(QString::number(inkHeight(chevron))));
    }
    picker.nextButton()->click();

    // The picked day is the console's dark-blue disc, not Qt's highlighted square.
    QTableView* days = daysOf(picker);
    QModelIndex picked;
    for (int row = 1; row < days->model()->rowCount() && !picked.isValid(); ++row) {
      for (int column = 0; column < days->model()->columnCount(); ++column) {
        const QModelIndex cell = days->model()->index(row, column);
        if (cell.data().toInt() == 12) {
          picked = cell;
          break;
        }
      }
    }
    QVERIFY(picked.isValid());
    const QRect cell = days->visualRect(picked);
    QVERIFY(cell.height() >= 24);
    const QImage drawn = days->viewport()->grab().toImage();
    const QPoint insideTheDisc = cell.center() + QPoint(0, qMin(cell.width(), cell.height()) * 2 / 5 - 1);
    QCOMPARE(drawn.pixelColor(insideTheDisc).rgb(), QColor::fromRgba(AppColors::kCalendarPicked).rgb());
    QCOMPARE(drawn.pixelColor(cell.topLeft() + QPoint(1, 1)).rgb(), QColor(Qt::white).rgb());
  }
};

QTEST_MAIN(TestDatePickerDialog)
#include "tst_date_picker_dialog.moc"

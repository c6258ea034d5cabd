// The date picker: a day typed as MM/dd/yyyy is the day picked, and only a
// whole day within the offered range can be picked.
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

#include "features/sessions/widgets/date_picker_dialog.h"

class TestDatePickerDialog : public QObject {
  Q_OBJECT
 private slots:
  void aTypedDay_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("picked");  // invalid: nothing can be picked
    QTest::newRow("with separators") << "04/02/2025" << QDate(2025, 4, 2);
    QTest::newRow("digits only") << "04022025" << QDate(2025, 4, 2);
    QTest::newRow("after the last day") << "05/02/2025" << QDate();
    QTest::newRow("before the first day") << "03/04/2025" << QDate();
    QTest::newRow("no such day") << "02/30/2025" << QDate();
    QTest::newRow("half typed") << "0402" << QDate();
  }
  void aTypedDay() {
    QFETCH(QString, typed);
    QFETCH(QDate, picked);
    std::optional<QDate> got;
    auto* picker = new DatePickerDialog(QStringLiteral("MM/DD/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20),
                                        QDate(2025, 3, 12), [&got](QDate day) { got = day; }, nullptr);
    picker->show();
    QLineEdit* field = picker->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    auto* select = picker->findChild<QPushButton*>(QStringLiteral("datePickerSelect"));
    QCOMPARE(select->isEnabled(), picked.isValid());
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

  // A tap on the calendar shows in the field, so the two never disagree.
  void theFieldFollowsTheCalendar() {
    DatePickerDialog picker(QStringLiteral("MM/DD/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20), QDate(2025, 3, 12), {},
                            nullptr);
    QCOMPARE(picker.field()->text(), QStringLiteral("03/12/2025"));
    picker.calendar()->setSelectedDate(QDate(2025, 4, 1));
    QCOMPARE(picker.field()->text(), QStringLiteral("04/01/2025"));
  }
};

QTEST_MAIN(TestDatePickerDialog)
#include "tst_date_picker_dialog.moc"

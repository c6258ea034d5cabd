// The date picker: a day typed as MM/dd/yyyy is the day picked, within the offered range.
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

#include "features/sessions/widgets/date_picker_dialog.h"

class TestDatePickerDialog : public QObject {
  Q_OBJECT
 private slots:
  void aTypedDayIsPicked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("picked");
    QTest::newRow("in range") << "04/02/2025" << QDate(2025, 4, 2);
    QTest::newRow("digits only") << "04022025" << QDate(2025, 4, 2);
  }
  void aTypedDayIsPicked() {
    QFETCH(QString, typed);
    QFETCH(QDate, picked);
    std::optional<QDate> got;
    auto* picker = new DatePickerDialog(QStringLiteral("MM/DD/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20),
                                        QDate(2025, 3, 12), [&got](QDate day) { got = day; }, nullptr);
    picker->show();
    QDateEdit* field = picker->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(picker->calendar()->selectedDate(), picked);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("datePickerSelect")), Qt::LeftButton);
    QCOMPARE(got, std::optional<QDate>(picked));
  }

  // A tap on the calendar shows in the field, so the two never disagree.
  void theFieldFollowsTheCalendar() {
    DatePickerDialog picker(QStringLiteral("MM/DD/YYYY"), QDate(2025, 3, 5), QDate(2025, 4, 20), QDate(2025, 3, 12), {},
                            nullptr);
    picker.calendar()->setSelectedDate(QDate(2025, 4, 1));
    QCOMPARE(picker.field()->date(), QDate(2025, 4, 1));
  }
};

QTEST_MAIN(TestDatePickerDialog)
#include "tst_date_picker_dialog.moc"

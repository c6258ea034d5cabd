#pragma once

#include <QLabel>
#include <QTest>

#include "core/utils/text_controller.h"
#include "support/schedule_fixture.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/patients/screens/patient_right_panel/past_session_list.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/modal_barrier.h"
#include "support/timer_sentinel.h"

// Driving the wizard's pages as a doctor does: typing, pressing and tapping
// calendar days in a shown window.
namespace wizard {

// Lets first-frame work (queued at zero delay) and deferred deletions run.
inline void settle() {
  QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void type(AppTextField* field, const QString& text) {
  QWidget* editor = field->editor();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Backspace);
  if (!text.isEmpty()) QTest::keyClicks(editor, text);
}

inline void press(QAbstractButton* button) {
  QVERIFY(button != nullptr);
  QVERIFY(button->isVisible());
  button->click();
}

inline void tapWidget(QWidget* widget) {
  QVERIFY(widget != nullptr);
  // A page just shown is laid out on a later turn; a tap on it before then lands nowhere.
  QTRY_VERIFY(!widget->rect().isEmpty());
  QTest::mouseClick(widget, Qt::LeftButton);
}

// A tap on the day's cell, through the month view's own hit test.
inline void tapDay(SessionMonthView* calendar, const QDate& day) {
  // A redrawn month lays its new cells out first.
  settle();
  QWidget* cell = calendar->cellFor(day);
  QVERIFY2(cell != nullptr, qPrintable(day.toString(Qt::ISODate)));
  const QPoint at = cell->mapTo(calendar, cell->rect().center());
  QTest::mousePress(calendar, Qt::LeftButton, {}, at);
  QTest::mouseRelease(calendar, Qt::LeftButton, {}, at);
}

inline QStringList planDates(const ProtocolController::Plan& plan) {
  QStringList dates;
  for (const auto& entry : plan) dates << (entry ? entry->scheduledDate().toString(Qt::ISODate) : QStringLiteral("-"));
  return dates;
}

}  // namespace wizard

#pragma once

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QTest>

#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "support/schedule_fixture.h"

// Drives the schedule dialogs as a doctor does: presses on named controls and
// on day cells of their month calendars, and keeps a picture of a window when
// OVRA_SHOTS_DIR names a folder.
namespace ScheduleDriver {

// The named child on screen: parts a dialog replaced are hidden until deleted.
template <class T = QWidget>
T* live(QWidget* in, const QString& name) {
  for (T* candidate : in->findChildren<T*>(name)) {
    bool shown = true;
    for (QWidget* w = candidate; w != nullptr && w != in; w = w->parentWidget()) shown = shown && !w->isHidden();
    if (shown) return candidate;
  }
  return nullptr;
}

template <class T = QWidget>
T* find(QWidget* in, const QString& name) {
  T* found = live<T>(in, name);
  if (found == nullptr) qWarning() << "no child" << name;
  return found;
}

inline bool click(QWidget* in, const QString& name) {
  auto* button = live<QAbstractButton>(in, name);
  if (button == nullptr || !button->isEnabled()) return false;
  button->click();
  return true;
}

// A press and release in the middle of the day's cell, where the view takes taps.
inline bool tapDay(SessionMonthView* view, const QDate& day) {
  if (view == nullptr) return false;
  QWidget* cell = view->cellFor(day);
  if (cell == nullptr) return false;
  if (!QTest::qWaitFor([&] { return cell->width() > 0 && cell->isVisible(); })) return false;
  const QPoint at = cell->mapTo(view, cell->rect().center());
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  return true;
}

// The picker the add-one dialog opens on its date field, answered with `day`.
inline bool pickDate(QWidget* window, const QDate& day) {
  QDialog* picker = nullptr;
  if (!QTest::qWaitFor([&] { return (picker = window->findChild<QDialog*>(QStringLiteral("add_session_date_picker"))); }))
    return false;
  auto* calendar = picker->findChild<QCalendarWidget*>();
  calendar->setSelectedDate(day);
  if (calendar->selectedDate() != day) {
    // Outside the offered range: the doctor cannot pick it.
    return false;
  }
  return click(picker, QStringLiteral("datePickerSelect"));
}

inline void shot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("OVRA_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QApplication::processEvents();
  window->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + QString::number(window->width()) +
                      QLatin1Char('x') + QString::number(window->height()) + QStringLiteral(".png"));
}

}  // namespace ScheduleDriver

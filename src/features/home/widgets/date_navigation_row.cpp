/*
 * Puts a back arrow, the date selector and a forward arrow in a row and passes arrow clicks on to
 * the shared PatientScheduleController. The row holds no date and does not update the selector
 * itself: the selector listens to the controller's selectedDateChanged signal.
 */
#include "features/home/widgets/date_navigation_row.h"

#include <QAbstractButton>
#include <QHBoxLayout>

#include "core/utils/design_scale.h"
#include "features/home/widgets/date_selector.h"
#include "features/home/widgets/session_nav_button.h"
#include "state/home/home_actions.h"
#include "state/home/patient_schedule_controller.h"

DateNavigationRow::DateNavigationRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedule_date_navigation"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  design::follow(this, [row] { row->setSpacing(qRound(design::w(8))); });
  auto* previous = new SessionNavButton(SessionNavButton::Direction::left, 32, this);
  previous->setObjectName(QStringLiteral("schedule_previous_day"));
  previous->setState(true, false);
  // The member has the plain QAbstractButton type, so setState is called through the local pointer
  // first.
  _previous = previous;
  _selector = new DateSelector(this);
  auto* next = new SessionNavButton(SessionNavButton::Direction::right, 32, this);
  next->setObjectName(QStringLiteral("schedule_next_day"));
  next->setState(true, false);
  _next = next;
  row->addWidget(_previous);
  row->addWidget(_selector);
  row->addWidget(_next);
  // The controller is looked up at each click and nothing is captured. With this row as context,
  // the connection ends when the row is destroyed.
  connect(_previous, &QAbstractButton::clicked, this,
          [] { HomeActions::runDetached(PatientScheduleController::to().navigateToPrevDay()); });
  connect(_next, &QAbstractButton::clicked, this,
          [] { HomeActions::runDetached(PatientScheduleController::to().navigateToNextDay()); });
}

/*
 * Stacks the home views and keeps the visible one in step with HomeController, which holds the
 * page number; no copy is kept here.
 */
#include "features/home/screens/home_section.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/home/screens/home_patient_dashboard_screen.h"
#include "features/home/screens/notification_screen.h"
#include "state/home/home_controller.h"

HomeSection::HomeSection(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _views = new QStackedWidget(this);
  _views->setObjectName(QStringLiteral("home_sub_pages"));
  _dashboard = new HomePatientDashboardScreen(_views);
  _views->addWidget(_dashboard);
  _views->addWidget(new NotificationScreen(_views));
  auto* nothing = new QWidget(_views);
  nothing->setObjectName(QStringLiteral("home_empty_page"));
  _views->addWidget(nothing);
  column->addWidget(_views);
  connect(&HomeController::to(), &HomeController::homeSubPageChanged, this, &HomeSection::_showSubPage);
  // The signal reports only later changes, so the current value is applied once here.
  _showSubPage();
}

void HomeSection::_showSubPage() {
  const int page = HomeController::to().homeSubPage();
  // Positions follow the addWidget order above: both 7 and -1 give index 2, the blank page.
  _views->setCurrentIndex(page == 0 || page == 1 ? page : 2);
}

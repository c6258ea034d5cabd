#pragma once

#include <QWidget>

class HomePatientDashboardScreen;
class QStackedWidget;

// Page 0 of the dashboard: the home view the home controller's sub-page names
// (0 the main view, 1 the notifications, anything else nothing).
class HomeSection final : public QWidget {
  Q_OBJECT
 public:
  explicit HomeSection(QWidget* parent = nullptr);

  HomePatientDashboardScreen* dashboardScreen() const { return _dashboard; }
  QStackedWidget* views() const { return _views; }

 private:
  void _showSubPage();

  QStackedWidget* _views = nullptr;
  HomePatientDashboardScreen* _dashboard = nullptr;
};

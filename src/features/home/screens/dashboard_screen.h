#pragma once

#include <QWidget>
#include <functional>

class DashboardController;
class QStackedWidget;
class SideMenu;

// The frame a signed-in doctor works in: the side menu beside the seven pages.
class DashboardScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardScreen(QWidget* parent = nullptr);

  SideMenu* sideMenu() const { return _menu; }
  QStackedWidget* pages() const { return _pages; }
  // Puts a section's page in place of the empty one.
  void setPage(int index, QWidget* page);

  // The window-close step: records the sign-out and lets the window close.
  static bool handleWindowClose();

  // Puts the sections' pages and menu steps into every dashboard made from now on.
  static void setSectionInstaller(std::function<void(DashboardScreen&)> installer);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SideMenu* _menu = nullptr;
  QStackedWidget* _pages = nullptr;
};

/*
 * Lays out the signed-in frame: the side menu on the left and, beside it, a column with optional
 * banners above a stack of pages. The stack is first filled with plain titled pages, which an
 * installer can swap through setPage as the last step of construction. DashboardController decides
 * which page shows: its pageIndex is read at construction and after a swap, and its jumpToPage
 * signal moves the stack in between. The installer is shared by all dashboards and has to be set
 * before the one it should fill is constructed.
 */
#include "features/home/screens/dashboard_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "features/home/widgets/live_link_banner.h"
#include "features/home/widgets/patient_list_banner.h"
#include "features/home/widgets/side_menu.h"
#include "state/clarity_controller.h"
#include "state/patients/patient_controller.h"
#include "state/controllers.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/window_close_handler.h"

namespace {
// Indexed by page number, in the same order as kPageTitles. setPage gives a replacement the same
// name, so a page can still be found by name after a swap.
const char* const kPageNames[DashboardController::kPageCount] = {
    "home_page", "patients_page", "resources_page", "session_logs_page", "settings_page", "getting_started_page", "whats_new_page"};
const char* const kPageTitles[DashboardController::kPageCount] = {
    "Home", "Patients", "Resources", "Session Logs", "Settings", "Getting Started", "What's New"};

QWidget* _emptyPage(int index) {
  auto* page = new QWidget();
  page->setObjectName(QString::fromLatin1(kPageNames[index]));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(qRound(design::w(40)), qRound(design::h(40)), qRound(design::w(40)), qRound(design::h(40)));
  auto* title = new QLabel(QString::fromLatin1(kPageTitles[index]), page);
  QFont font = title->font();
  font.setPixelSize(qRound(design::sp(28)));
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);
  layout->addStretch(1);
  return page;
}

// A function-local static exists from its first use, so a setter may run at any point of startup.
// It comes back by reference so that setSectionInstaller can overwrite it.
std::function<void(DashboardScreen&)>& _sectionInstaller() {
  static std::function<void(DashboardScreen&)> installer;
  return installer;
}
}  // namespace

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dashboard_screen"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kPageBackground));
  setPalette(palette);

  auto& dashboard = DashboardController::to();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _menu = new SideMenu(dashboard, this);
  row->addWidget(_menu);
  _pages = new QStackedWidget(this);
  _pages->setObjectName(QStringLiteral("dashboard_pages"));
  for (int i = 0; i < DashboardController::kPageCount; ++i) _pages->addWidget(_emptyPage(i));
  // Above every page: whether the console can hear its patients at all.
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (auto* home = Registry::instance().find<HomeController>()) column->addWidget(new LiveLinkBanner(*home, this));
  if (auto* patients = Registry::instance().find<PatientController>()) {
    column->addWidget(new PatientListBanner(*patients, this));
  }
  column->addWidget(_pages, 1);
  row->addLayout(column, 1);
  // The signal reports later jumps, so the page that is current now has to be fetched by hand.
  _pages->setCurrentIndex(dashboard.pageIndex());
  connect(&dashboard, &DashboardController::jumpToPage, _pages, &QStackedWidget::setCurrentIndex);

  // From the first dashboard on, closing the window records the sign-out.
  setWindowCloseHandler(&DashboardScreen::handleWindowClose);

  // Runs last because setPage needs the filled stack.
  if (const auto& install = _sectionInstaller()) install(*this);
}

void DashboardScreen::setSectionInstaller(std::function<void(DashboardScreen&)> installer) {
  _sectionInstaller() = std::move(installer);
}

// An index outside the stack is ignored, and the page then stays with the caller.
void DashboardScreen::setPage(int index, QWidget* page) {
  QWidget* old = _pages->widget(index);
  if (old == nullptr) return;
  page->setObjectName(QString::fromLatin1(kPageNames[index]));
  // Inserting at 2 pushes the old page to 3, and removing it brings the later pages back to their
  // numbers. The stack may change its current page on the way, hence the final setCurrentIndex.
  _pages->insertWidget(index, page);
  _pages->removeWidget(old);
  old->deleteLater();
  _pages->setCurrentIndex(DashboardController::to().pageIndex());
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
  _menu->applyScale();
  QWidget::resizeEvent(event);
}

bool DashboardScreen::handleWindowClose() {
  clarityController().trackLogout(QStringLiteral("window_closed"));
  if (Navigator* navigator = Navigator::root()) navigator->pop();
  return true;
}

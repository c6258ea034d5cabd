#include "features/home/screens/left_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/home/controllers/home_controller.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/widgets/pager_dots.h"
#include "features/home/widgets/session_nav_button.h"
#include "shared/widgets/field_style.h"
#include "shared/widgets/rounded_fill.h"

namespace {
std::chrono::milliseconds& jumpResetDelay() {
  static std::chrono::milliseconds delay = LeftSection::kJumpResetDelay;
  return delay;
}
}  // namespace

void LeftSection::setJumpResetDelay(std::chrono::milliseconds delay) { jumpResetDelay() = delay; }

LeftSection::LeftSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_left_section"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(24), this);
  outer->addWidget(body);
  auto* column = new QVBoxLayout(body);
  const int pad = qRound(design::w(20));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(12)));

  _pagerRegion = new QWidget(body);
  _pagerRegion->setObjectName(QStringLiteral("spotlight_ongoing_session_card"));
  auto* pagerColumn = new QVBoxLayout(_pagerRegion);
  pagerColumn->setContentsMargins(0, 0, 0, 0);
  pagerColumn->setSpacing(qRound(design::h(10)));
  _pager = new QStackedWidget(_pagerRegion);
  _pager->setObjectName(QStringLiteral("home_session_pager"));
  pagerColumn->addWidget(_pager);
  _navigation = new QWidget(_pagerRegion);
  _navigation->setObjectName(QStringLiteral("home_session_navigation"));
  auto* navRow = new QHBoxLayout(_navigation);
  navRow->setContentsMargins(0, 0, 0, 0);
  navRow->setSpacing(qRound(design::w(12)));
  navRow->addStretch(1);
  _previous = new SessionNavButton(SessionNavButton::Direction::left, 30, _navigation);
  _previous->setObjectName(QStringLiteral("home_session_previous"));
  connect(_previous, &QAbstractButton::clicked, this, &LeftSection::prevPage);
  navRow->addWidget(_previous);
  _dots = new PagerDots({.activeWidth = 22, .idleWidth = 8, .height = 8, .gap = 6,
                         .active = QColor::fromRgba(AppColors::kPagerDotActive),
                         .idle = QColor::fromRgba(AppColors::kPagerDotIdle)},
                        _navigation);
  _dots->setObjectName(QStringLiteral("home_session_dots"));
  navRow->addWidget(_dots, 0, Qt::AlignVCenter);
  _next = new SessionNavButton(SessionNavButton::Direction::right, 30, _navigation);
  _next->setObjectName(QStringLiteral("home_session_next"));
  connect(_next, &QAbstractButton::clicked, this, &LeftSection::nextPage);
  navRow->addWidget(_next);
  navRow->addStretch(1);
  pagerColumn->addWidget(_navigation);
  column->addWidget(_pagerRegion);

  // Today's schedule comes with its own work; its place and title are here.
  auto* schedule = new QWidget(body);
  schedule->setObjectName(QStringLiteral("spotlight_todays_schedule_section"));
  auto* scheduleColumn = new QVBoxLayout(schedule);
  scheduleColumn->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("Today's Schedule"), schedule);
  title->setObjectName(QStringLiteral("todays_schedule_title"));
  QFont titleFont = title->font();
  titleFont.setPixelSize(qRound(design::sp(22)));
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  scheduleColumn->addWidget(title);
  scheduleColumn->addWidget(makeDivider(schedule));
  scheduleColumn->addStretch(1);
  column->addWidget(schedule, 1);

  auto& home = HomeController::to();
  connect(&home, &HomeController::activePatientsChanged, this, &LeftSection::_onActivePatientsChanged);
  connect(&home, &HomeController::goToSessionIndexChanged, this, &LeftSection::_onGoToSessionIndex);
  connect(&home, &HomeController::errorCountsChanged, this, &LeftSection::_refreshNavigation);
  connect(&home, &HomeController::updated, this, &LeftSection::_refreshNavigation);
  _syncPages();
  _setCurrentPage(0);
  _refreshNavigation();
}

int LeftSection::pageCount() const { return qMax<int>(1, static_cast<int>(HomeController::to().activePatients().size())); }

BuildPatientItem* LeftSection::page(int index) const { return qobject_cast<BuildPatientItem*>(_pager->widget(index)); }

void LeftSection::_syncPages() {
  const int wanted = pageCount();
  while (_pager->count() > wanted) {
    QWidget* last = _pager->widget(_pager->count() - 1);
    _pager->removeWidget(last);
    last->deleteLater();
  }
  while (_pager->count() < wanted) _pager->addWidget(new BuildPatientItem(_pager->count(), _pager));
  const bool live = !HomeController::to().activePatients().isEmpty();
  _pager->setFixedHeight(qRound(design::h(live ? 448 : 360)));
}

void LeftSection::_onActivePatientsChanged() {
  _syncPages();
  const auto length = static_cast<int>(HomeController::to().activePatients().size());
  if (length == 0) {
    _setCurrentPage(0);
  } else if (_currentPage >= length) {
    _setCurrentPage(length - 1);
  }
  _refreshNavigation();
}

void LeftSection::_onGoToSessionIndex() {
  auto& home = HomeController::to();
  const int v = home.goToSessionIndex();
  if (v < 0 || v >= home.activePatients().size()) return;
  _setCurrentPage(v);
  QTimer::singleShot(jumpResetDelay(), &home, [] { HomeController::to().setGoToSessionIndex(-1); });
}

void LeftSection::nextPage() {
  if (_currentPage >= HomeController::to().activePatients().size() - 1) return;
  _setCurrentPage(_currentPage + 1);
}

void LeftSection::prevPage() {
  if (_currentPage <= 0) return;
  _setCurrentPage(_currentPage - 1);
}

void LeftSection::updateOngoingPage(int position) {
  _setCurrentPage(position < pageCount() ? position : pageCount() - 1);
}

void LeftSection::_setCurrentPage(int page) {
  if (page < 0) page = 0;
  if (page < _pager->count()) _pager->setCurrentIndex(page);
  if (page == _currentPage) {
    _refreshNavigation();
    return;
  }
  _currentPage = page;
  _refreshNavigation();
  emit currentPageChanged();
}

void LeftSection::_refreshNavigation() {
  auto& home = HomeController::to();
  const int count = pageCount();
  _navigation->setVisible(count > 1);
  _dots->setPages(count, _currentPage);
  const bool live = !home.activePatients().isEmpty();
  _previous->setState(_currentPage > 0 && live, _currentPage >= 1 && home.hasErrorsAtIndex(_currentPage - 1));
  _next->setState(_currentPage < count - 1, _currentPage < count - 1 && home.hasErrorsAtIndex(_currentPage + 1));
}

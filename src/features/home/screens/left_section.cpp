/*
 * Shows a pager of live session cards above the day's schedule. The pages follow HomeController's
 * list of active patients by position, and _setCurrentPage moves the pager among them. A request
 * to jump to a card passes through _onGoToSessionIndex, which either jumps at once or keeps the
 * patient's id until _retryHeldJump finds the doctor no longer busy with the cards; an
 * application-wide event filter tells it so through two timers and a press flag. Picking a
 * schedule row starts a detached coroutine that opens the patients page, fetches in steps and
 * checks along the way that the row's patient is still wanted.
 */
#include "features/home/screens/left_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/owned_delay.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/home_right_section_controller.h"
#include "state/home/patient_schedule_controller.h"
#include "features/home/widgets/date_navigation_row.h"
#include "features/home/widgets/schedule_body.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/patients/schedule_change.h"
#include "features/patients/screens/patient_right_panel/session_details_dialog.h"
#include "state/protocols/protocol_controller.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/widgets/pager_dots.h"
#include "features/home/widgets/session_nav_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/navigator.h"
#include "kit/widgets/rounded_fill.h"

namespace {
// Returned by reference so that the setter below can replace the value; being static, it is shared
// by every LeftSection.
std::chrono::milliseconds& jumpResetDelay() {
  static std::chrono::milliseconds delay = LeftSection::kJumpResetDelay;
  return delay;
}

std::chrono::milliseconds& jumpHoldAfterAct() {
  static std::chrono::milliseconds hold = LeftSection::kJumpHoldAfterAct;
  return hold;
}

std::chrono::milliseconds& jumpHoldAfterAim() {
  static std::chrono::milliseconds hold = LeftSection::kJumpHoldAfterAim;
  return hold;
}
}  // namespace

// Read when a timer is started, so a new value leaves timers already running as they are.
void LeftSection::setJumpResetDelay(std::chrono::milliseconds delay) { jumpResetDelay() = delay; }

void LeftSection::setJumpHolds(std::chrono::milliseconds afterAct, std::chrono::milliseconds afterAim) {
  jumpHoldAfterAct() = afterAct;
  jumpHoldAfterAim() = afterAim;
}

LeftSection::LeftSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_left_section"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(24), this);
  outer->addWidget(body);
  auto* column = new QVBoxLayout(body);

  _pagerRegion = new QWidget(body);
  _pagerRegion->setObjectName(QStringLiteral("spotlight_ongoing_session_card"));
  auto* pagerColumn = new QVBoxLayout(_pagerRegion);
  pagerColumn->setContentsMargins(0, 0, 0, 0);
  _pager = new QStackedWidget(_pagerRegion);
  _pager->setObjectName(QStringLiteral("home_session_pager"));
  pagerColumn->addWidget(_pager);
  _navigation = new QWidget(_pagerRegion);
  _navigation->setObjectName(QStringLiteral("home_session_navigation"));
  auto* navRow = new QHBoxLayout(_navigation);
  navRow->setContentsMargins(0, 0, 0, 0);
  navRow->addStretch(1);
  _previous = new SessionNavButton(SessionNavButton::Direction::left, 30, _navigation);
  _previous->setObjectName(QStringLiteral("home_session_previous"));
  connect(_previous, &QAbstractButton::clicked, this, &LeftSection::prevPage);
  navRow->addWidget(_previous);
  _dots = new PagerDots({.activeWidth = 22, .idleWidth = 8, .height = 8, .gap = 6,
                         .active = QColor::fromRgba(AppColors::kPagerDotActive),
                         .idle = QColor::fromRgba(AppColors::kPagerDotIdle),
                         .maxDots = kMaxPagerDots},
                        _navigation);
  _dots->setObjectName(QStringLiteral("home_session_dots"));
  navRow->addWidget(_dots, 0, Qt::AlignVCenter);
  _next = new SessionNavButton(SessionNavButton::Direction::right, 30, _navigation);
  _next->setObjectName(QStringLiteral("home_session_next"));
  connect(_next, &QAbstractButton::clicked, this, &LeftSection::nextPage);
  navRow->addWidget(_next);
  navRow->addStretch(1);
  pagerColumn->addWidget(_navigation);
  // The way to every other live card: a layer over the window leaves it uncovered, as it does the card shown.
  LoadingOverlayWidget::keepAbove(_navigation);
  column->addWidget(_pagerRegion);

  // The schedule's controller outlives the page: the chosen day survives a rebuild.
  Registry::instance().ensure<PatientScheduleController>();
  auto* schedule = new QWidget(body);
  schedule->setObjectName(QStringLiteral("spotlight_todays_schedule_section"));
  auto* scheduleColumn = new QVBoxLayout(schedule);
  scheduleColumn->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("Today's Schedule"), schedule);
  title->setObjectName(QStringLiteral("todays_schedule_title"));
  header->addWidget(title, 1);
  _dateNavigation = new DateNavigationRow(schedule);
  header->addWidget(_dateNavigation, 0, Qt::AlignVCenter);
  scheduleColumn->addLayout(header);
  scheduleColumn->addWidget(makeDivider(schedule));
  // The callbacks capture nothing, so they do not depend on this page living on. The coroutines
  // take the row by value: their copy stays valid across waits, whatever becomes of the list the
  // row came from.
  _scheduleBody = new ScheduleBody(
      [](const DoctorScheduleModel::Datum& row) { HomeActions::runDetached(_openSessionDetailsDialog(row)); },
      [](const DoctorScheduleModel::Datum& row) { HomeActions::runDetached(_onGenerateReport(row)); }, schedule);
  scheduleColumn->addWidget(_scheduleBody, 1);
  column->addWidget(schedule, 1);

  design::follow(this, [=, this] {
    const int pad = qRound(design::w(20));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(qRound(design::h(12)));
    pagerColumn->setSpacing(qRound(design::h(10)));
    navRow->setSpacing(qRound(design::w(12)));
    QFont titleFont = title->font();
    titleFont.setPixelSize(qRound(design::sp(22)));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    _fitPager();
    for (QWidget* navButton : {static_cast<QWidget*>(_previous), static_cast<QWidget*>(_next),
                               static_cast<QWidget*>(_dots)}) {
      // The size hints may have changed with the scale, so the layout is told to ask for them
      // again.
      navButton->updateGeometry();
    }
  });

  // Both are single-shot, and starting one again restarts its full time: a hold lasts until the
  // doctor has been quiet that long.
  _afterAct = new QTimer(this);
  _afterAct->setSingleShot(true);
  _afterAim = new QTimer(this);
  _afterAim->setSingleShot(true);
  _holdCheck = new QTimer(this);
  _holdCheck->setInterval(kJumpHoldCheck);
  connect(_holdCheck, &QTimer::timeout, this, &LeftSection::_retryHeldJump);
  // Installed on the application because the events of interest go to the window or to child
  // widgets, not to this one. The filter uses the timers and _pagerRegion, so they are made first.
  qApp->installEventFilter(this);

  auto& home = HomeController::to();
  connect(&home, &HomeController::activePatientsChanged, this, &LeftSection::_onActivePatientsChanged);
  connect(&home, &HomeController::goToSessionIndexChanged, this, &LeftSection::_onGoToSessionIndex);
  connect(&home, &HomeController::errorCountsChanged, this, &LeftSection::_refreshNavigation);
  connect(&home, &HomeController::updated, this, &LeftSection::_refreshNavigation);
  // Pages come first: _setCurrentPage can select only a page that is already in the stack.
  _syncPages();
  _setCurrentPage(0);
  _refreshNavigation();
  // A card that came to need the doctor before this page existed (at sign-in,
  // or while another page was up) is the one shown when it comes.
  if (home.goToSessionIndex() >= 0) _onGoToSessionIndex();
}

// Never below 1: with no active patients there is still one page, at index 0.
int LeftSection::pageCount() const { return qMax<int>(1, static_cast<int>(HomeController::to().activePatients().size())); }

BuildPatientItem* LeftSection::page(int index) const { return qobject_cast<BuildPatientItem*>(_pager->widget(index)); }

// Grows or shrinks the stack at its end only, so the remaining pages keep their positions. With 5
// pages and 3 patients, pages 4 and 3 go and 0 to 2 stay.
void LeftSection::_syncPages() {
  const int wanted = pageCount();
  while (_pager->count() > wanted) {
    QWidget* last = _pager->widget(_pager->count() - 1);
    _pager->removeWidget(last);
    // removeWidget does not delete the page; deleteLater frees it once control is back in the
    // event loop, so code of that page still on the call stack can finish.
    last->deleteLater();
  }
  // A page's widgets are made when it is first shown: a thousand cards cost one page of widgets.
  while (_pager->count() < wanted) {
    // The count before adding is the index the new page will get, so each page is given its own
    // position.
    _pager->addWidget(new BuildPatientItem(_pager->count(), _pager, BuildPatientItem::Build::whenShown));
  }
  _fitPager();
}

void LeftSection::_fitPager() {
  const bool live = !HomeController::to().activePatients().isEmpty();
  // The height is fixed from whether the list is empty, not from the page shown, so the schedule
  // below does not shift when turning pages.
  _pager->setFixedHeight(qRound(design::h(live ? 448 : 360)));
}

// The page is kept by position and moved only when it falls off the end: on page 4 with 3 patients
// left, it becomes 2.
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
  // A negative index means no jump is asked for. Returning here leaves a jump already held
  // untouched, so resetting the index does not cancel it.
  if (v < 0 || v >= home.activePatients().size()) return;
  // A jump to the page already shown moves nothing under the doctor's hand, so it need not wait.
  if (v != _currentPage && _doctorActs()) {
    // Held by the patient, not the position: the list may change meanwhile.
    _heldJump = home.activePatients()[v].patientId();
    _holdCheck->start();
    return;
  }
  // An immediate jump replaces a held one; otherwise the older patient's card would take over at a
  // later check.
  _heldJump.clear();
  _holdCheck->stop();
  _jumpTo(v);
}

// Moves the pager and, if its controller is registered, the right section to the same index, then
// clears the request after a delay. The timer's context is the controller, not this widget, so the
// reset still happens if the page is destroyed first.
void LeftSection::_jumpTo(int index) {
  _setCurrentPage(index);
  if (auto* right = Registry::instance().find<HomeRightSectionController>()) right->setIndices(index);
  QTimer::singleShot(jumpResetDelay(), &HomeController::to(), [] { HomeController::to().setGoToSessionIndex(-1); });
}

// Runs on each tick of _holdCheck while a jump is held, and gives up the tick while the doctor is
// busy. The id is looked up again here: a patient held at position 4 may be at 2 by now.
void LeftSection::_retryHeldJump() {
  if (!_heldJump.isEmpty() && _doctorActs()) return;
  _holdCheck->stop();
  auto& home = HomeController::to();
  // exchange empties the held id as it is read, so one held jump is acted on once at most.
  const int index = home.indexOfPatient(std::exchange(_heldJump, QString()));
  // A patient who left, or no longer needs the doctor, has nothing to show: the doctor stays.
  if (home.needsTheDoctorAt(index)) _jumpTo(index);
}

// True while a jump would pull a card away from the doctor: during a press on the pager, for a
// while after a press, key or pointer move there, and as long as the shown card asks for
// confirmation.
bool LeftSection::_doctorActs() const {
  // The platform's word ends a press whose release went elsewhere (another window, a grab).
  if (_pressHeld && QGuiApplication::mouseButtons() != Qt::NoButton) return true;
  if (_afterAct->isActive() || _afterAim->isActive()) return true;
  const BuildPatientItem* shown = page(_currentPage);
  return shown != nullptr && shown->asksToConfirm();
}

// Only observes: every path returns false, so events go on to their receivers. It records activity
// over the pager region for _doctorActs.
bool LeftSection::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
  // Only what the doctor does: Qt's own moves, sent as widgets change under a still pointer, do not count.
  if ((!mouse && type != QEvent::KeyPress) || !event->spontaneous()) return false;
  if (type == QEvent::KeyPress) {
    // Keys count only when they go to a widget inside the pager region; typing elsewhere does not
    // delay a jump.
    if (watched->isWidgetType() && _pagerRegion->isAncestorOf(static_cast<QWidget*>(watched))) {
      _afterAct->start(jumpHoldAfterAct());
    }
    return false;
  }
  // Mouse events reach the window first, at the pointer's place in it.
  if (!watched->isWindowType() || !isVisible() || static_cast<QWindow*>(watched) != window()->windowHandle()) {
    return false;
  }
  if (type == QEvent::MouseButtonRelease) {
    // Handled before the position check: a press begun on the pager and released outside it must
    // still end. Releases of presses begun elsewhere find the flag false and start nothing.
    if (std::exchange(_pressHeld, false)) _afterAct->start(jumpHoldAfterAct());
    return false;
  }
  // The position is relative to the window, so it is mapped into the region before being compared
  // with its rectangle.
  const QPoint at = _pagerRegion->mapFrom(window(), static_cast<QMouseEvent*>(event)->position().toPoint());
  if (!_pagerRegion->rect().contains(at)) return false;
  if (type == QEvent::MouseMove) {
    _afterAim->start(jumpHoldAfterAim());
  } else {
    // No timer starts here, since a press may last longer than the hold; the hold is counted from
    // the release.
    _pressHeld = true;
  }
  return false;
}

void LeftSection::nextPage() {
  // The size is signed, so an empty list gives -1 and page 0 already stops here.
  if (_currentPage >= HomeController::to().activePatients().size() - 1) return;
  _setCurrentPage(_currentPage + 1);
  // The right section makes the same step so that both show the same patient; it is skipped when
  // its controller is not registered.
  if (auto* right = Registry::instance().find<HomeRightSectionController>()) right->nextPage();
}

void LeftSection::prevPage() {
  if (_currentPage <= 0) return;
  _setCurrentPage(_currentPage - 1);
  if (auto* right = Registry::instance().find<HomeRightSectionController>()) right->prevPage();
}

// Limits the position at the top, while _setCurrentPage raises negatives to 0: with 3 pages, 5
// gives 2 and -1 gives 0. Unlike a jump, this does not tell the right section.
void LeftSection::updateOngoingPage(int position) {
  _setCurrentPage(position < pageCount() ? position : pageCount() - 1);
}

void LeftSection::_setCurrentPage(int page) {
  if (page < 0) page = 0;
  // Set even when the number is unchanged, because adding and removing pages can alter the stack's
  // own current page.
  if (page < _pager->count()) _pager->setCurrentIndex(page);
  if (page == _currentPage) {
    _refreshNavigation();
    return;
  }
  // Stored before the refresh, which reads it, and before the signal, so that listeners see the
  // new page.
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
  // Each arrow gets whether there is a page that way and whether that neighbour has errors. On
  // page 1 of 3 both have one, and the errors looked up are those of indexes 0 and 2. The bounds
  // are tested first, so no index outside the pages is asked for.
  _previous->setState(_currentPage > 0 && live, _currentPage >= 1 && home.hasErrorsAtIndex(_currentPage - 1));
  _next->setState(_currentPage < count - 1, _currentPage < count - 1 && home.hasErrorsAtIndex(_currentPage + 1));
}

namespace {
void showPatientsSchedule() {
  PatientPanelValues::to().setSelectedScheduleView(0);
  PatientPanelValues::to().setShowPastProtocolsTableFromSchedule(false);
}

// Null when there is no root navigator or nothing on it; callers must check.
QWidget* topWindow() {
  const Navigator* navigator = Navigator::root();
  QWidget* top = navigator != nullptr ? navigator->top() : nullptr;
  return top != nullptr ? top->window() : nullptr;
}

QList<PatientCalendarNewSession> sessionsOn(const QDate& day) {
  QList<PatientCalendarNewSession> found;
  for (const PatientCalendarNewSession& session : patientController().patientSessionsV3()) {
    if (session.scheduledDate() == day) found << session;
  }
  return found;
}
}  // namespace

// Opens the patients page before fetching, so the doctor sees the change at once. A row without a
// session instance ends there, with that page open.
QCoro::Task<> LeftSection::_onGenerateReport(DoctorScheduleModel::Datum row) {
  showPatientsSchedule();
  DashboardController::to().changePage(DashboardController::patients);
  ProtocolController::to().sessionPlan.set({});
  if (row.sessionInstanceId.isEmpty()) co_return;
  co_await patientController().fetchSessionInstance(row.sessionInstanceId);
  // A later pick's instance is on the page now: its own chain opens its patient.
  if (patientController().sessionInstanceData().data.id.trimmed() != row.sessionInstanceId.trimmed()) co_return;
  // Started without waiting, so the page changes while the patient's details are still loading.
  HomeActions::runDetached(patientController().patientDetailsController(row.patientHashId));
  patientController().changePatientScreenPage(2, false);
}

QCoro::Task<> LeftSection::_openSessionDetailsDialog(DoctorScheduleModel::Datum row) {
  showPatientsSchedule();
  ProtocolController::to().sessionPlan.set({});
  DashboardController::to().changePage(DashboardController::patients);
  // Read before the first wait: the doctor may choose another day while the requests run, and the
  // dialog must show the day of the row picked.
  const QDate day = PatientScheduleController::to().selectedDay();
  // Checked after every wait: the controllers go at sign-out with requests still out.
  QPointer<PatientController> patients = &patientController();
  const QString status = row.status.toLower();
  const bool ran = status == QStringLiteral("completed") || status == QStringLiteral("partially completed") ||
                   status == QStringLiteral("inprogress");
  // Each step goes on only while this row's patient is still the one asked for.
  const QString patientId = row.patientHashId;
  // Capturing by reference is sound because both variables live in the coroutine's frame and
  // outlast every call. The pointer is tested first, as it turns null when the controller is
  // deleted.
  const auto onScreen = [&patients, &patientId] { return patients && patients->isPatientOnScreen(patientId); };
  // A session that ran needs its instance loaded; otherwise the patient is fetched after the
  // details instead.
  if (ran && !row.sessionInstanceId.isEmpty()) {
    co_await patients->fetchSessionInstance(row.sessionInstanceId);
    if (!patients) co_return;
    co_await patients->patientDetailsController(patientId);
  } else {
    co_await patients->patientDetailsController(patientId);
    if (!onScreen()) co_return;
    co_await patients->fetchPatient();
  }
  if (!onScreen()) co_return;
  co_await patients->fetchPatientProtocolSessionsV3(patientId);
  if (!onScreen()) co_return;
  QList<PatientCalendarNewSession> sessions = sessionsOn(day);
  if (sessions.isEmpty()) {
    // An empty day gets one more fetch before the error is shown, in case the first answer did not
    // have the session yet.
    co_await patients->fetchPatientProtocolSessionsV3(patientId);
    if (!onScreen()) co_return;
    sessions = sessionsOn(day);
  }
  if (sessions.isEmpty()) {
    showError(QStringLiteral("No session found for this date"), QStringLiteral("Error"));
    co_return;
  }
  patients->changePatientScreenPage(0, false);
  OwnedDelay settle(patients.data(), kDetailsDialogDelay);
  // The wait is tied to the controller and may end without completing; the patient may also have
  // changed during it, so both are checked before the dialog opens.
  if (!co_await settle || !onScreen()) co_return;
  QWidget* window = topWindow();
  if (window == nullptr) co_return;
  SessionDetailsDialog::Params params;
  params.sessions = sessions;
  params.date = day;
  params.onRefresh = &ScheduleChange::refreshCurrentProtocolSessions;
  params.onViewSessionInsights = [](SessionDetailsDialog* dialog, PatientCalendarNewSession session) -> QCoro::Task<> {
    // The doctor may close the dialog during the fetch, so it is watched and closed only if it
    // still exists. The lambda captures nothing, and its parameters are kept in the coroutine's
    // frame.
    QPointer<SessionDetailsDialog> shown(dialog);
    if (session.sessionInstanceId && !session.sessionInstanceId->isEmpty()) {
      co_await patientController().fetchSessionInstance(*session.sessionInstanceId);
    }
    patientController().changePatientScreenPage(2, false);
    if (shown) shown->_closeThisDialog();
  };
  SessionDetailsDialog::showOver(window, std::move(params));
}

/*
 * Shows the selected patient's sessions as a month calendar or as a table, behind a spinner while
 * they load. Sessions come from the shared patient controller: the calendar works on a copy kept
 * in the page, the table on the controller's list directly. State changes go through _rebuild,
 * which fills only the visible tab. Taps in either view end in _onCurrentProtocolSessionTap, which
 * loads the session and switches to the review page. A hand-placed card over the content asks
 * before a protocol reset, driven by a flag in the panel values.
 */
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/patients/screens/patient_right_panel/calendar_capsule_tab.h"
#include "features/patients/screens/patient_right_panel/month_cell_widget.h"
#include "features/patients/screens/patient_right_panel/session_details_dialog.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/session_legend_widget.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/patients/schedule_change.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

namespace {
// The reset card: white, rounded, with a soft shadow under it.
class ResetCard final : public QWidget {
 public:
  explicit ResetCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = design::r(14);
    for (int i = 4; i >= 1; --i) {
      painter.setBrush(QColor::fromRgba(AppColors::kCardShadow));
      // Four nested shapes run from an inset of (0, 2, 0, 0) at i = 4 to (3, 5, -3, -3) at i = 1,
      // so more layers overlap towards the middle. The white face drawn last leaves up to 4 pixels
      // of them visible at the sides and 6 at the foot.
      painter.drawRoundedRect(QRectF(rect()).adjusted(4 - i, 6 - i, i - 4, i - 4), radius, radius);
    }
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -6), radius, radius);
  }
};

// The ground of the Calendar/Tabular capsule.
class CapsuleGround final : public QWidget {
 public:
  explicit CapsuleGround(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kCapsuleGround));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};
}  // namespace

CalendarViewPage::CalendarViewPage(const QString& key, CalendarViewPageCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      _callbacks(callbacks),
      _shownMonth(ScheduleClock::now().date().month()),
      _minDate(ScheduleClock::now()),
      _maxDate(ScheduleClock::now()) {
  setObjectName(key);
  // Settled before anything else uses it, because the rest of the page dereferences this pointer
  // without a check.
  if (_callbacks.values == nullptr) _callbacks.values = &patientPanelValues();
  // Back from a session review opened here: the tab it was opened from.
  _selectedTab = _callbacks.values->takeScheduleTab(key).value_or(0);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);

  _spinner = new BusySpinner(QSizeF(design::r(32), design::r(32)), design::r(3),
                             QColor::fromRgba(AppColors::kScheduleDark), this);
  _spinner->setObjectName(QStringLiteral("calendar_loading"));
  column->addWidget(_spinner, 0, Qt::AlignCenter);

  _block = new QWidget(this);
  _block->setObjectName(QStringLiteral("calendar_block"));
  auto* blockColumn = new QVBoxLayout(_block);
  blockColumn->setContentsMargins(0, 0, 0, 0);
  blockColumn->addWidget(makeDivider(_block));

  auto* capsule = new CapsuleGround(_block);
  capsule->setObjectName(QStringLiteral("calendar_tab_capsule"));
  auto* capsuleRow = new QHBoxLayout(capsule);
  capsuleRow->setContentsMargins(2, 2, 2, 2);
  capsuleRow->setSpacing(0);
  // The rounded end of each pill faces outwards and the square ends meet in the middle. The
  // selected flags given here are provisional; _rebuild sets both from _selectedTab, which may
  // have been restored to the table.
  _calendarTab = new CalendarCapsuleTab({QStringLiteral("Calendar"), QStringLiteral("assets/images/ic_calendar.svg"), true,
                                         [this] { setSelectedTab(0); }, true, false},
                                        capsule);
  _tabularTab = new CalendarCapsuleTab({QStringLiteral("Tabular"), QStringLiteral("assets/images/ic_list.svg"), false,
                                        [this] { setSelectedTab(1); }, false, true},
                                       capsule);
  capsuleRow->addWidget(_calendarTab);
  capsuleRow->addWidget(_tabularTab);
  blockColumn->addWidget(capsule, 0, Qt::AlignLeft);

  auto* areaHost = new QWidget(_block);
  _areaHost = areaHost;
  _area = new QStackedLayout(areaHost);
  _calendarArea = new QWidget(areaHost);
  _calendarColumn = new QVBoxLayout(_calendarArea);
  _calendarColumn->setContentsMargins(0, 0, 0, 0);
  _tableArea = new QWidget(areaHost);
  auto* tableColumn = new QVBoxLayout(_tableArea);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  _area->addWidget(_calendarArea);
  _area->addWidget(_tableArea);
  blockColumn->addWidget(areaHost);
  _legend = new SessionLegendWidget(_block);
  blockColumn->addWidget(_legend);
  // _sizeForTab addresses this stretch, and the one closing the outer column, as the last item of
  // its layout. Widgets added later have to go before it.
  blockColumn->addStretch(1);
  column->addWidget(_block);
  column->addStretch(1);

  // Made before the callback below is registered, since that callback positions the card.
  _resetCard = _buildResetProtocolOverlay();
  design::follow(this, [this, column, blockColumn] {
    // In line with the panel's "Treatment Schedule" title above it.
    column->setContentsMargins(qRound(design::w(24)), 0, qRound(design::w(24)), 0);
    blockColumn->setSpacing(qRound(design::h(8)));
    _sizeForTab();
    _updateResetCard();
    // The legend's height, which the room under the table is measured against, stands once laid out.
    QTimer::singleShot(0, this, [this] { _sizeForTab(); });
  });

  auto& hub = patientController();
  // Only while the page lives: the connection goes with it.
  connect(&hub, &PatientController::patientSessionsV3Changed, this, [this] {
    // Both calls are made whichever tab is up: the month view returns early on the table tab and
    // the table on the calendar tab, so at most one of them is rebuilt.
    _syncV3SessionsFromController();
    _rebuildTable();
  });
  connect(_callbacks.values, &PatientPanelValues::showResetPopUpCalendarChanged, this,
          &CalendarViewPage::_updateResetCard);
  _rebuild();
  // The load starts after the first frame.
  QTimer::singleShot(0, this, [this] { getSessions(); });
}

// A fingerprint of what the month view was built from: id, status and time of each session, joined
// by bars, with "null" for a missing id. A changed status gives a new key and so a new view; a
// change of duration alone does not.
QString CalendarViewPage::monthViewKey() const {
  QStringList parts;
  for (const PatientCalendarNewSession& s : _calendarSessions) {
    parts << s.id.value_or(QStringLiteral("null")) + QLatin1Char(':') + s.status + QLatin1Char(':') +
                 s.scheduledAt.text();
  }
  return parts.join(QLatin1Char('|'));
}

void CalendarViewPage::setSelectedTab(int tab) {
  if (tab == _selectedTab) return;
  _selectedTab = tab;
  _rebuild();
}

QCoro::Task<> CalendarViewPage::getSessions() {
  // The page can be destroyed while the fetch is pending, so members may be touched after the
  // await only once this pointer has been checked.
  QPointer<CalendarViewPage> self(this);
  // While this is set, a sync triggered by the controller's signal stores the sessions but leaves
  // the month view alone; the _rebuild at the end then builds it once.
  _isLoading = true;
  _rebuild();
  auto& hub = patientController();
  if (hub.selectedPatient()) {
    co_await hub.fetchPatientProtocolSessionsV3(hub.selectedPatient()->data.id);
    if (!self) co_return;
    _syncV3SessionsFromController();
  } else {
    // Without a patient there is nothing to fetch, and the page goes on to show an empty calendar
    // or table.
    _calendarSessions.clear();
  }
  _isLoading = false;
  _rebuild();
  emit sessionsLoaded();
}

void CalendarViewPage::_syncV3SessionsFromController() {
  QList<PatientCalendarNewSession> copies = patientController().patientSessionsV3();
  if (copies.isEmpty()) {
    _calendarSessions.clear();
  } else {
    _calendarSessions = std::move(copies);
    // Takes the first and last entries as the range, so the controller's list has to be in order
    // of time. An empty list leaves the earlier range in place.
    _minDate = _calendarSessions.first().scheduledAt.toDateTime();
    _maxDate = _calendarSessions.last().scheduledAt.toDateTime();
  }
  if (!_isLoading) _rebuildMonthView(false);
}

// Picks the month to open on: the current one if it holds a session, otherwise that of the nearest
// later session, otherwise that of the latest earlier one. On 10 March with sessions on 5
// February, 2 April and 20 April it answers 2 April; with only the February one, 5 February.
QDate CalendarViewPage::_computeInitialDisplayDate() const {
  const QDateTime now = ScheduleClock::now();
  const QDate today = now.date();
  if (_calendarSessions.isEmpty()) return today;
  for (const PatientCalendarNewSession& s : _calendarSessions) {
    const QDate day = s.scheduledDate();
    if (day.year() == today.year() && day.month() == today.month()) return today;
  }
  std::optional<QDate> nextAfter;
  std::optional<QDate> lastBefore;
  for (const PatientCalendarNewSession& s : _calendarSessions) {
    const QDate day = s.scheduledDate();
    // A session dated today was already answered by the loop above, so strict comparisons are
    // enough.
    if (day > today && (!nextAfter || day < *nextAfter)) nextAfter = day;
    if (day < today && (!lastBefore || day > *lastBefore)) lastBefore = day;
  }
  if (nextAfter) return *nextAfter;
  if (lastBefore) return *lastBefore;
  return today;
}

void CalendarViewPage::_sizeForTab() {
  const bool table = _selectedTab == 1;
  const int block = qMax(qRound(design::h(kMinBlockHeight)), qRound(design::h(kBlockHeight)));
  const int area = qRound(design::h(kContentHeight));
  // The calendar keeps its size; the table takes all the height below the
  // switch, so its rows do not scroll in a box above an empty panel.
  _block->setMinimumHeight(block);
  // QWIDGETSIZE_MAX lifts the limit for the table; on the calendar tab minimum and maximum are
  // equal, which fixes the height.
  _block->setMaximumHeight(table ? QWIDGETSIZE_MAX : block);
  _areaHost->setMinimumHeight(area);
  _areaHost->setMaximumHeight(table ? QWIDGETSIZE_MAX : area);
  // The spare height has to be passed down through both nested columns. In each, the growing
  // widget and the closing stretch swap the factors 1 and 0, so the empty stretch never competes
  // with the table.
  for (auto [column, grows] : {std::pair{static_cast<QBoxLayout*>(layout()), static_cast<QWidget*>(_block)},
                               std::pair{static_cast<QBoxLayout*>(_block->layout()), _areaHost}}) {
    column->setStretch(column->indexOf(grows), table ? 1 : 0);
    column->setStretch(column->count() - 1, table ? 0 : 1);
  }
  // Reaching the panel's foot, the table's last rows would pass under the help
  // button; only the legend shares that band with it.
  const int beside = _legend->sizeHint().height() + _block->layout()->spacing();
  // Only what the legend and the spacing do not already cover is added. If the button reserved 90
  // pixels and they took 38, the margin would be 52; if they took more than 90, it would be 0.
  const int underTable = table ? qMax(0, HelpFloatingButton::reservedHeight() - beside) : 0;
  // Changes the bottom margin only and keeps the side margins set by the scaling callback. That
  // callback resets the bottom to 0, so it has to call this method afterwards.
  QMargins margins = layout()->contentsMargins();
  margins.setBottom(underTable);
  layout()->setContentsMargins(margins);
}

// Brings the widgets in line with _isLoading and _selectedTab. Content is built only after loading
// and only for the visible tab; the hidden one may be out of date until a switch comes through
// here again.
void CalendarViewPage::_rebuild() {
  _spinner->setVisible(_isLoading);
  _block->setVisible(!_isLoading);
  _sizeForTab();
  _calendarTab->setSelected(_selectedTab == 0);
  _tabularTab->setSelected(_selectedTab == 1);
  _area->setCurrentWidget(_selectedTab == 0 ? _calendarArea : _tableArea);
  if (!_isLoading) {
    if (_selectedTab == 0) _rebuildMonthView(false);
    else _rebuildTable();
  }
  _updateResetCard();
}

void CalendarViewPage::_rebuildMonthView(bool force) {
  if (_selectedTab != 0) return;
  const QString key = monthViewKey();
  // An unchanged key keeps the existing view, and with it the month the doctor has paged to; a new
  // view would jump back to the initial date.
  if (!force && _monthView && key == _builtKey) return;
  _builtKey = key;
  if (_monthView) {
    // Hidden at once because the deferred delete leaves the old view in the layout until the event
    // loop runs, and a hidden widget takes no room there.
    _monthView->hide();
    _monthView->deleteLater();
  }
  // Never an empty range.
  if (_minDate == _maxDate) _maxDate = _minDate.addSecs(86400);
  auto* hint = new QWidget;
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 0, 0, 0);
  auto* hintIcon = showLocalSvg(QStringLiteral("assets/images/ic_info_outline.svg"), design::r(16), design::r(16),
                                QColor::fromRgba(AppColors::kInfoIcon));
  hintRow->addWidget(hintIcon);
  design::follow(hint, [hintRow, hintIcon] {
    hintRow->setSpacing(qRound(design::w(6)));
    const int icon = qRound(design::r(16));
    hintIcon->setFixedSize(icon, icon);
  });
  auto* hintText = makeScaledLabel(QStringLiteral("Tap on the session in calendar date to see/edit sessions details."), 13,
                         QFont::Medium, AppColors::kInfoIcon, hint);
  hintText->setObjectName(QStringLiteral("calendar_hint"));
  hintRow->addWidget(hintText);

  // The callbacks are stored in the view and reach the page through this guarded pointer; if the
  // page is gone, they fall back to empty data or do nothing.
  QPointer<CalendarViewPage> self(this);
  SessionMonthView::Params params;
  params.minDate = _minDate.date();
  params.maxDate = _maxDate.date();
  // Its range only frames the sessions for paging; every day of the shown month answers.
  params.refusesOutsideRange = false;
  params.displayDate = _computeInitialDisplayDate();
  // Reads the sessions and the shown month when a cell is requested, not when the view is made, so
  // cells built later use the page's current data.
  params.cellBuilder = [self](const QDate& day, QWidget* parent) -> QWidget* {
    const QList<PatientCalendarNewSession> none;
    const MonthCellSpec spec =
        monthCellSpecFor(day, self ? self->_calendarSessions : none, self ? self->_shownMonth : 0,
                         ScheduleClock::today());
    return new MonthCellWidget(day, spec, parent);
  };
  params.onTap = [self](bool header, std::optional<QDate> day) {
    if (self) self->_onCalendarTap(header, day);
  };
  params.onViewChanged = [self](const QList<QDate>& dates) {
    // With six weeks shown the eleventh date always lies in the shown month.
    if (self && dates.size() > 10) self->_shownMonth = dates.at(10).month();
  };
  params.headerAccessory = hint;
  _monthView = new SessionMonthView(std::move(params), _calendarArea);
  _calendarColumn->addWidget(_monthView);
}

void CalendarViewPage::_rebuildTable() {
  if (_selectedTab != 1) return;
  // Unlike the month view, the table is replaced on each call without comparing its content.
  if (_tableContent) {
    _tableContent->hide();
    _tableContent->deleteLater();
  }
  auto* content = new QWidget(_tableArea);
  content->setObjectName(QStringLiteral("current_protocol_table_content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  const QList<SessionTableRow> rows = _buildCurrentProtocolTableRowsFromV3(patientController().patientSessionsV3());
  if (rows.isEmpty()) {
    column->addStretch(1);
    auto* first = makeScaledLabel(QStringLiteral("No sessions to show."), 15, QFont::DemiBold, AppColors::kScheduleDark, content);
    first->setObjectName(QStringLiteral("table_empty_title"));
    first->setAlignment(Qt::AlignCenter);
    column->addWidget(first);
    auto* second =
        makeScaledLabel(QStringLiteral("Only Completed, in progress and missed sessions are listed here in the tabular view."), 13,
              QFont::Normal, AppColors::kMutedText, content);
    second->setObjectName(QStringLiteral("table_empty_note"));
    second->setAlignment(Qt::AlignCenter);
    column->addWidget(second);
    column->addStretch(1);
  } else {
    QPointer<CalendarViewPage> self(this);
    SessionProtocolTable::Params params;
    params.rows = rows;
    // The index counts rows of the filtered and sorted list. The handler derives that list again
    // from the controller, so both must use _getTableCurrentSessions; a change of the sessions
    // rebuilds the table and its indexes.
    params.onView = [self](int index) {
      if (self) self->_onCurrentProtocolSessionTap(index);
    };
    params.fillsHeight = true;
    params.showReport = true;
    params.onReportGenerated = &ScheduleChange::refreshCurrentProtocolSessions;
    column->addWidget(new SessionProtocolTable(std::move(params), content), 1);
  }
  _tableContent = content;
  _tableArea->layout()->addWidget(content);
}

void CalendarViewPage::_onCalendarTap(bool header, std::optional<QDate> day) {
  if (header || !day) return;
  // Leading and trailing days of the neighbouring months never open anything.
  if (day->month() != _shownMonth) return;
  QList<PatientCalendarNewSession> onDay;
  for (const PatientCalendarNewSession& s : _calendarSessions) {
    if (s.scheduledDate() == *day) onDay << s;
  }
  // A day without sessions opens nothing, and the flag keeps a second tap from stacking another
  // dialog on the first.
  if (onDay.isEmpty() || _isDialogOpen || window() == nullptr) return;
  _isDialogOpen = true;
  QPointer<CalendarViewPage> self(this);
  SessionDetailsDialog::Params params;
  params.sessions = onDay;
  params.date = *day;
  params.onRefresh = &ScheduleChange::refreshCurrentProtocolSessions;
  params.canViewSessionInsights = &CalendarViewPage::_isViewableCurrentSession;
  params.onViewSessionInsights = [self](SessionDetailsDialog* dialog,
                                        PatientCalendarNewSession session) -> QCoro::Task<> {
    // The dialog may be closed while the session loads, so it is checked again before it is used
    // after the await.
    QPointer<SessionDetailsDialog> shown(dialog);
    if (!self) co_return;
    // Translates the session into its table index, so that opening from the dialog passes the same
    // checks as opening from a row. A session that is not in the table leaves the dialog open.
    const QList<PatientCalendarNewSession> table = _getTableCurrentSessions(patientController().patientSessionsV3());
    int index = -1;
    for (int i = 0; i < table.size(); ++i) {
      if (table[i].sessionInstanceId == session.sessionInstanceId) {
        index = i;
        break;
      }
    }
    if (index < 0) co_return;
    // The dialog stays up during the loading and is closed afterwards, also if the review was not
    // opened in the end.
    co_await self->_onCurrentProtocolSessionTap(index);
    if (shown) shown->_closeThisDialog();
  };
  _dialog = SessionDetailsDialog::showOver(window(), std::move(params));
  // Cleared when the dialog object is destroyed, so a new one can open only after the old one is
  // gone.
  connect(_dialog, &QObject::destroyed, this, [this] { _isDialogOpen = false; });
}

QCoro::Task<> CalendarViewPage::_onCurrentProtocolSessionTap(int index) {
  auto& hub = patientController();
  const QList<PatientCalendarNewSession> table = _getTableCurrentSessions(hub.patientSessionsV3());
  if (index < 0 || index >= table.size()) co_return;
  const PatientCalendarNewSession session = table[index];
  // Missed sessions have a row too but no review, so an index that is in range is not enough.
  if (!session.sessionInstanceId || !_isViewableCurrentSession(session)) co_return;
  const QString patientId = hub.selectedPatient() ? hub.selectedPatient()->data.id : QString();
  const QString instanceId = session.sessionInstanceId->trimmed();
  // What the review's back action needs, read while the page surely lives.
  PatientPanelValues* values = _callbacks.values;
  const QString pageKey = objectName();
  const int tab = _selectedTab;
  // The review opens only on this session under this patient; a later pick wins.
  const auto stillAsked = [&hub, patientId, instanceId] {
    // Uses captured values and the controller but no page member, so it still works if the page is
    // destroyed during an await. If session B is picked while A is loading, the controller holds
    // B's id and the call for A ends here.
    return hub.isPatientOnScreen(patientId) && hub.sessionInstanceData().data.id.trimmed() == instanceId;
  };
  co_await hub.fetchSessionInstance(*session.sessionInstanceId);
  if (!stillAsked()) co_return;
  co_await hub.patientDetailsController(patientId);
  if (!stillAsked()) co_return;
  // Stored before the page change, because a page built on the way back takes the tab from there
  // in its constructor.
  values->rememberScheduleTab(pageKey, tab);
  hub.changePatientScreenPage(2, false);
}

bool CalendarViewPage::_isShownInCurrentTable(const PatientCalendarNewSession& session) {
  const QString upper = session.status.toUpper();
  // The status is compared in upper case, so its spelling in the data may vary in case. Missed
  // sessions are the one difference from _isViewableCurrentSession: they are listed but cannot be
  // opened.
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
         upper == QLatin1String("PARTIALLY_COMPLETED") || upper == QLatin1String("MISSED");
}

bool CalendarViewPage::_isViewableCurrentSession(const PatientCalendarNewSession& session) {
  const QString upper = session.status.toUpper();
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
         upper == QLatin1String("PARTIALLY_COMPLETED");
}

QList<PatientCalendarNewSession> CalendarViewPage::_getTableCurrentSessions(
    const QList<PatientCalendarNewSession>& sessions) {
  QList<PatientCalendarNewSession> shown;
  for (const PatientCalendarNewSession& s : sessions) {
    if (_isShownInCurrentTable(s)) shown << s;
  }
  // Stable, so sessions at the same time keep the controller's order and an index means the same
  // session each time the list is derived from the same data.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
  return shown;
}

QList<SessionTableRow> CalendarViewPage::_buildCurrentProtocolTableRowsFromV3(
    const QList<PatientCalendarNewSession>& sessions) {
  QList<SessionTableRow> rows;
  for (const PatientCalendarNewSession& s : _getTableCurrentSessions(sessions)) {
    SessionTableRow row;
    row.day = s.scheduledDate();
    row.sessionNo = s.number;
    row.current = ScheduleChange::currentText(s.tdcsCurrent);
    // 30 becomes "30 min" and 0 becomes "0 min", while a negative duration shows as "-".
    row.duration = s.duration > 0 ? QString::number(s.duration) + QStringLiteral(" min")
                   : s.duration == 0 ? QStringLiteral("0 min")
                                     : QStringLiteral("-");
    row.eeg = s.preEEG || s.postEEG;
    row.status = s.status;
    row.isViewable = _isViewableCurrentSession(s);
    row.sessionInstanceId = s.sessionInstanceId;
    row.sessionReportId = resolveSessionReportId(s.metadata, s.sessionReportId);
    rows << row;
  }
  return rows;
}

QWidget* CalendarViewPage::_buildResetProtocolOverlay() {
  // A child of the page but in no layout: _updateResetCard alone gives it its place and
  // visibility, so it can lie over the content.
  auto* card = new ResetCard(this);
  card->setObjectName(QStringLiteral("reset_protocol_card"));
  auto* column = new QVBoxLayout(card);
  auto* question = makeScaledLabel(QStringLiteral("Are you sure you want to reset\nthe treatment protocol?"), 17, QFont::DemiBold,
                         AppColors::kScheduleDark, card);
  question->setAlignment(Qt::AlignCenter);
  column->addWidget(question);
  auto* row = new QHBoxLayout;
  design::follow(card, [column, row] {
    const int pad = qRound(design::w(28));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(qRound(design::h(18)));
    row->setSpacing(qRound(design::w(12)));
  });
  QPointer<CalendarViewPage> self(this);
  // The destructive answer in red, the safe one outlined as every question's safe answer is.
  const auto button = [&](const QString& label, bool safe, const char* name, std::function<void()> onTap) {
    NewAppButton::Params params;
    params.label = label;
    params.color = QColor::fromRgba(safe ? AppColors::kWhite : AppColors::kScheduleDanger);
    if (safe) {
      params.borderColor = QColor::fromRgba(AppColors::kDialogCancelBorder);
      params.textColor = QColor::fromRgba(AppColors::kDialogCancelText);
      params.isFilled = false;
    }
    params.fontSize = 15;
    params.fontWeight = QFont::DemiBold;
    params.radius = 20;
    params.width = design::w(120);
    params.height = design::h(40);
    params.onTap = std::move(onTap);
    auto* made = new NewAppButton(std::move(params), card);
    made->setObjectName(QString::fromLatin1(name));
    row->addWidget(made);
    return made;
  };
  button(QStringLiteral("Yes"), false, "reset_protocol_yes", [self] {
    if (self) self->_resetProtocol();
  });
  const auto cancel = [self] {
    // Only lowers the shared flag; the signal that follows reaches _updateResetCard, which hides
    // the card.
    if (self) self->_callbacks.values->setShowResetPopUpCalendar(false);
  };
  // The same cancel function serves the button and the key handling, so both ways out behave
  // alike.
  holdConfirmKeys(card, button(QStringLiteral("Cancel"), true, "reset_protocol_cancel", cancel), cancel);
  column->addLayout(row);
  card->hide();
  return card;
}

QCoro::Task<> CalendarViewPage::_resetProtocol() {
  // The page's members are used only here, ahead of the first await. What follows goes through the
  // shared controllers and does not depend on the page still existing.
  _callbacks.values->setShowResetPopUpCalendar(false);
  co_await protocolController().deleteProtocol();
  // The protocol that still exists after a failure is shown again.
  auto* hub = Registry::instance().find<PatientController>();
  if (hub != nullptr && hub->selectedPatient()) co_await hub->fetchPatientProtocolSessionsV3(hub->selectedPatient()->data.id);
}

void CalendarViewPage::_updateResetCard() {
  // Held back during loading, when the block it is placed over is hidden; _rebuild calls this
  // again once the sessions are there.
  const bool shown = !_isLoading && _callbacks.values->showResetPopUpCalendar();
  _resetCard->setVisible(shown);
  if (!shown) return;
  _resetCard->adjustSize();
  const QSize size = _resetCard->sizeHint().expandedTo(QSize(qRound(design::w(420)), qRound(design::h(170))));
  // The size is at least 420 by 170 design units and grows with the text. Across a page 1000
  // pixels wide, a card of 420 starts at (1000 - 420) / 2 = 290; the vertical position is worked
  // out from the block's height, not the page's.
  _resetCard->setGeometry(QRect(QPoint((width() - size.width()) / 2, (_block->height() - size.height()) / 2), size));
  _resetCard->raise();
}

void CalendarViewPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the card, so it has to be placed again whenever the page changes size.
  _updateResetCard();
}

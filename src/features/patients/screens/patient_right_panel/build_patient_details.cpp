/*
 * Keeps the right panel in step with the selected patient and the panel's shared view values.
 * Changes of patient, sessions, tab or past-protocols flag lead to _rebuild(), which makes a new
 * header, picks the page for the tab and lets _placeContent() share out the spare height. A page
 * is identified by a string key and survives rebuilds while that key stays the same. Tab and
 * past-protocols taps don't swap pages themselves: they write the shared values, whose change
 * signals bring control back to _rebuild().
 */
#include "features/patients/screens/patient_right_panel/build_patient_details.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "state/patients/past_protocols_filter.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"
#include "features/patients/screens/patient_right_panel/past_protocols_table_page.h"
#include "features/patients/screens/patient_right_panel/session_schedule_stats_bar.h"
#include "features/patients/screens/patient_right_panel/reports/reports_list_screen.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/page_placeholder.h"

namespace {
const QString kResetRefused =
    QStringLiteral("Patient is currently online. Please take the patient offline to reset the protocol.");
}  // namespace

// The column keeps a fixed order: header, schedule block, page, trailing stretch. The closing
// _rebuild() is needed because the signals only report later changes, while a patient may already
// be selected.
BuildPatientDetails::BuildPatientDetails(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("build_patient_details"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);

  _scheduleBlock = new QWidget(this);
  _scheduleBlock->setObjectName(QStringLiteral("treatment_schedule_block"));
  auto* block = new QVBoxLayout(_scheduleBlock);
  auto* title = new QLabel(QStringLiteral("Treatment Schedule"), _scheduleBlock);
  title->setObjectName(QStringLiteral("treatment_schedule_title"));
  block->addWidget(title);
  block->addWidget(makeDivider(_scheduleBlock));
  auto* stats = new SessionScheduleStatsBar(patientPanelValues().editProtocolCalendar(), _scheduleBlock);
  design::follow(this, [this, block, title, stats] {
    _column->setSpacing(qRound(design::h(12)));
    block->setContentsMargins(qRound(design::w(24)), 0, qRound(design::w(24)), 0);
    QFont font = title->font();
    font.setPixelSize(qMax(8, qRound(design::sp(18))));
    font.setBold(true);
    title->setFont(font);
    stats->setMinimumHeight(qRound(design::h(64)));
    // A boxed page has a fixed height, which the layout can't adjust, so it is set again here
    // along with the other scaled sizes.
    _fitBox();
  });
  // The bar is the connection's context object, so the connection ends with it and the captured
  // pointer is not used afterwards.
  connect(&patientPanelValues(), &PatientPanelValues::editProtocolCalendarChanged, stats,
          [stats] { stats->setHideActions(patientPanelValues().editProtocolCalendar()); });
  block->addWidget(stats);
  _column->addWidget(_scheduleBlock);
  _column->addStretch(1);

  auto& hub = patientController();
  auto& values = patientPanelValues();
  for (auto changed : {&PatientController::selectedPatientChanged, &PatientController::patientSessionsV3Changed,
                       &PatientController::pastSessionsChanged}) {
    connect(&hub, changed, this, &BuildPatientDetails::_rebuild);
  }
  connect(&values, &PatientPanelValues::selectedScheduleViewChanged, this, &BuildPatientDetails::_rebuild);
  connect(&values, &PatientPanelValues::showPastProtocolsTableFromScheduleChanged, this, &BuildPatientDetails::_rebuild);
  _rebuild();
}

// Without a patient or a protocol, the header and page go and the schedule block is hidden.
// Otherwise the header is replaced on every call, while the page is replaced only when its key
// changes, so state worth keeping belongs in the page, not in the header.
void BuildPatientDetails::_rebuild() {
  auto& hub = patientController();
  auto& values = patientPanelValues();
  const auto& patient = hub.selectedPatient();
  // Parts shown before go after the event that changed them, not during it:
  // a tap in the old header may be what asked for this.
  const auto drop = [](QWidget* widget) {
    if (widget == nullptr) return;
    // Hiding takes the widget out of view and frees its room in the layout at once; it stays a
    // layout item until it is deleted.
    widget->hide();
    widget->deleteLater();
  };
  if (!patient) {
    drop(_header);
    drop(_content);
    // _content still points at the dropped page until the event loop deletes it. If the key
    // stayed, choosing the same patient again before then would match, say, "calendar-7" and keep
    // a page that is about to vanish.
    _contentKey.clear();
    _scheduleBlock->hide();
    _placeContent();
    return;
  }
  const QString id = patient->data.id;
  if (!id.isEmpty() && id != _pastProtocolsAskedFor) {
    // The id is stored before the request because pastSessionsChanged leads back here: a rebuild
    // during or after the fetch finds the same id and doesn't ask again. Only the last id is
    // remembered, so going from patient A to B and back to A asks three times.
    _pastProtocolsAskedFor = id;
    hub.fetchPastSessions(id);
  }
  if (!hub.patientHasProtocol(*patient)) {
    drop(_header);
    drop(_content);
    _contentKey.clear();
    _scheduleBlock->hide();
    _placeContent();
    return;
  }
  const int tab = values.selectedScheduleView();
  const bool pastPage = values.showPastProtocolsTableFromSchedule();
  // This also decides whether the schedule block is visible: it belongs to the calendar of the
  // sessions tab, not to the past-protocols page.
  const bool showResetProtocol = tab == PatientPanelValues::sessionsTab && !pastPage;
  const bool hasPastProtocols = !getFilteredPastProtocols(hub.pastSessions()).isEmpty();

  // The guarded pointer turns a header callback that runs after this panel is destroyed into a
  // no-op.
  QPointer<BuildPatientDetails> self(this);
  PatientDetailsRightPanelHeaderCallbacks callbacks{
      [self] {
        if (self) self->onViewPastProtocols();
      },
      [self] {
        if (self) self->onResetProtocol();
      },
      [self](int i) -> QCoro::Task<> {
        if (self) co_await self->onTabSelected(i);
      }};
  drop(_header);
  _header = new PatientDetailsRightPanelHeader(*patient, tab, std::move(callbacks), showResetProtocol, hasPastProtocols,
                                               this);
  // The old header is still in the layout, hidden, until its deletion. For that moment the order
  // is new header 0, old header 1, schedule block 2, which is why pages are placed by looking up
  // the block's index and not by a fixed number.
  _column->insertWidget(0, _header);
  _scheduleBlock->setVisible(showResetProtocol);

  switch (tab) {
    case PatientPanelValues::sessionsTab:
      if (pastPage) {
        // The prefix separates the two pages of this tab and the id separates patients, so a
        // change of either builds a fresh page.
        _setSchedulePage(QStringLiteral("past-protocols-") + id, [](const QString& key, QWidget* parent) -> QWidget* {
          return new PastProtocolsTablePage(
              key, [] { patientPanelValues().setShowPastProtocolsTableFromSchedule(false); }, parent);
        });
      } else {
        _setSchedulePage(QStringLiteral("calendar-") + id, [](const QString& key, QWidget* parent) -> QWidget* {
          return new CalendarViewPage(key, CalendarViewPageCallbacks{&patientPanelValues()}, parent);
        });
      }
      break;
    case PatientPanelValues::reportsTab:
      // This key carries no patient id, so the same list widget stays when another patient is
      // chosen on this tab.
      _setSchedulePage(
          QStringLiteral("reports_list_screen"),
          [](const QString&, QWidget* parent) -> QWidget* { return ReportsListScreen::fullSection(parent); }, true);
      break;
    case PatientPanelValues::detailsTab:
      _setDetailsTab(QStringLiteral("patient_details_tab_content-") + id, *patient);
      break;
    default:
      drop(_content);
      _contentKey.clear();
  }
  _placeContent();
}

// Has to run after the page and its key are settled, since it judges by both. Going from reports
// to the calendar moves the stretch from the trailing item to the page and emits once; going on
// from the calendar to the details emits nothing, as both fill.
void BuildPatientDetails::_placeContent() {
  // The trailing stretch keeps short content at the top; a page that fills
  // takes its place. A dropped page loses its key at once, its widget later.
  const bool fills = !_contentKey.isEmpty() && (qobject_cast<CalendarViewPage*>(_content.data()) != nullptr ||
                                                 qobject_cast<PastProtocolsTablePage*>(_content.data()) != nullptr ||
                                                 qobject_cast<PatientDetailsTabContent*>(_content.data()) != nullptr);
  if (_content) {
    const int at = _column->indexOf(_content);
    if (at >= 0) _column->setStretch(at, fills ? 1 : 0);
  }
  // Header, block and pages are all inserted ahead of the trailing stretch, so it is always the
  // last item.
  _column->setStretch(_column->count() - 1, fills ? 0 : 1);
  if (fills == _fillsHeight) return;
  _fillsHeight = fills;
  emit fillsHeightChanged();
}

void BuildPatientDetails::_setContent(const QString& key, const QString& title, bool boxed) {
  // The same key keeps the page as it is; a new key starts it afresh.
  if (_content && key == _contentKey) return;
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _contentKey = key;
  auto* page = new PagePlaceholder(key, title, this);
  if (!boxed) page->setMinimumHeight(qRound(design::h(360)));
  _content = page;
  _contentBoxed = boxed;
  _fitBox();
  _column->insertWidget(_column->indexOf(_scheduleBlock) + 1, page);
}

// Does nothing for an unboxed page, so callers set _content and _contentBoxed first. With a height
// factor of 0.9, a box of 620 becomes 558.
void BuildPatientDetails::_fitBox() {
  if (_content && _contentBoxed) _content->setFixedHeight(qRound(design::h(kTabContentHeight)));
}

// The top-level window is known for sure only once the panel is shown inside it, so the resize
// filter is installed here and moves along if the panel turns up in another window. A panel that
// is its own window isn't watched.
void BuildPatientDetails::showEvent(QShowEvent* event) {
  QWidget* top = window();
  if (top != this && top != _watchedWindow) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    _watchedWindow->installEventFilter(this);
  }
  _fitBox();
  QWidget::showEvent(event);
}

bool BuildPatientDetails::eventFilter(QObject* watched, QEvent* event) {
  // The box follows the window's height, as everything else scaled by it does.
  if (watched == _watchedWindow && event->type() == QEvent::Resize) _fitBox();
  // The event is only observed and passed on, so the window still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void BuildPatientDetails::_setSchedulePage(const QString& key,
                                           const std::function<QWidget*(const QString&, QWidget*)>& make, bool boxed) {
  // The same key keeps the page and its state; another patient gets a fresh one.
  if (_content && key == _contentKey) return;
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _contentKey = key;
  _content = make(key, this);
  _contentBoxed = boxed;
  _fitBox();
  // Inserting right after the schedule block puts the new page above the old one, which is hidden
  // but may still be in the layout.
  _column->insertWidget(_column->indexOf(_scheduleBlock) + 1, _content);
}

void BuildPatientDetails::_setDetailsTab(const QString& key, const PatientInformationData& patient) {
  if (_content && key == _contentKey) {
    // Unlike the other pages, a kept details form is handed the current patient on each rebuild,
    // because new data for the same patient doesn't change the key.
    if (auto* tab = qobject_cast<PatientDetailsTabContent*>(_content.data())) tab->setPatient(patient);
    return;
  }
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _contentKey = key;
  auto* tab = new PatientDetailsTabContent(patient, this);
  _content = tab;
  // The form scrolls in whatever height the panel has, not in a box with room to spare below.
  _contentBoxed = false;
  _fitBox();
  _column->insertWidget(_column->indexOf(_scheduleBlock) + 1, tab);
}

QCoro::Task<> BuildPatientDetails::onViewPastProtocols() {
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  // A refusal leaves both values untouched, so the panel stays where it was.
  if (!mayLeave) co_return;
  auto& values = patientPanelValues();
  values.setSelectedScheduleView(PatientPanelValues::sessionsTab);
  // The past-protocols page needs both values: the flag has an effect only while the sessions tab
  // is selected.
  values.setShowPastProtocolsTableFromSchedule(true);
}

// Only asks for the reset pop-up through the shared value; the protocol isn't changed here. The
// online check goes by patientId, while page keys and the past-sessions request use the record's
// id, so the two must not be swapped.
void BuildPatientDetails::onResetProtocol() {
  auto& hub = patientController();
  const auto& patient = hub.selectedPatient();
  if (!patient) return;
  // A reset under a running or connected app would pull the protocol from under it.
  if (hub.isPatientOnline(patient->data.patientId)) {
    showInfo(kResetRefused);
    return;
  }
  patientPanelValues().setShowResetPopUpCalendar(true);
}

QCoro::Task<> BuildPatientDetails::onTabSelected(int tab) {
  // A tap on the current tab ends here, before the question about unsaved edits could come up.
  if (tab == patientPanelValues().selectedScheduleView()) co_return;
  const bool mayLeave = co_await confirmLeaveIfEditingPatientDetails();
  if (!mayLeave) co_return;
  patientPanelValues().setSelectedScheduleView(tab);
  // The reports list loads the patient's reports afresh.
  if (tab == PatientPanelValues::reportsTab) patientController().clearPatientReports();
}

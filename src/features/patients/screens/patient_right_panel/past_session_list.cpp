/*
 * Lists past protocols as cards, each with a date range, a report button and a table of its
 * sessions. The list is built once from the protocols handed to the constructor; showing newer
 * data takes a new widget. One status filter decides both which protocols get a card and which
 * sessions get a row. Taps on a session or on the report button store their choice in shared
 * controllers and switch the patient screen page, and a finished report asks the controller to
 * fetch the sessions again.
 */
#include "features/patients/screens/patient_right_panel/past_session_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/session_day.h"
#include "data/models/report_generation_utils.h"
#include "core/utils/snackbar.h"
#include "state/patients/patient_controller.h"
#include "state/patients/schedule_change.h"
#include "state/sessions/session_review_values.h"
#include "features/patients/widgets/patient_data_refresh_binding.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "state/clinical_report_controller.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/hover_info_tooltip.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/rounded_fill.h"
#include "kit/widgets/patient_data_refresh_button.h"
#include "kit/widgets/scroll_to_top_button.h"

namespace {
using namespace std::chrono_literals;
constexpr int kPastScrollToTopThreshold = 5;
constexpr auto kScrollToTopHideAfter = 2000ms;

QString _dayText(const QDate& day) { return day.toString(QStringLiteral("dd/MM/yy")); }
// The day a planned session was held, or is planned for when it has not run.
QDate _planDay(const AllSessionPlan& plan) {
  // A plan without a run has no start or end time, so its scheduled day is the only one to show.
  if (!plan.sessionInstance) return SessionDay::ofSchedule(plan.date);
  const SessionInstance& run = *plan.sessionInstance;
  return *SessionDay::held(run.startedAt, plan.date, SessionReviewValues::wireTimeOf(run.endedAt));
}

}  // namespace

// Other statuses, such as a session still scheduled, are left out. The constructor uses the same
// test, so a protocol gets a card only if its table would have at least one row.
bool PastSessionList::_isShownInPastTable(const AllSessionPlan& plan) {
  const QString upper = plan.status.toUpper();
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
         upper == QLatin1String("PARTIALLY_COMPLETED") || upper == QLatin1String("MISSED");
}

QList<AllSessionPlan> PastSessionList::_getSessionPlansForTable(const PastSessionModel::Datum& protocol) {
  QList<AllSessionPlan> shown;
  for (const AllSessionPlan& plan : protocol.sessionPlan) {
    if (_isShownInPastTable(plan)) shown << plan;
  }
  // Sorting is by planned date, oldest first, and plans with equal dates keep their incoming
  // order. Row numbers and the index of a tapped row both depend on this order being the same at
  // each call.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  return shown;
}

// The value may arrive as several JSON types: 30 gives "30 min", 0 gives "-", the text "45" gives
// "45 min", and other text is shown trimmed as it is. Integers must be tested before is_number,
// which is true for them as well; a fraction such as 12.5 is shown without a unit.
QString PastSessionList::_formatPastSessionDuration(const json& duration) {
  if (duration.is_null()) return QStringLiteral("-");
  if (duration.is_number_integer()) {
    const qint64 n = duration.get<qint64>();
    return n < 1 ? QStringLiteral("-") : QString::number(n) + QStringLiteral(" min");
  }
  if (duration.is_string()) {
    const QString text = QString::fromStdString(duration.get<std::string>()).trimmed();
    if (text.isEmpty()) return QStringLiteral("-");
    bool whole = false;
    const qint64 n = text.toLongLong(&whole);
    return whole ? QString::number(n) + QStringLiteral(" min") : text;
  }
  if (duration.is_number()) return QString::number(duration.get<double>());
  return QString::fromStdString(duration.dump());
}

QString PastSessionList::_formatDateRange(const PastSessionModel::Datum& protocol) {
  QString range = _dayText(SessionDay::ofInstant(protocol.createdAt));
  // Returning here also protects the dereference below, since max_element on an empty list yields
  // the end iterator.
  if (protocol.sessionPlan.isEmpty()) return range;
  // The end of the range comes from the latest planned date among all plans, including those the
  // table leaves out. With the last row on 10 May and a plan still scheduled for 20 May, the range
  // ends on 20 May.
  const auto last = std::max_element(protocol.sessionPlan.cbegin(), protocol.sessionPlan.cend(),
                                     [](const auto& a, const auto& b) { return a.date < b.date; });
  return range + QStringLiteral("  -  ") + _dayText(_planDay(*last));
}

QList<SessionTableRow> PastSessionList::_buildPastProtocolTableRows(const PastSessionModel::Datum& protocol) {
  QList<SessionTableRow> rows;
  int number = 0;
  for (const AllSessionPlan& plan : _getSessionPlansForTable(protocol)) {
    SessionTableRow row;
    // Rows are ordered by planned date but show the day from _planDay, so a session held late can
    // show a later day than the row after it.
    row.day = _planDay(plan);
    // Numbers count only the rows shown: if the second of three plans is filtered out, the third
    // becomes number 2.
    row.sessionNo = ++number;
    row.status = plan.status;
    const QString upper = plan.status.toUpper();
    // MISSED is shown in the table but is not a run status, so such a row cannot be opened even
    // when it carries an instance.
    const bool runStatus = upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
                           upper == QLatin1String("PARTIALLY_COMPLETED");
    if (plan.sessionInstance) {
      const SessionInstance& instance = *plan.sessionInstance;
      row.current = ScheduleChange::currentText(instance.current);
      row.duration = _formatPastSessionDuration(instance.protocolDuration);
      row.eeg = instance.preEEG || instance.postEEG;
      row.isViewable = runStatus;
      row.sessionInstanceId = instance.id;
      row.sessionReportId = resolveSessionReportId(instance.metadata, instance.sessionReportId);
      // A string is unwrapped because dump() would put it in quotes: calm would show as "calm"
      // with the quotation marks. Other non-null values are shown as their JSON text.
      if (instance.observation.is_string()) {
        row.observation = QString::fromStdString(instance.observation.get<std::string>());
      } else if (!instance.observation.is_null()) {
        row.observation = QString::fromStdString(instance.observation.dump());
      }
    } else {
      // Without an instance only these two fields are set; the report id, observation and the rest
      // keep the row's defaults.
      row.current = QStringLiteral("-");
      row.duration = QStringLiteral("-");
    }
    rows << row;
  }
  return rows;
}

// The protocol is taken by value because the coroutine suspends below, and the card or list it
// came from may be gone when it resumes.
QCoro::Task<> PastSessionList::_onGenerateReport(PastSessionModel::Datum protocol) {
  auto* hub = Registry::instance().find<PatientController>();
  if (hub == nullptr || !hub->selectedPatient()) {
    showError(QStringLiteral("Invalid patient information"));
    co_return;
  }
  if (protocol.id.isEmpty()) {
    showError(QStringLiteral("Invalid protocol information"));
    co_return;
  }
  co_await hub->patientDetailsController(hub->selectedPatient()->data.id);
  // The controller is looked up again after the wait, since it may have left the registry
  // meanwhile and the old pointer would dangle.
  hub = Registry::instance().find<PatientController>();
  if (hub == nullptr) co_return;
  hub->changePatientScreenPage(4, false);
  // The registry keeps the first one; the report covers this protocol either way.
  Registry::instance().put(std::make_unique<ClinicalReportController>())->setProtocolId(protocol.id);
}

void PastSessionList::_onPastSessionTap(const AllSessionPlan& plan) {
  // A plan that never ran has no session data to open, so the tap is ignored.
  if (!plan.sessionInstance) return;
  auto& hub = patientController();
  // The tapped session is stored before the page changes, so it is in place when the page is
  // switched. The details load is only started here, not awaited, unlike in _onGenerateReport.
  hub.setPastSessionData(*plan.sessionInstance);
  if (hub.selectedPatient()) hub.patientDetailsController(hub.selectedPatient()->data.id);
  hub.changePatientScreenPage(3, false);
}

void PastSessionList::_refreshPastSessions() {
  auto& hub = patientController();
  // Nothing is fetched without a selected patient that has an id.
  if (hub.selectedPatient() && !hub.selectedPatient()->data.id.isEmpty()) {
    hub.fetchPastSessions(hub.selectedPatient()->data.id);
  }
}

PastSessionList::PastSessionList(QList<PastSessionModel::Datum> pastProtocols, double height, QWidget* parent)
    : QWidget(parent), _pastProtocols(std::move(pastProtocols)) {
  setObjectName(QStringLiteral("past_session_list"));
  // A height of zero or less leaves the size to the surrounding layout.
  if (height > 0) setFixedHeight(qRound(height));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("past_session_scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(_scroll);
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, qRound(design::w(8)), qRound(design::h(12)));
  list->setSpacing(qRound(design::h(16)));
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch(1);
  refreshRow->addWidget(makePatientDataRefreshButton(QString(), design::r(20), content));
  list->addLayout(refreshRow);
  for (int i = 0; i < _pastProtocols.size(); ++i) {
    const auto& protocol = _pastProtocols[i];
    // Numbers follow the position in the list, so a protocol without a card leaves a gap.
    if (std::none_of(protocol.sessionPlan.cbegin(), protocol.sessionPlan.cend(), _isShownInPastTable)) continue;
    list->addWidget(_buildCard(i + 1, protocol, content));
  }
  list->addStretch(1);
  // The scroll area takes ownership of the content here; until then it has no parent.
  _scroll->setWidget(content);

  ScrollToTopButton::Params top;
  top.controller = _scroll;
  top.threshold = kPastScrollToTopThreshold;
  top.hideAfter = kScrollToTopHideAfter;
  // The button is in no layout, so it floats over the scroll area and resizeEvent has to place it.
  _toTop = new ScrollToTopButton(top, this);
}

QWidget* PastSessionList::_buildCard(int protocolNumber, const PastSessionModel::Datum& protocol, QWidget* parent) {
  auto* card = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(12), parent);
  card->setOutline(AppColors::kTableBorder);
  card->setObjectName(QStringLiteral("past_protocol_card_") + QString::number(protocolNumber));
  auto* column = new QVBoxLayout(card);
  const int pad = qRound(design::w(16));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(12)));
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(qRound(design::h(2)));
  titles->addWidget(makeScaledLabel(QStringLiteral("Past Protocol ") + QString::number(protocolNumber), 16, QFont::Bold,
                          AppColors::kScheduleDark, card));
  auto* range = makeScaledLabel(_formatDateRange(protocol), 13, QFont::Medium, AppColors::kMutedText, card);
  range->setObjectName(QStringLiteral("past_protocol_range"));
  titles->addWidget(range);
  header->addLayout(titles);
  header->addStretch(1);
  const bool canGenerate = ReportGenerationUtils::hasMinimumCompletedSessionsForPastProtocol(protocol);
  NewAppButton::Params params;
  params.label = QStringLiteral("Generate Report");
  params.color = QColor::fromRgba(canGenerate ? AppColors::kPrimaryButton : AppColors::kReportIdle);
  params.fontSize = 14;
  params.fontWeight = QFont::DemiBold;
  params.radius = 20;
  params.height = design::h(38);
  params.padding = QMarginsF(design::w(16), 0, design::w(16), 0);
  // The protocol is copied into the handler because the parameter refers to an element of this
  // list's own data. When too few sessions qualify, the handler stays unset and the button is
  // disabled as well.
  if (canGenerate) params.onTap = [protocol] { _onGenerateReport(protocol); };
  auto* generate = new NewAppButton(std::move(params), card);
  generate->setObjectName(QStringLiteral("generate_report_") + QString::number(protocolNumber));
  generate->setEnabled(canGenerate);
  generate->setToolTip(canGenerate ? QStringLiteral("Generate clinical report")
                                   : QStringLiteral("Minimum 5 completed or partially completed sessions required"));
  header->addWidget(generate, 0, Qt::AlignTop);
  column->addLayout(header);

  // Both lists go through the same filter and sort, so row i belongs to entries[i]. For plans that
  // are missed, scheduled and completed in date order, both hold two items, and a tap on row 1
  // opens the completed one.
  const QList<AllSessionPlan> entries = _getSessionPlansForTable(protocol);
  const QList<SessionTableRow> rows = _buildPastProtocolTableRows(protocol);
  if (!rows.isEmpty()) {
    SessionProtocolTable::Params table;
    table.rows = rows;
    // The handler owns its copy of the entries, and the range check makes an index outside them do
    // nothing.
    table.onView = [entries](int index) {
      if (index >= 0 && index < entries.size()) _onPastSessionTap(entries[index]);
    };
    table.showReport = true;
    table.onReportGenerated = &PastSessionList::_refreshPastSessions;
    column->addWidget(new SessionProtocolTable(std::move(table), card));
  }
  return card;
}

void PastSessionList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize before the button has been made has nothing to place.
  if (_toTop == nullptr) return;
  // The size is settled first because the position is reckoned from the bottom right corner: in a
  // list 800 wide, a button 40 wide with a margin of 16 starts at x = 744.
  _toTop->adjustSize();
  const int margin = qRound(design::w(16));
  _toTop->move(width() - _toTop->width() - margin, height() - _toTop->height() - margin);
  // Raised so that the scroll area, its sibling, cannot cover it.
  _toTop->raise();
}

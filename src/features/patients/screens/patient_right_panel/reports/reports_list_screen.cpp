/*
 * Shows the selected patient's reports as one of four states (empty, loading, error or table) and,
 * unless tableOnly is set, a section for starting a new report. Signals from PatientController
 * lead to _refreshContent, which picks the state and replaces the content widget, while
 * ClinicalReportController drives the progress box and the generate button. _lastFetchedPatientId
 * records whose reports were last asked for: it prevents repeated requests and marks a list that
 * belongs to another patient. The destructor cuts the signals before it clears the shared reports.
 */
#include "features/patients/screens/patient_right_panel/reports/reports_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/driver_keys.h"
#include "core/utils/formatters.h"
#include "core/utils/snackbar.h"
#include "data/models/report_generation_utils.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/rounded_fill.h"
#include "state/clinical_report_controller.h"
#include "state/patients/patient_controller.h"
#include "state/session_report_controller.h"

namespace {
// The floors of 1 px here, and of 8 for fonts below, keep the layout visible and the text readable
// at small window scales.
int listPx(double units) { return qMax(1, qRound(design::w(units))); }
int listPy(double units) { return qMax(1, qRound(design::h(units))); }
double listFontPx(double size) { return qMax(8.0, design::sp(size)); }

// The font is set inside the follow callback so that it tracks the window's scale; the colour does
// not depend on scale and is set once.
QLabel* listText(const QString& value, double size, int weight, QRgb colour, QWidget* parent, bool italic = false) {
  auto* label = new QLabel(value, parent);
  design::follow(label, [label, size, weight, italic] {
    QFont font = fieldFont(listFontPx(size), weight);
    font.setItalic(italic);
    label->setFont(font);
  });
  setFieldTextColor(label, QColor::fromRgba(colour));
  return label;
}

// Gives an empty text both for no patient and for a patient without an id, so callers that must
// tell these apart also check selectedPatient().
QString selectedPatientId() {
  const auto& patient = patientController().selectedPatient();
  return patient ? patient->data.id : QString();
}

}  // namespace

ReportsListScreen::ReportsListScreen(bool tableOnly, QWidget* parent) : QWidget(parent), _tableOnly(tableOnly) {
  setObjectName(tableOnly ? QStringLiteral("reports_list_table_only") : QStringLiteral("reports_list_screen"));
  // Runs before any signal is connected, so changes made by the fetch cannot reach _refreshContent
  // while _progress and _contentColumn do not exist yet.
  _fetchReportsForCurrentPatient();
  _clinicalReportController = &ClinicalReportController::to();

  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  auto* column = new QVBoxLayout(page);
  scroll->setWidget(page);

  // With tableOnly the content shares the page's own column; otherwise it gets a widget of its own
  // further down.
  QWidget* table = page;
  if (!tableOnly) {
    auto* title = listText(QStringLiteral("Treatment Reports"), 18, 700, AppColors::kBlack, page);
    title->setObjectName(QStringLiteral("reports_section_title"));
    column->addWidget(title);
    column->addWidget(makeDivider(page));
    column->addWidget(_buildGenerateCustomReportSection());
    auto* heading = new QHBoxLayout();
    heading->addWidget(listText(QStringLiteral("Patient's Reports"), 16, 600, AppColors::kBlack, page));
    heading->addStretch(1);
    auto* note = listText(QStringLiteral("*Per session report will be downloadable from session insights*"), 12, 400,
                          AppColors::kReportValueGrey, page, true);
    heading->addWidget(note);
    column->addLayout(heading);
    column->addWidget(makeDivider(page));
    // The tours point at the table content.
    table = new QWidget(page);
    table->setObjectName(QStringLiteral("spotlight_patient_reports_table"));
    column->addWidget(table);
  }
  _contentColumn = table == page ? column : new QVBoxLayout(table);
  // The page already insets its children, so the nested column adds no margins of its own.
  if (table != page) _contentColumn->setContentsMargins(0, 0, 0, 0);

  // The progress box is built once and then only shown or hidden. It also marks the place in the
  // column after which _refreshContent inserts the content.
  _progress = new RoundedFill(AppColors::kReportProgressFill, RoundedFill::designRadius(10), page);
  static_cast<RoundedFill*>(_progress)->setOutline(AppColors::kReportProgressBorder);
  _progress->setObjectName(QStringLiteral("report_generation_progress"));
  auto* progressColumn = new QVBoxLayout(_progress);
  auto* progressRow = new QHBoxLayout();
  progressRow->addWidget(new BusySpinner(QSizeF(listPx(16), listPx(16)), 2, QColor::fromRgba(AppColors::kReportDark), _progress));
  auto* progressText = listText(QStringLiteral("Generating report…"), 14, 500, AppColors::kReportDark, _progress);
  progressText->setObjectName(QStringLiteral("report_generation_text"));
  progressRow->addWidget(progressText, 1);
  progressColumn->addLayout(progressRow);
  auto* bar = new QProgressBar(_progress);
  bar->setObjectName(QStringLiteral("report_generation_bar"));
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  progressColumn->addWidget(bar);
  _contentColumn->addWidget(_progress);
  // Just one of these two conditions holds, as table equals page only with tableOnly. Either way
  // the page ends in a single stretch that pushes the content to the top.
  if (table == page) column->addStretch(1);
  if (!tableOnly) column->addStretch(1);

  auto& hub = patientController();
  connect(&hub, &PatientController::selectedPatientChanged, this, &ReportsListScreen::_onSelectedPatientChanged);
  // One loop variable holds all three signals, so they must have the same signature. Each of them
  // can change which state is shown.
  for (auto changed : {&PatientController::isReportsLoadingChanged, &PatientController::hasReportsErrorChanged,
                       &PatientController::patientReportsChanged}) {
    connect(&hub, changed, this, &ReportsListScreen::_refreshContent);
  }
  // The session list decides only whether a report may be generated, so the content is left alone.
  connect(&hub, &PatientController::patientSessionsV3Changed, this, &ReportsListScreen::_refreshGenerateButton);
  connect(_clinicalReportController, &ClinicalReportController::isGeneratingChanged, this, [this] {
    _refreshProgress();
    _refreshGenerateButton();
  });
  connect(_clinicalReportController, &ClinicalReportController::generationProgressChanged, this,
          &ReportsListScreen::_refreshProgress);
  // What is made here is sized here; the content and the button's look are made
  // again at the window's new units.
  design::follow(this, [this, outer, scroll, column, bar, progressColumn] {
    outer->setContentsMargins(_tableOnly ? listPx(8) : 0, 0, _tableOnly ? listPx(8) : 0, 0);
    // The table-only form has a fixed height, and longer content scrolls inside it.
    if (_tableOnly) scroll->setFixedHeight(listPy(650));
    column->setContentsMargins(_tableOnly ? 0 : listPx(24), 0, _tableOnly ? 0 : listPx(24), listPy(12));
    column->setSpacing(listPy(12));
    _contentColumn->setSpacing(listPy(12));
    progressColumn->setContentsMargins(listPx(14), listPy(10), listPx(14), listPy(12));
    bar->setFixedHeight(qMax(3, listPy(4)));
    // Both refreshes need the widgets built above, so this callback has to stay at the end of the
    // constructor.
    _refreshGenerateButton();
    _refreshContent();
  });
}

ReportsListScreen::~ReportsListScreen() {
  _isDisposed = true;
  // Nothing redraws into a screen that is being torn down.
  if (_clinicalReportController) QObject::disconnect(_clinicalReportController, nullptr, this, nullptr);
  // Looked up with a null check, since the controller may already be gone when the screen is
  // destroyed.
  if (auto* hub = Registry::instance().find<PatientController>()) {
    QObject::disconnect(hub, nullptr, this, nullptr);
    // Comes after the disconnect, or a change signal from clearing could call _refreshContent on
    // an object being destroyed.
    hub->clearPatientReports();
  }
}

// Trims the text and puts a dash in place of a blank one, so no table cell looks broken: " Final "
// gives "Final" and "  " gives "—".
QString ReportsListScreen::safeText(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
}

// Asks for the selected patient's reports once per patient. A repeated call for the same id
// returns early, so redraws and reloads of the same record cost no request; _onRetry gets past
// this by resetting the id first.
void ReportsListScreen::_fetchReportsForCurrentPatient() {
  if (_isDisposed) return;
  auto& hub = patientController();
  const QString id = selectedPatientId();
  if (hub.selectedPatient() && !id.isEmpty()) {
    if (_lastFetchedPatientId == id) return;
    // Removes the former patient's rows before the new request. If this signals at once,
    // _refreshContent still sees the old id and schedules a fetch; when that runs, the id matches
    // and the early return above ends it.
    hub.setPatientReports({});
    _lastFetchedPatientId = id;
    // The controller drops an answer that is no longer the newest.
    hub.fetchPatientReports(id);
    return;
  }
  // Without a usable patient the list is emptied and the id forgotten, so that choosing the same
  // patient later fetches again.
  hub.setPatientReports({});
  _lastFetchedPatientId.reset();
}

// A signal for a record with the same id only redraws. When no patient is selected nothing is
// fetched, and _refreshContent shows the empty state.
void ReportsListScreen::_onSelectedPatientChanged() {
  const QString id = selectedPatientId();
  if (patientController().selectedPatient() && _lastFetchedPatientId != id) _fetchReportsForCurrentPatient();
  _refreshGenerateButton();
  _refreshContent();
}

// Picks the state by the first test that holds, then rebuilds the content from scratch. The order
// matters: an id mismatch and a running request come before the error and empty tests, so a list
// emptied for a new request shows as loading, not as "No reports available".
void ReportsListScreen::_refreshContent() {
  auto& hub = patientController();
  const QString id = selectedPatientId();
  State state = State::table;
  if (!hub.selectedPatient() || id.trimmed().isEmpty()) {
    state = State::empty;
  } else if (_lastFetchedPatientId != id) {
    state = State::loading;
    // The zero timer moves the fetch out of this redraw, so its signals cannot re-enter here
    // before the new content is in place. The flag keeps several redraws in a row from queueing
    // more than one timer.
    if (!_fetchScheduled) {
      _fetchScheduled = true;
      QPointer<ReportsListScreen> self(this);
      QTimer::singleShot(0, this, [self] {
        if (!self || self->_isDisposed) return;
        // Lowered before the fetch, so that a later change of patient can schedule again.
        self->_fetchScheduled = false;
        self->_fetchReportsForCurrentPatient();
        self->_refreshContent();
      });
    }
  } else if (hub.isReportsLoading()) {
    state = State::loading;
  } else if (hub.hasReportsError()) {
    state = State::error;
  } else if (hub.patientReports().isEmpty()) {
    state = State::empty;
  }
  _state = state;
  // The old content may hold the Retry button whose click led here, so it must outlive this call:
  // deleteLater waits for the event loop, and hiding takes it out of view at once.
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  switch (state) {
    case State::empty:
      _content = _buildEmptyState();
      break;
    case State::loading:
      _content = _buildLoadingState();
      break;
    case State::error:
      _content = _buildErrorState();
      break;
    case State::table:
      _content = _buildReportsTable();
      break;
  }
  // Inserted right behind the progress box instead of appended. In the table-only column, which
  // holds progress and stretch, the content lands at index 1, ahead of the stretch.
  _contentColumn->insertWidget(_contentColumn->indexOf(_progress) + 1, _content);
  // Needs the _state set above, because the progress box shows only beside a table or the empty
  // state.
  _refreshProgress();
}

void ReportsListScreen::_refreshProgress() {
  const bool showing = _state == State::table || _state == State::empty;
  const bool generating = _clinicalReportController && _clinicalReportController->isGenerating();
  _progress->setVisible(showing && generating);
  if (!generating) return;
  const int p = _clinicalReportController->generationProgress();
  // Both children are found by the object names given in the constructor and used without a null
  // check, so the names must stay in step.
  auto* label = _progress->findChild<QLabel*>(QStringLiteral("report_generation_text"));
  auto* bar = _progress->findChild<QProgressBar*>(QStringLiteral("report_generation_bar"));
  if (p <= 0) {
    label->setText(QStringLiteral("Generating report…"));
    // A range of 0 to 0 turns the bar into Qt's moving busy indicator, used until there is a real
    // percentage.
    bar->setRange(0, 0);
  } else {
    label->setText(QStringLiteral("Generating report… ") + QString::number(p) + QStringLiteral("%"));
    // Brings back the percent scale after the busy range: with p at 42 the text ends in "42%" and
    // the bar fills 42 of 100.
    bar->setRange(0, 100);
    bar->setValue(p);
  }
}

// Also sets _generateButton, which stays without a button in the table-only form, where this is
// not called. Only font, height and margins follow the scale here; colours and padding come from
// _refreshGenerateButton.
QWidget* ReportsListScreen::_buildGenerateCustomReportSection() {
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(10), this);
  box->setOutline(AppColors::kReportFaintOutline);
  box->setObjectName(QStringLiteral("generate_custom_report_section"));
  auto* row = new QHBoxLayout(box);
  auto* texts = new QVBoxLayout();
  texts->addWidget(listText(QStringLiteral("Generate report for all sessions"), 16, 600, AppColors::kBlack, box));
  texts->addWidget(
      listText(QStringLiteral("*Minimal 5 completed sessions required.*"), 12, 400, AppColors::kReportValueGrey, box, true));
  row->addLayout(texts, 1);
  // The tours point at the wrapper; the button carries the driver key.
  auto* target = new QWidget(box);
  target->setObjectName(QStringLiteral("spotlight_generate_report_cta"));
  auto* inside = new QHBoxLayout(target);
  inside->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(QStringLiteral("▤  Generate Report"), target);
  button->setObjectName(QStringLiteral("report_generate"));
  button->setCursor(Qt::PointingHandCursor);
  design::follow(button, [row, button] {
    row->setContentsMargins(listPx(16), listPy(14), listPx(16), listPy(14));
    button->setFont(fieldFont(listFontPx(14), 600));
    button->setMinimumHeight(listPy(44));
  });
  // The returned task is dropped: nothing waits for the coroutine to end.
  connect(button, &QPushButton::clicked, this, [this] { _onGenerateReportForCurrentProtocol(); });
  inside->addWidget(button);
  row->addWidget(target);
  _generateButton = button;
  return box;
}

// Run again whenever the sessions, the generating flag or the scale change, since eligibility,
// colours and pixel sizes are all fixed into the button by this call.
void ReportsListScreen::_refreshGenerateButton() {
  if (_generateButton == nullptr) return;
  const bool eligible =
      ReportGenerationUtils::hasMinimumCompletedSessionsForCurrentProtocol(patientController().patientSessionsV3());
  // No second treatment report job while one is followed.
  const bool enabled = eligible && !(_clinicalReportController && _clinicalReportController->isGenerating());
  _generateButton->setEnabled(enabled);
  // Depends on eligibility alone, so during a running job the button is disabled but its tooltip
  // does not claim that sessions are lacking.
  _generateButton->setToolTip(eligible ? QStringLiteral("Generate clinical report")
                                       : QStringLiteral("Minimum 5 completed or partially completed sessions required"));
  const QColor fill = QColor::fromRgba(enabled ? AppColors::kReportDark : AppColors::kReportDisabledFill);
  const QColor ink = QColor::fromRgba(enabled ? AppColors::kWhite : AppColors::kReportIdleIcon);
  // The rule has no :disabled part; the disabled look comes from the colours chosen above, so
  // setEnabled alone would not change them.
  _generateButton->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 %4px; }")
          .arg(fill.name(QColor::HexArgb), ink.name(), QString::number(listPx(8)), QString::number(listPx(18))));
}

// Notes the protocol id, waits for the patient's details to reload, then changes the page and
// hands the id to ClinicalReportController. The screen may be destroyed during the wait, so the
// code after it uses only locals and objects looked up anew, and no members.
QCoro::Task<> ReportsListScreen::_onGenerateReportForCurrentProtocol() {
  auto& hub = patientController();
  if (!hub.selectedPatient()) {
    showError(QStringLiteral("Invalid patient information"));
    co_return;
  }
  // Read before the reload below replaces the record.
  QString protocolId;
  const json& meta = hub.selectedPatient()->meta();
  if (meta.is_object()) {
    const auto found = meta.find("protocol_id");
    // A missing or non-text protocol_id leaves protocolId empty, and it is passed on that way.
    if (found != meta.end() && found->is_string()) protocolId = QString::fromStdString(found->get<std::string>());
  }
  co_await hub.patientDetailsController(hub.selectedPatient()->data.id);
  auto* patients = Registry::instance().find<PatientController>();
  if (patients == nullptr) co_return;
  patients->changePatientScreenPage(4, false);
  ClinicalReportController::to().setProtocolId(protocolId);
}

// Builds the table from the controller's current list. It is not updated in place: a change of the
// list makes _refreshContent build a new one.
QWidget* ReportsListScreen::_buildReportsTable() {
  auto* table = new QWidget(this);
  table->setObjectName(QStringLiteral("reports_table"));
  auto* column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Stretch shares of the four columns, used with the same margins by the header and each row so
  // that they line up. Of 700 px, the first three get roughly 200 each and the last 100.
  const int weights[] = {2, 2, 2, 1};
  auto* header = new RoundedFill(AppColors::kReportTableHeader, RoundedFill::designRadius(8), table);
  header->setOutline(AppColors::kReportFaintOutline);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(listPx(16), listPy(12), listPx(16), listPy(12));
  const QStringList titles{QStringLiteral("Date"), QStringLiteral("Type"), QStringLiteral("Sessions Included"),
                           QStringLiteral("View")};
  for (int i = 0; i < titles.size(); ++i) {
    headerRow->addWidget(listText(titles[i], 14, 600, AppColors::kBlack, header), weights[i]);
  }
  column->addWidget(header);
  for (const ReportModel& report : patientController().patientReports()) {
    auto* rowWidget = new QWidget(table);
    rowWidget->setObjectName(QStringLiteral("report_row"));
    auto* rowColumn = new QVBoxLayout(rowWidget);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(listPx(16), listPy(12), listPx(16), listPy(12));
    // The date is taken after the change to local time, so a report made at 23:30 UTC shows the
    // next day at UTC+2. A session count of 0 shows as "0", since a number is not blank.
    const QStringList cells{safeText(formatDateTimeToDate(report.date.toDateTime().toLocalTime())), safeText(report.reportType),
                            safeText(QString::number(report.sessionsIncluded))};
    for (int i = 0; i < cells.size(); ++i) {
      auto* cell = listText(QString(), 14, 400, AppColors::kReportLabelGrey, rowWidget);
      cell->setObjectName(QStringLiteral("report_cell"));
      cell->setText(cells[i]);
      cell->setMinimumWidth(0);
      // Ignoring the text's own width keeps a long value from widening its column and breaking the
      // line-up with the header; the tooltip gives the full text.
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      cell->setToolTip(cells[i]);
      row->addWidget(cell, weights[i]);
    }
    // A copy for the click handler, which outlives this loop and possibly the list that report
    // refers to. A blank id gets the grey icon, a dash as tooltip and no click handler.
    const QString reportId = report.reportId.trimmed();
    const bool enabled = !reportId.isEmpty();
    auto* view = new QToolButton(rowWidget);
    view->setObjectName(DriverKeys::reportDownload(report.reportId));
    view->setText(QStringLiteral("⤓"));
    view->setAutoRaise(true);
    view->setFont(fieldFont(listFontPx(18), 600));
    view->setToolTip(enabled ? QStringLiteral("View") : QStringLiteral("—"));
    view->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The tool button takes its ink only from a style sheet.
    view->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                            .arg(QColor::fromRgba(enabled ? AppColors::kReportDark : AppColors::kReportIdleIcon).name()));
    if (enabled) {
      connect(view, &QToolButton::clicked, this, [reportId] {
        // Looked up at click time; without a registered controller the click does nothing.
        if (auto* reports = Registry::instance().find<SessionReportController>()) reports->openReportByReportId(reportId);
      });
    }
    auto* viewHolder = new QHBoxLayout();
    viewHolder->addWidget(view);
    viewHolder->addStretch(1);
    row->addLayout(viewHolder, weights[3]);
    rowColumn->addLayout(row);
    rowColumn->addWidget(makeDivider(rowWidget));
    column->addWidget(rowWidget);
  }
  return table;
}

QWidget* ReportsListScreen::_buildLoadingState() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("reports_loading"));
  // The pixel sizes in these state builders are read once; a change of scale rebuilds the content
  // through _refreshContent.
  box->setFixedHeight(listPy(120));
  auto* row = new QHBoxLayout(box);
  row->addWidget(new BusySpinner(QSizeF(listPx(28), listPx(28)), 3, QColor::fromRgba(AppColors::kReportDark), box), 0,
                 Qt::AlignCenter);
  return box;
}

// Serves both for a patient without reports and for no selected patient.
QWidget* ReportsListScreen::_buildEmptyState() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("reports_empty"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, listPy(24), 0, listPy(24));
  column->setSpacing(listPy(6));
  auto* icon = listText(QStringLiteral("▤"), 36, 400, AppColors::kReportIdleIcon, box);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addWidget(listText(QStringLiteral("No reports available"), 16, 600, AppColors::kReportLabelGrey, box), 0,
                    Qt::AlignHCenter);
  column->addWidget(listText(QStringLiteral("Reports will appear here once generated"), 13, 400,
                         AppColors::kReportValueGrey, box),
                    0, Qt::AlignHCenter);
  return box;
}

QWidget* ReportsListScreen::_buildErrorState() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("reports_error"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, listPy(24), 0, listPy(24));
  column->setSpacing(listPy(6));
  column->addWidget(listText(QStringLiteral("⚠"), 32, 400, AppColors::kReportError, box), 0, Qt::AlignHCenter);
  column->addWidget(listText(QStringLiteral("Could not load reports"), 16, 600, AppColors::kReportLabelGrey, box), 0,
                    Qt::AlignHCenter);
  column->addWidget(listText(QStringLiteral("Please try again"), 13, 400, AppColors::kReportValueGrey, box), 0,
                    Qt::AlignHCenter);
  auto* retry = new QPushButton(QStringLiteral("⟳  Retry"), box);
  retry->setObjectName(QStringLiteral("reports_retry"));
  retry->setFlat(true);
  retry->setCursor(Qt::PointingHandCursor);
  retry->setFont(fieldFont(listFontPx(14), 600));
  connect(retry, &QPushButton::clicked, this, &ReportsListScreen::_onRetry);
  column->addWidget(retry, 0, Qt::AlignHCenter);
  return box;
}

// The id must be reset before the fetch, or _fetchReportsForCurrentPatient would take the patient
// as already fetched and send nothing. The last call replaces the error box, including the button
// that was just clicked.
void ReportsListScreen::_onRetry() {
  auto& hub = patientController();
  hub.clearPatientReports();
  _lastFetchedPatientId.reset();
  _fetchReportsForCurrentPatient();
  _refreshContent();
}

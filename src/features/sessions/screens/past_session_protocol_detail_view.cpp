/*
 * Fills the review page of a past session from the patient controller. The chips, cards and task
 * rows are read afresh from pastSessionData each time they are built, and change signals from the
 * patient and report controllers lead to scheduleRebuild, so this class keeps no copy of the
 * session. The eye buttons of the insights table call the chart handlers, which pass on a getter
 * for the recording's URL. The report row either opens a finished report or leads to the generate
 * dialog, which needs both a session and a patient id.
 */
#include "features/sessions/screens/past_session_protocol_detail_view.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/constants/theme.h"
#include "core/utils/app_logger.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "features/sessions/screens/session_review_openers.h"
#include "features/sessions/widgets/session_review_parts.h"
#include "state/patients/patient_controller.h"
#include "state/session_report_controller.h"
#include "state/sessions/session_review_values.h"

namespace V = SessionReviewValues;

namespace {
// Folds a missing text and a blank one into nullopt, so callers have one case to test; " ab "
// comes back as "ab".
std::optional<QString> _trimmedOrNone(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}
// A JSON string comes out without its quotes, null as an empty string, and other values as their
// JSON text, so the number 20 gives "20".
QString _jsonText(const json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}
// Only JSON null gives nullopt. A blank string gives an empty QString instead, so the two cases
// stay distinct for whoever reads the task row.
std::optional<QString> _urlOf(const json& value) {
  const QString text = _jsonText(value).trimmed();
  if (value.is_null()) return std::nullopt;
  return text;
}
}  // namespace

PastSessionProtocolDetailView::PastSessionProtocolDetailView(QWidget* parent)
    : SessionReviewPage({QStringLiteral("past_pre_eeg"), QStringLiteral("past_tdcs"), QStringLiteral("past_post_eeg")},
                        0, 1, parent) {
  setObjectName(QStringLiteral("past_session_protocol_detail_view"));
  auto& hub = patientController();
  // The element type is deduced from the whole list, so a signal added here must have the same
  // signature as the others.
  for (auto changed : {&PatientController::pastSessionDataChanged, &PatientController::selectedPatientChanged,
                       &PatientController::pastSessionsChanged, &PatientController::taskRunFlagsChanged}) {
    connect(&hub, changed, this, &PastSessionProtocolDetailView::scheduleRebuild);
  }
  // The page also works with no report controller registered; it then isn't rebuilt when report
  // generation starts or ends.
  if (auto* reports = Registry::instance().find<SessionReportController>()) {
    connect(reports, &SessionReportController::generatingSessionIdChanged, this,
            &PastSessionProtocolDetailView::scheduleRebuild);
  }
  const QString id = sessionInstanceId();
  // Comes after the connections, so a taskRunFlagsChanged raised during this load is not missed.
  if (!id.isEmpty()) hub.loadTaskRunFlags(id);
  // Belongs in this constructor: while the base constructor runs, virtual calls would not reach
  // the builders overridden here.
  rebuild();
}

QString PastSessionProtocolDetailView::sessionInstanceId() const {
  return patientController().pastSessionData().id.trimmed();
}

QList<QList<SessionReviewPage::Chip>> PastSessionProtocolDetailView::patientChips() const {
  const auto& patient = patientController().selectedPatient();
  const SessionInstance& session = patientController().pastSessionData();
  QString name = QStringLiteral("-");
  QString id = QStringLiteral("-");
  QString ageGender = QStringLiteral("-");
  if (patient) {
    // Trimming after the join copes with a missing half: "Ann" with no last name gives "Ann", and
    // two empty names leave an empty text for orDash instead of a lone space.
    name = V::orDash((patient->data.firstName + QLatin1Char(' ') + patient->data.lastName).trimmed());
    id = V::orDash(patient->data.patientId);
    ageGender = V::pastAgeGender(patient->data.age, patient->data.sex);
  }
  return {{{QStringLiteral("Name:"), name, std::nullopt, QStringLiteral("chip_name")},
           {QStringLiteral("ID:"), id, std::nullopt, QStringLiteral("chip_id")}},
          {{QStringLiteral("Date:"), V::dayText(V::pastHeldDay(session)), std::nullopt, QStringLiteral("chip_date")},
           {QStringLiteral("Age/Gender:"), ageGender, std::nullopt, QStringLiteral("chip_age_gender")}}};
}

QList<QList<SessionReviewPage::Chip>> PastSessionProtocolDetailView::sessionChips() const {
  const SessionInstance& s = patientController().pastSessionData();
  // The duration is raw JSON, so the number 20 and the string " 20 " both show as "20 min", while
  // null or a blank string shows as "-".
  const QString duration = _jsonText(s.protocolDuration).trimmed();
  const std::optional<QDateTime> updated =
      s.updatedAt ? std::optional<QDateTime>(s.updatedAt->toDateTime()) : std::nullopt;
  const std::optional<QDateTime> started =
      s.startedAt ? std::optional<QDateTime>(s.startedAt->toDateTime()) : std::nullopt;
  const bool inProgress = V::isInProgress(s.status);
  QString endLabel = QStringLiteral("End Time:");
  QString endValue;
  // A session in progress has no end to show, so the last chip changes both its label and its
  // value to the time of the last update.
  if (inProgress) {
    endLabel = QStringLiteral("Last Updated At:");
    endValue = V::clockText(updated);
  } else {
    // Outside progress the label stays "End Time:", and the last update stands in when endedAt is
    // null.
    endValue = s.endedAt.is_null() ? V::clockText(updated) : V::clockText(V::timeOf(s.endedAt));
  }
  return {{{QStringLiteral("Status:"), V::orDash(V::statusTitle(s.status, QStringLiteral("Unknown"))),
            V::statusColor(s.status), QStringLiteral("chip_status")},
           {QStringLiteral("Session No.:"), V::pastSessionNo(s, patientController().pastSessions()), std::nullopt,
            QStringLiteral("chip_session_no")},
           {QStringLiteral("Current intensity:"), V::currentText(s.current), std::nullopt,
            QStringLiteral("chip_current")},
           {QStringLiteral("Protocol Duration:"), duration.isEmpty() ? QStringLiteral("-") : duration + " min",
            std::nullopt, QStringLiteral("chip_duration")}},
          {{QStringLiteral("EEG:"), s.preEEG || s.postEEG ? QStringLiteral("Yes") : QStringLiteral("No"), std::nullopt,
            QStringLiteral("chip_eeg")},
           {QStringLiteral("Start Time:"), V::clockText(started), std::nullopt, QStringLiteral("chip_start")},
           {endLabel, endValue, std::nullopt, QStringLiteral("chip_end")}}};
}

QWidget* PastSessionProtocolDetailView::buildInsightsCard() {
  const SessionInstance& s = patientController().pastSessionData();
  auto* table = new ReviewTable({20, 15, 8});
  table->setObjectName(QStringLiteral("session_insights_table"));
  const QList<Qt::Alignment> aligns = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                       Qt::AlignCenter};
  const auto headerText = [table](const QString& text) {
    return ReviewParts::text(text, 15, QFont::DemiBold, ReviewColors::kCardTitle, table);
  };
  table->addRow({headerText(QStringLiteral("Type")), headerText(QStringLiteral("Status")),
                 headerText(QStringLiteral("Actions"))},
                aligns, ReviewColors::kTableHeader);
  // The eye callbacks hold this guarded pointer, so a click that arrives after the page is gone
  // does nothing.
  const QPointer<PastSessionProtocolDetailView> self(this);
  // Adds one line for a recording. The key names the widgets, as in insights_tdcs_status and
  // insights_tdcs_eye, and ready, true when the session holds a non-blank URL for the recording,
  // is handed to the eye.
  const auto recordingRow = [&](const QString& type, const QString& key, bool ready, void (PastSessionProtocolDetailView::*handler)()) {
    QLabel* status = ReviewParts::text(QStringLiteral("Completed"), 14, QFont::Medium, ReviewColors::kCompleted, table);
    status->setObjectName(key + QStringLiteral("_status"));
    ReviewIconAction* eye = reviewEyeAction(
        [self, handler] {
          if (self) (self.data()->*handler)();
        },
        ready, std::nullopt, table);
    eye->setObjectName(key + QStringLiteral("_eye"));
    table->addRow({ReviewParts::text(type, 14, QFont::Normal, AppColors::kBlack, table), status, eye}, aligns);
  };
  recordingRow(QStringLiteral("Pre - EEG"), QStringLiteral("insights_pre_eeg"),
               !s.preEEGFilterUrl.value_or(QString()).trimmed().isEmpty(),
               &PastSessionProtocolDetailView::_handlePreEegDownload);
  recordingRow(QStringLiteral("tDCS"), QStringLiteral("insights_tdcs"),
               !s.tdcsUrl.value_or(QString()).trimmed().isEmpty(), &PastSessionProtocolDetailView::_handleTdcsDownload);
  recordingRow(QStringLiteral("Post EEG"), QStringLiteral("insights_post_eeg"),
               !s.postEEGFilterUrl.value_or(QString()).trimmed().isEmpty(),
               &PastSessionProtocolDetailView::_handlePostEegDownload);
  QLabel* status = nullptr;
  // Has to run before the row is put together, because it fills status through its reference.
  // Called inside the list below, it would come after status had been read as null.
  QWidget* action = _reportAction(status);
  table->addRow({ReviewParts::text(QStringLiteral("Session Report"), 14, QFont::Normal, AppColors::kBlack, table),
                 status, action},
                aligns);
  return ReviewParts::card(QStringLiteral("Session Insights"), table, QStringLiteral("session_insights_card"), this);
}

// Builds the report row's buttons and hands back its status label through the parameter. The
// states are tested in order: generation under way wins over an existing report, so regenerating
// shows the spinner and not the old report's buttons. With neither, a single button offers to
// generate one.
QWidget* PastSessionProtocolDetailView::_reportAction(QLabel*& status) {
  const SessionInstance& s = patientController().pastSessionData();
  const std::optional<QString> reportId = resolveSessionReportId(s.metadata, s.sessionReportId);
  const bool hasReport = reportId && !reportId->isEmpty();
  const std::optional<QString> sessionId = _trimmedOrNone(s.id);
  const auto* reports = Registry::instance().find<SessionReportController>();
  // Without a session id or a report controller this is false, and the row falls back to what the
  // report id says.
  const bool generating = sessionId && reports != nullptr && reports->isGeneratingFor(*sessionId);
  const auto& patient = patientController().selectedPatient();
  const std::optional<QString> patientHashId = patient ? _trimmedOrNone(patient->data.id) : std::nullopt;
  // The dialog needs both ids, so this governs the generate and regenerate buttons. Download
  // depends on the report id alone and is passed true.
  const bool canGenerate = sessionId && patientHashId;

  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(8)));
  const QPointer<PastSessionProtocolDetailView> self(this);
  // The ids are captured by value, so a click opens the dialog for the session and patient this
  // row was built for, even if the selection has changed since.
  const auto openDialog = [self, patientHashId, sessionId] {
    if (self) self->_showGenerateReportDialog(patientHashId, sessionId);
  };
  QString statusText;
  if (generating) {
    statusText = QStringLiteral("Generating…");
    row->addWidget(ReviewParts::reportSpinner(holder));
  } else if (hasReport) {
    statusText = QStringLiteral("Generated");
    const QString id = *reportId;
    // The callback captures only the report id and looks the controller up at the click, so it
    // relies neither on this page nor on a stored controller pointer.
    auto* download = new ReviewIconAction(
        QStringLiteral("assets/images/ic_download.svg"),
        [id] {
          if (id.isEmpty()) {
            showError(QStringLiteral("Session report is not available."));
            return;
          }
          if (auto* controller = Registry::instance().find<SessionReportController>()) controller->openReportByReportId(id);
        },
        true, AppColors::kBlack, holder);
    download->setObjectName(QStringLiteral("insights_report_download"));
    auto* regenerate = new ReviewIconAction(QStringLiteral("assets/images/ic_restart.svg"), openDialog, canGenerate,
                                            ReviewColors::kEyeEnabled, holder);
    regenerate->setObjectName(QStringLiteral("insights_report_regenerate"));
    regenerate->setToolTip(QStringLiteral("Regenerate report with latest data"));
    row->addWidget(download);
    row->addWidget(regenerate);
  } else {
    statusText = QStringLiteral("Available");
    auto* open = new ReviewIconAction(QStringLiteral("assets/images/ic_pdf_document.svg"), openDialog, canGenerate,
                                      AppColors::kBlack, holder);
    open->setObjectName(QStringLiteral("insights_report_generate"));
    row->addWidget(open);
  }
  status = ReviewParts::text(statusText, 14, QFont::Medium, ReviewColors::kReportFound, nullptr);
  status->setObjectName(QStringLiteral("insights_report_status"));
  // The underline marks the "Available" state only; "Generating…" and "Generated" stay plain.
  if (!generating && !hasReport) {
    QFont font = status->font();
    font.setUnderline(true);
    status->setFont(font);
  }
  return holder;
}

// Checks the ids again, since the method is public and takes optionals: a missing or blank id ends
// in an error message and no dialog. Past that point both ids are trimmed and non-empty.
void PastSessionProtocolDetailView::_showGenerateReportDialog(const std::optional<QString>& patientHashId,
                                                              const std::optional<QString>& sessionInstanceId) {
  const QString sessionId = sessionInstanceId.value_or(QString()).trimmed();
  const QString patientId = patientHashId.value_or(QString()).trimmed();
  if (sessionId.isEmpty() || patientId.isEmpty()) {
    showError(QStringLiteral("Session or patient information is missing."));
    return;
  }
  // Read when the dialog opens, not when the row was built. A null or blank observation is passed
  // on as nullopt, so the dialog doesn't receive an empty text.
  const QString observation = _jsonText(patientController().pastSessionData().observation).trimmed();
  const QPointer<PastSessionProtocolDetailView> self(this);
  // The last argument lets the dialog ask whether this page still exists and is the one shown; it
  // answers false once the page has been destroyed.
  showGenerateSessionReportDialog(this, observation.isEmpty() ? std::nullopt : std::optional<QString>(observation),
                                  patientId, sessionId, {}, {}, [self] { return self && self->isShownPage(); });
}

QWidget* PastSessionProtocolDetailView::buildObservationCard() {
  const json& observation = patientController().pastSessionData().observation;
  // The placeholder stands for JSON null only. Text is shown untrimmed, and a value that isn't a
  // string appears as its JSON text.
  const QString shown = observation.is_null() ? QStringLiteral("No observations available") : _jsonText(observation);
  return ReviewParts::card(QStringLiteral("Clinical Observations"),
                           ReviewParts::borderedText(shown, AppColors::kBlack, design::h(110),
                                                     QStringLiteral("clinical_observation_text"), nullptr),
                           QStringLiteral("clinical_observations_card"), this);
}

QWidget* PastSessionProtocolDetailView::buildFeedbackCard() {
  const SessionInstance& session = patientController().pastSessionData();
  return ratingCard(V::pastFeedbackRating(session.questions), session.id);
}

QList<SessionReviewPage::TaskRow> PastSessionProtocolDetailView::taskRows() const {
  QList<TaskRow> rows;
  for (const SessionInstance::Task& task : patientController().pastSessionData().tasks) {
    const QString title = task.title.trimmed();
    // A blank title becomes a dash so the row still has a visible label. Both URLs pass through
    // _urlOf, which keeps null apart from an empty string.
    rows << TaskRow{title.isEmpty() ? QStringLiteral("—") : title, task.sessionTaskId, _urlOf(task.rawCsvUrl),
                    _urlOf(task.csvUrl)};
  }
  return rows;
}

// Hands over a getter instead of the URL itself, so the value is read from the session held at the
// time of the call. The 0 sits where the tDCS handler passes its current, which an EEG chart has
// no use for.
void PastSessionProtocolDetailView::_handlePreEegDownload() {
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::pastPreEeg(), [] { return patientController().pastSessionData().preEEGFilterUrl; }, 0);
}

void PastSessionProtocolDetailView::_handlePostEegDownload() {
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::pastPostEeg(), [] { return patientController().pastSessionData().postEEGFilterUrl; }, 0);
}

void PastSessionProtocolDetailView::_handleTdcsDownload() {
  // A session without its current is drawn against the usual 2 mA.
  const double current = patientController().pastSessionData().current;
  // A stored current of 1.5 is passed as 1.5, while 0 or a negative value becomes 2.0. Unlike the
  // URL, the current is read right away, before debounceChart is called.
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::pastTdcs(), [] { return patientController().pastSessionData().tdcsUrl; },
      current > 0 ? current : 2.0);
}

void PastSessionProtocolDetailView::openSessionTimeline() {
  const SessionInstance& s = patientController().pastSessionData();
  SessionReviewOpeners::TimelineTimes times;
  // Keeps a missing time missing and turns a present one into the same instant in local time.
  const auto local = [](std::optional<QDateTime> at) -> std::optional<QDateTime> {
    if (at) return at->toLocalTime();
    return std::nullopt;
  };
  times.endedAt = local(V::timeOf(s.endedAt));
  // Times the session lacks are left unset in the struct, so the timeline can tell a missing time
  // from a real one.
  if (s.startedAt) times.startedAt = s.startedAt->toDateTime();
  times.sessionDate = V::pastHeldDay(s);
  if (s.updatedAt) times.updatedAt = local(s.updatedAt->toDateTime());
  SessionReviewOpeners::openSessionTimeline(this, repository(), sessionInstanceId(), times);
}

void PastSessionProtocolDetailView::onBackPressed() { backToSchedule(true); }

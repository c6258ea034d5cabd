/*
 * Supplies the contents of a session review page: chips, the insights table, the observation and
 * rating cards, and the task rows. Nearly everything is read from the patient controller each time
 * a part is built, so its change signals only have to schedule a rebuild. The page itself holds
 * just two values, the observation text and the feedback rating. The rating comes from a coroutine
 * that may finish after the page has gone, so it is stored only if the page still exists and is
 * shown. Chart handlers and the timeline pass the record's values on to SessionReviewOpeners.
 */
#include "features/sessions/screens/tabular_view_protocol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/session_day.h"
#include "data/repositories/session_instance_repository.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "features/sessions/screens/session_review_openers.h"
#include "features/sessions/widgets/session_review_parts.h"
#include "kit/widgets/rounded_fill.h"
#include "state/patients/patient_controller.h"
#include "state/session_report_controller.h"
#include "state/sessions/session_review_values.h"

namespace V = SessionReviewValues;

namespace {
// Strings are taken out with get, because dump() would keep their JSON quotes: "abc" gives abc.
// Other values become compact JSON, so the number 12 gives 12, and null gives an empty text.
QString _tableJsonText(const json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}
// Null and blank stay distinct: null gives nullopt, while a string of spaces gives a present but
// empty text.
std::optional<QString> _tableUrlOf(const json& value) {
  if (value.is_null()) return std::nullopt;
  return _tableJsonText(value).trimmed();
}
// Looked up on every call, so a builder works on the record the controller holds at that moment.
const PatientInstanceModel::Data& _record() { return patientController().sessionInstanceData().data; }
// A missing time stays missing, which leaves the text for it to the formatter.
std::optional<QDateTime> _local(const std::optional<WireTime>& at) {
  if (!at) return std::nullopt;
  return at->toDateTime().toLocalTime();
}
// The day the session was held: the header and the timeline give the same.
std::optional<QDate> _heldDay() {
  const auto& d = _record();
  return SessionDay::held(d.startedAt, V::scheduledAtOf(d.id, patientController().patientSessionsV3()), d.endedAt);
}
}  // namespace

// Signals are connected before loadTaskRunFlags() is called, so a change it reports is not missed.
// The closing rebuild() draws at once from what the controller already holds; later answers lead
// to further rebuilds.
TabularViewProtocol::TabularViewProtocol(QWidget* parent)
    : SessionReviewPage({QStringLiteral("pre_eeg_download"), QStringLiteral("tdcs_download"),
                         QStringLiteral("post_eeg_download")},
                        1, 2, parent) {
  setObjectName(QStringLiteral("tabular_view_protocol"));
  auto& hub = patientController();
  // One loop serves all four signals because they share a signature: auto takes a single pointer
  // type from the list, so a signal with other parameters needs its own connect.
  for (auto changed : {&PatientController::sessionInstanceDataChanged, &PatientController::selectedPatientChanged,
                       &PatientController::patientSessionsV3Changed, &PatientController::taskRunFlagsChanged}) {
    connect(&hub, changed, this, &TabularViewProtocol::scheduleRebuild);
  }
  // A reload of the record (an observation saved elsewhere) shows what is stored now.
  connect(&hub, &PatientController::sessionInstanceDataChanged, this,
          [this] { _observation = _tableJsonText(_record().observation); });
  // The report controller is optional. Without it the page still works but does not follow report
  // generation.
  if (auto* reports = Registry::instance().find<SessionReportController>()) {
    connect(reports, &SessionReportController::generatingSessionIdChanged, this,
            &TabularViewProtocol::scheduleRebuild);
  }
  _observation = _tableJsonText(_record().observation);
  // A blank id sends no requests: the page is still built, with no rating.
  const QString id = sessionInstanceId();
  if (!id.isEmpty()) {
    // Not awaited: the coroutine runs to its first suspension here and finishes on its own later.
    _loadFeedback(id);
    hub.loadTaskRunFlags(id);
  }
  rebuild();
}

QString TabularViewProtocol::sessionInstanceId() const { return _record().id.trimmed(); }

// The id is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the caller has returned.
QCoro::Task<> TabularViewProtocol::_loadFeedback(QString sessionInstanceId) {
  // The page may be deleted while the request is pending, so after the co_await its members are
  // reached only through this pointer.
  const QPointer<TabularViewProtocol> self(this);
  // The repository kept for the whole run answers the feedback.
  auto* repository = Registry::instance().find<SessionInstanceRepository>();
  if (repository == nullptr) co_return;
  std::optional<V::FeedbackRating> rating;
  try {
    const FeedbackResponse feedback = co_await repository->getFeedback(sessionInstanceId);
    rating = V::feedbackRating(feedback.answerForQuestion());
  } catch (const std::exception&) {
    // A failed request ends like an answer without a rating: the signal is still emitted and the
    // page rebuilt.
    rating = std::nullopt;
  }
  // The null test must come first, since isShownPage() is called on the page itself. A page no
  // longer shown drops the answer and emits nothing.
  if (!self || !self->isShownPage()) co_return;
  self->_feedbackRating = rating;
  // Emitted after the rating is stored, so a slot that calls feedbackRating() sees the outcome.
  emit self->feedbackSettled();
  self->scheduleRebuild();
}

QList<QList<SessionReviewPage::Chip>> TabularViewProtocol::patientChips() const {
  const auto& patient = patientController().selectedPatient();
  QString name = QStringLiteral("-");
  QString id = QStringLiteral("-");
  QString ageGender = QStringLiteral("-");
  // With no patient selected the three dashes above stay.
  if (patient) {
    name = V::capitalisedName(patient->data.firstName, patient->data.lastName);
    id = V::orDash(patient->data.patientId);
    ageGender = V::ageGender(patient->data.age, patient->data.sex);
  }

  // The outer list holds rows and the inner lists their chips, here two by two. The empty third
  // value is the place where the status chip of sessionChips() gives its colour.
  return {{{QStringLiteral("Name:"), name, std::nullopt, QStringLiteral("chip_name")},
           {QStringLiteral("ID:"), id, std::nullopt, QStringLiteral("chip_id")}},
          {{QStringLiteral("Date:"), V::dayText(_heldDay()), std::nullopt, QStringLiteral("chip_date")},
           {QStringLiteral("Age/Gender:"), ageGender, std::nullopt, QStringLiteral("chip_age_gender")}}};
}

QList<QList<SessionReviewPage::Chip>> TabularViewProtocol::sessionChips() const {
  const auto& d = _record();
  const bool inProgress = V::isInProgress(d.status);
  const QString endLabel = inProgress ? QStringLiteral("Last Updated At:") : QStringLiteral("End Time:");
  // A running session shows its last update even if an end is stored. Otherwise the end time falls
  // back to the last update: no end and an update at 10:40 reads "End Time: 10:40".
  const QString endValue = inProgress ? V::clockText(_local(d.updatedAt))
                                      : V::clockText(_local(d.endedAt ? d.endedAt : d.updatedAt));
  // The EEG chip further down says Yes as soon as either the pre or the post recording is flagged.
  return {{{QStringLiteral("Status:"), V::statusTitle(d.status, QStringLiteral("-")), V::statusColor(d.status),
            QStringLiteral("chip_status")},
           {QStringLiteral("Session No.:"), V::sessionNo(d.sessionNumber, d.id, patientController().patientSessionsV3()),
            std::nullopt, QStringLiteral("chip_session_no")},
           {QStringLiteral("Current intensity:"), V::currentText(d.current), std::nullopt,
            QStringLiteral("chip_current")},
           {QStringLiteral("Protocol Duration:"), QString::number(d.protocolDuration) + QStringLiteral(" min"),
            std::nullopt, QStringLiteral("chip_duration")}},
          {{QStringLiteral("EEG:"), d.preEEG || d.postEEG ? QStringLiteral("Yes") : QStringLiteral("No"), std::nullopt,
            QStringLiteral("chip_eeg")},
           {QStringLiteral("Start Time:"), V::clockText(_local(d.startedAt)), std::nullopt,
            QStringLiteral("chip_start")},
           {endLabel, endValue, std::nullopt, QStringLiteral("chip_end")}}};
}

QWidget* TabularViewProtocol::buildInsightsCard() {
  const auto& d = _record();
  auto* table = new ReviewTable({20, 15, 8});
  table->setObjectName(QStringLiteral("session_insights_table"));
  // One alignment per column; the same list serves the header and each row.
  const QList<Qt::Alignment> aligns = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                       Qt::AlignCenter};
  const auto headerText = [table](const QString& text) {
    return ReviewParts::text(text, 15, QFont::DemiBold, ReviewColors::kCardTitle, table);
  };
  table->addRow({headerText(QStringLiteral("Type")), headerText(QStringLiteral("Status")),
                 headerText(QStringLiteral("Actions"))},
                aligns, ReviewColors::kTableHeader);
  // The click callbacks hold this guarded pointer instead of the page, so a click that arrives
  // after the page has gone does nothing.
  const QPointer<TabularViewProtocol> self(this);
  // The key becomes the prefix of the object names: insights_tdcs gives insights_tdcs_status and
  // insights_tdcs_eye. The handler is a member pointer, so each row names the page method its eye
  // calls.
  const auto addRow = [&](const QString& type, const QString& key, const QString& statusText, QRgb statusColor,
                          bool enabled, void (TabularViewProtocol::*handler)()) {
    QLabel* status = ReviewParts::text(statusText, 14, QFont::Medium, statusColor, table);
    status->setObjectName(key + QStringLiteral("_status"));
    ReviewIconAction* eye = reviewEyeAction(
        [self, handler] {
          if (self) (self.data()->*handler)();
        },
        enabled, std::nullopt, table);
    eye->setObjectName(key + QStringLiteral("_eye"));
    table->addRow({ReviewParts::text(type, 14, QFont::Normal, AppColors::kBlack, table), status, eye}, aligns);
  };
  const auto recording = [&](const QString& type, const QString& key, const QString& recordStatus, const json& url,
                             void (TabularViewProtocol::*handler)()) {
    // Skipped is matched in any letter case and outranks the address: a skipped recording with a
    // stored address still shows Skipped and a disabled eye.
    const bool skipped = recordStatus.toUpper() == QLatin1String("SKIPPED");
    // Null, empty and blank addresses all count as not available.
    const bool present = !_tableJsonText(url).trimmed().isEmpty();
    if (skipped) {
      addRow(type, key, QStringLiteral("Skipped"), ReviewColors::kSkipped, false, handler);
    } else if (!present) {
      addRow(type, key, QStringLiteral("Not Available"), AppColors::kBlack, false, handler);
    } else {
      addRow(type, key, QStringLiteral("Available"), ReviewColors::kCompleted, true, handler);
    }
  };
  recording(QStringLiteral("Pre - EEG"), QStringLiteral("insights_pre_eeg"), d.preEEGStatus, d.preEEGFilterUrl,
            &TabularViewProtocol::_handlePreEegDownload);
  // This row has no skipped state, so the address alone decides between its two outcomes.
  const bool tdcsPresent = !d.tdcsUrl.trimmed().isEmpty();
  addRow(QStringLiteral("tDCS"), QStringLiteral("insights_tdcs"),
         tdcsPresent ? QStringLiteral("Available") : QStringLiteral("Not Available"),
         tdcsPresent ? ReviewColors::kCompleted : AppColors::kBlack, tdcsPresent,
         &TabularViewProtocol::_handleTdcsDownload);
  recording(QStringLiteral("Post EEG"), QStringLiteral("insights_post_eeg"), d.postEEGStatus, d.postEEGFilterUrl,
            &TabularViewProtocol::_handlePostEegDownload);

  // Compared as stored: a lower-case status offers no report.
  if (d.status == QLatin1String("COMPLETED")) {
    const std::optional<QString> reportId = resolveSessionReportId(d.metadata, d.sessionReportId);
    const QString sessionId = d.id.trimmed();
    const auto* reports = Registry::instance().find<SessionReportController>();
    const bool generating = reports != nullptr && reports->isGeneratingFor(sessionId);
    const auto& patient = patientController().selectedPatient();
    const QString patientHashId = patient ? patient->data.id.trimmed() : QString();
    // A report needs both the session and the patient id. If either is blank the generate buttons
    // are still added, but disabled.
    const bool canGenerate = !sessionId.isEmpty() && !patientHashId.isEmpty();
    const QString observation = _tableJsonText(d.observation);
    auto* holder = new QWidget(table);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(design::w(8)));
    // Captures copies because it runs long after this method has returned. Generate and regenerate
    // share it, and both offer the observation as it was when the card was built.
    const auto openDialog = [self, observation, patientHashId, sessionId] {
      if (!self) return;
      showGenerateSessionReportDialog(self, observation, patientHashId,
                                      sessionId.isEmpty() ? std::nullopt : std::optional<QString>(sessionId));
    };
    QString statusText;
    // Tested first, so while a report is being regenerated the spinner replaces the download and
    // regenerate buttons of the existing one.
    if (generating) {
      statusText = QStringLiteral("Generating…");
      row->addWidget(ReviewParts::reportSpinner(holder));
    } else if (reportId) {
      statusText = QStringLiteral("Available");
      const QString id = *reportId;
      auto* download = new ReviewIconAction(
          QStringLiteral("assets/images/ic_download.svg"),
          [id] {
            // Looked up at the click, not when the card is built; without a controller the click
            // does nothing.
            if (auto* controller = Registry::instance().find<SessionReportController>())
              controller->openReportByReportId(id);
          },
          true, ReviewColors::kReportDownload, holder);
      download->setObjectName(QStringLiteral("insights_report_download"));
      download->setToolTip(QStringLiteral("View Report"));
      auto* regenerate = new ReviewIconAction(QStringLiteral("assets/images/ic_restart.svg"), openDialog, canGenerate,
                                              AppColors::kBlack, holder);
      regenerate->setObjectName(QStringLiteral("insights_report_regenerate"));
      regenerate->setToolTip(QStringLiteral("Regenerate report with latest data"));
      row->addWidget(download);
      row->addWidget(regenerate);
    } else {
      statusText = QStringLiteral("Not Available");
      auto* open = new ReviewIconAction(QStringLiteral("assets/images/ic_pdf_document.svg"), openDialog, canGenerate,
                                        AppColors::kBlack, holder);
      open->setObjectName(QStringLiteral("insights_report_generate"));
      open->setToolTip(QStringLiteral("Generate Now"));
      row->addWidget(open);
    }
    // The colour depends only on whether a report exists: "Generating…" has the found colour
    // during a regeneration and the missing colour during a first run.
    QLabel* status = ReviewParts::text(statusText, 14, QFont::Medium,
                                       reportId ? ReviewColors::kReportFound : ReviewColors::kReportMissing, table);
    status->setObjectName(QStringLiteral("insights_report_status"));
    table->addRow({ReviewParts::text(QStringLiteral("Session Report"), 14, QFont::Normal, AppColors::kBlack, table),
                   status, holder},
                  aligns);
  }
  return ReviewParts::card(QStringLiteral("Session Insights"), table, QStringLiteral("session_insights_card"), this);
}

QWidget* TabularViewProtocol::buildObservationCard() {
  auto* box = new QPlainTextEdit;
  box->setObjectName(QStringLiteral("clinical_observation_box"));
  box->setPlainText(_observation);
  box->setPlaceholderText(V::observationHint(_record().status));
  // The box only displays the text; nothing typed here could change _observation.
  box->setEnabled(false);
  QFont font = box->font();
  // Never below 9 pixels: a scaled size of 7.4 rounds to 7 and is raised to 9. The height further
  // down is measured with this same font, so the size has to be settled first.
  font.setPixelSize(qMax(9, qRound(design::sp(14))));
  box->setFont(font);
  // At most six lines show; more scroll.
  box->setFixedHeight(qRound(QFontMetricsF(font).lineSpacing() * 6 + design::h(20)));
  return ReviewParts::card(QStringLiteral("Clinical Observations"), box, QStringLiteral("clinical_observations_card"),
                           this);
}

QWidget* TabularViewProtocol::buildFeedbackCard() {
  if (_record().status != QLatin1String("COMPLETED")) return nullptr;
  // A feedback that could not be fetched says nothing either way.
  if (!_feedbackRating) return nullptr;
  return ratingCard(*_feedbackRating, sessionInstanceId());
}

QList<SessionReviewPage::TaskRow> TabularViewProtocol::taskRows() const {
  QList<TaskRow> rows;
  for (const PatientInstanceModel::Task& task : _record().tasks) {
    // A blank title is shown as a dash, while the task id is passed on unchanged.
    const QString title = task.sessionTaskId.title.trimmed();
    rows << TaskRow{title.isEmpty() ? QStringLiteral("—") : title, task.sessionTaskId.id, _tableUrlOf(task.rawCsvUrl),
                    _tableUrlOf(task.csvUrl)};
  }
  return rows;
}

void TabularViewProtocol::_handlePreEegDownload() {
  // The address is handed over as a function that reads the record when called, not as a value
  // fixed at the click. The closing 0 fills the place where the tDCS handler passes the session's
  // current.
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::preEeg(), [] { return _tableUrlOf(_record().preEEGFilterUrl); }, 0);
}

void TabularViewProtocol::_handlePostEegDownload() {
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::postEeg(), [] { return _tableUrlOf(_record().postEEGFilterUrl); }, 0);
}

void TabularViewProtocol::_handleTdcsDownload() {
  // The current is read at the click, the address when the function runs. Unlike the EEG handlers
  // this one always yields a present text, even an empty one.
  SessionReviewOpeners::debounceChart(
      this, ChartOpener::tdcs(), [] { return std::optional<QString>(_record().tdcsUrl); }, _record().current);
}

void TabularViewProtocol::openSessionTimeline() {
  const auto& d = _record();
  SessionReviewOpeners::TimelineTimes times;
  // The day comes from the same helper as the date chip. Times missing from the record stay unset,
  // and the others skip the local-time conversion that the chips apply.
  times.sessionDate = _heldDay();
  if (d.endedAt) times.endedAt = d.endedAt->toDateTime();
  if (d.startedAt) times.startedAt = d.startedAt->toDateTime();
  if (d.updatedAt) times.updatedAt = d.updatedAt->toDateTime();
  SessionReviewOpeners::openSessionTimeline(this, repository(), sessionInstanceId(), times);
}

void TabularViewProtocol::onBackPressed() { backToSchedule(false); }

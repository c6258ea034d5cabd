/*
 * Holds the state of a treatment report form, renders it as styled text, and runs the server job
 * that turns it into a PDF. Form edits emit formChanged, with remark edits arriving through
 * notifyTextChange(). buildObservationsSpan() and observation() read the same fields, one for
 * display and one for the request. A report takes two calls: generateReport() sends the form and
 * gives a job id, which pollJobAndOpenReport() then follows to its end. _job and _isPollCancelled
 * let closing, sign-out or a newer job stop a running poll.
 */
#include "state/clinical_report_controller.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "core/utils/link_opener.h"
#include "core/utils/owned_delay.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "data/dto/treatment_report_request.h"
#include "data/network/http_client.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/patients/patient_controller.h"

namespace {
const QString kDash = QStringLiteral("—");

// Uses find, so asking for the token does not create a doctor controller; without one the token is
// empty.
QString _token() {
  auto* doctor = Registry::instance().find<DoctorController>();
  return doctor ? doctor->token() : QString();
}

// Returns true when the item is now in the list and false when it was taken out. A new item goes
// to the end, so the lists keep the order of selection.
bool _toggle(QStringList& list, const QString& item) {
  if (list.removeOne(item)) return false;
  list << item;
  return true;
}
}  // namespace

// Joins the same pieces that toHtml() styles, so both give the same wording.
QString ObservationsSpan::plainText() const {
  QString out;
  for (const auto& piece : pieces) out += piece.text;
  return out;
}

// Values are 0xAARRGGBB, all fully opaque. The return after the switch covers a value outside the
// enum and gives the plain colour.
QRgb ObservationsSpan::colourOf(ObservationPiece::Style style) {
  switch (style) {
    case ObservationPiece::Style::plain:
      return 0xFF757575;
    case ObservationPiece::Style::value:
    case ObservationPiece::Style::heading:
      return 0xFF1A1A1A;
    case ObservationPiece::Style::placeholder:
      return 0xFFAAAAAA;
    case ObservationPiece::Style::label:
      return 0xFF9E9E9E;
    case ObservationPiece::Style::remark:
      return 0xFF424242;
  }
  return 0xFF757575;
}

int ObservationsSpan::weightOf(ObservationPiece::Style style) {
  if (style == ObservationPiece::Style::value) return 500;
  if (style == ObservationPiece::Style::heading) return 600;
  return 400;
}

QString ObservationsSpan::toHtml() const {
  QString html = QStringLiteral("<div style=\"font-size:%1px;\">").arg(qRound(fontSize));
  for (const auto& piece : pieces) {
    const QColor colour = QColor::fromRgba(colourOf(piece.style));
    // Escaping has to come before the line breaks are put in, or the <br/> tags would be escaped
    // as well and show up as text.
    QString text = piece.text.toHtmlEscaped();
    text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // The three-argument arg() fills all places in one pass, so a remark containing "%1" is left
    // as typed. colour.name() drops the alpha: 0xFF1A1A1A becomes #1a1a1a.
    html += QStringLiteral("<span style=\"color:%1; font-weight:%2;\">%3</span>")
                .arg(colour.name(), QString::number(weightOf(piece.style)), text);
  }
  return html + QStringLiteral("</div>");
}

ClinicalReportController::ClinicalReportController(QObject* parent)
    : QObject(parent),
      _symptomsRemarks(new TextController(this)),
      _tolerabilityRemarks(new TextController(this)),
      _customSymptom(new TextController(this)),
      _customTolerability(new TextController(this)),
      _additionalRemarks(new TextController(this)) {}

ClinicalReportController::~ClinicalReportController() = default;

// Each call makes a new controller with an empty form and gives it to the registry, so this is not
// a way to look up the current one.
ClinicalReportController& ClinicalReportController::to() {
  return *Registry::instance().put(std::make_unique<ClinicalReportController>());
}

void ClinicalReportController::onInit() {
  // The two custom-entry fields are left out: their text is not part of the report until it is
  // added as an option or symptom.
  for (TextController* remark : {_symptomsRemarks, _tolerabilityRemarks, _additionalRemarks}) {
    connect(remark, &TextController::textChanged, this, &ClinicalReportController::notifyTextChange);
  }
}

void ClinicalReportController::onClose() {
  // A running poll sees this at its next check and ends without a time-out message. _job stays the
  // same, so that loop still resets the progress itself.
  _isPollCancelled = true;
  for (TextController* remark : {_symptomsRemarks, _tolerabilityRemarks, _additionalRemarks}) {
    disconnect(remark, nullptr, this, nullptr);
  }
}

void ClinicalReportController::setProtocolId(const QString& id) {
  if (id == _protocolId) return;
  _protocolId = id;
  // No formChanged here, since the protocol id does not appear in the observations text.
  emit protocolIdChanged();
}

// Standard options come first, then the custom ones in the order they were added.
QStringList ClinicalReportController::allTreatmentTolerabilityOptions() const {
  return treatmentTolerabilityOptions + _customTolerabilityOptions;
}

void ClinicalReportController::setClinicalTrajectory(const QString& value) {
  if (value == _clinicalTrajectory) return;
  _clinicalTrajectory = value;
  emit clinicalTrajectoryChanged();
  emit formChanged();
}

void ClinicalReportController::setPlanRecommendation(const QString& value) {
  // An unchanged value emits nothing, which keeps a view that writes back what it reads from
  // looping.
  if (value == _planRecommendation) return;
  _planRecommendation = value;
  emit planRecommendationChanged();
  emit formChanged();
}

void ClinicalReportController::setShowValidationErrors(bool show) {
  if (show == _showValidationErrors) return;
  _showValidationErrors = show;
  emit showValidationErrorsChanged();
}

// The plan recommendation, remarks, functional entry and assessments are optional and not checked
// here.
bool ClinicalReportController::areMandatoryFieldsFilled() const {
  return !_symptoms.isEmpty() && !_treatmentTolerability.isEmpty() && !_clinicalTrajectory.isEmpty();
}

void ClinicalReportController::toggleTreatmentTolerability(const QString& option) {
  _toggle(_treatmentTolerability, option);
  emit treatmentTolerabilityChanged();
  emit formChanged();
}

void ClinicalReportController::addCustomTreatmentTolerability(const QString& text) {
  const QString option = text.trimmed();
  if (option.isEmpty()) return;
  // The list of offered options and the list of chosen ones are checked separately. An option
  // added earlier and then deselected is chosen again without being offered twice, and deselecting
  // it later leaves it on offer.
  if (!_customTolerabilityOptions.contains(option)) _customTolerabilityOptions << option;
  if (!_treatmentTolerability.contains(option)) _treatmentTolerability << option;
  _customTolerability->clear();
  emit treatmentTolerabilityChanged();
  emit formChanged();
}

void ClinicalReportController::toggleCoreSymptom(const QString& symptom) {
  _toggle(_symptoms, symptom);
  emit symptomsChanged();
  emit formChanged();
}

void ClinicalReportController::showCustomSymptomInput() {
  if (_isCustomSymptomInputVisible) return;
  _isCustomSymptomInputVisible = true;
  emit customSymptomInputVisibleChanged();
}

void ClinicalReportController::hideCustomSymptomInput() {
  // Cleared even when the input is already hidden, so that no leftover text counts in
  // hasTypedInput().
  _customSymptom->clear();
  if (!_isCustomSymptomInputVisible) return;
  _isCustomSymptomInputVisible = false;
  emit customSymptomInputVisibleChanged();
}

void ClinicalReportController::addCustomSymptom() {
  const QString symptom = _customSymptom->text().trimmed();
  // A blank or already chosen symptom changes nothing and leaves the input open with its text.
  // Otherwise " Fatigue " is stored as "Fatigue" and the input closes.
  if (symptom.isEmpty() || _symptoms.contains(symptom)) return;
  _symptoms << symptom;
  emit symptomsChanged();
  emit formChanged();
  hideCustomSymptomInput();
}

void ClinicalReportController::addFunctionalImprovement() {
  // The list holds at most one entry. The other methods rely on this by reading just first(), so a
  // second entry would never reach the report.
  if (!_functionalImprovements.isEmpty()) return;
  _functionalImprovements << FunctionalImprovementEntry{};
  emit functionalImprovementsChanged();
  emit formChanged();
}

void ClinicalReportController::removeFunctionalImprovement() {
  if (_functionalImprovements.isEmpty()) return;
  _functionalImprovements.removeFirst();
  emit functionalImprovementsChanged();
  emit formChanged();
}

void ClinicalReportController::setFunctionalChange(const QString& change) {
  if (_functionalImprovements.isEmpty()) return;
  _functionalImprovements.first().functionalChange = change;
  emit formChanged();
}

void ClinicalReportController::toggleFunctionalDomain(const QString& domain) {
  if (_functionalImprovements.isEmpty()) return;
  _toggle(_functionalImprovements.first().functionalDomains, domain);
  emit functionalImprovementsChanged();
  emit formChanged();
}

void ClinicalReportController::addAssessment() {
  // Entries are held by shared pointer, so removing one from the list does not destroy it while
  // another holder still uses it.
  _assessments << std::make_shared<AssessmentEntry>();
  emit assessmentsChanged();
  emit formChanged();
}

void ClinicalReportController::removeAssessment(int index) {
  // An index outside the list is ignored, because removeAt() requires a valid one.
  if (index < 0 || index >= _assessments.size()) return;
  _assessments.removeAt(index);
  emit assessmentsChanged();
  emit formChanged();
}

void ClinicalReportController::notifyTextChange() {
  // The counter gives each edit a new value, so whatever depends on textRevision is evaluated
  // again although the text itself lives in the text controllers.
  ++_textRevision;
  emit textRevisionChanged();
  emit formChanged();
}

// The custom name replaces just the kOtherAssessment type, and only when it is not blank: " Scale
// A " gives "Scale A", while a blank name gives kOtherAssessment itself. For other types a
// leftover custom name is ignored.
QString ClinicalReportController::assessmentDisplayType(const AssessmentEntry& assessment) {
  const QString custom = assessment.customTypeName.trimmed();
  if (assessment.type == kOtherAssessment && !custom.isEmpty()) return custom;
  return assessment.type;
}

// Builds the text piece by piece from the current fields, in a fixed order. Missing values show as
// a dash so the sentences stay whole, while blank remarks and a missing functional entry are left
// out completely.
ObservationsSpan ClinicalReportController::buildObservationsSpan(double fontSize) const {
  using Style = ObservationPiece::Style;
  ObservationsSpan span;
  span.fontSize = fontSize;
  auto& out = span.pieces;
  const auto add = [&out](const QString& text, Style style) {
    // A value that is itself the dash reads as a gap, like an empty one.
    out << ObservationPiece{text, text == kDash && style != Style::plain ? Style::placeholder : style};
  };
  // Joining an empty list gives empty text, so nothing chosen shows as the dash, while "Sleep" and
  // "Mood" show as "Sleep, Mood".
  const auto value = [&add](const QString& text) {
    if (text.isEmpty()) {
      add(kDash, Style::placeholder);
    } else {
      add(text, Style::value);
    }
  };
  const auto remarkBlock = [&add](const QString& text) {
    add(QStringLiteral("\n"), Style::plain);
    add(QStringLiteral("Remark: "), Style::label);
    add(text, Style::remark);
  };
  const QString joiner = QStringLiteral(", ");

  add(QStringLiteral("The patient reports improvement in core symptoms, particularly "), Style::plain);
  value(_symptoms.join(joiner));
  add(QStringLiteral("."), Style::plain);
  if (const QString remark = _symptomsRemarks->text().trimmed(); !remark.isEmpty()) remarkBlock(remark);
  add(QStringLiteral("\n\n"), Style::plain);
  add(QStringLiteral("The treatment was well tolerated, with the patient reporting "), Style::plain);
  value(_treatmentTolerability.join(joiner));
  add(QStringLiteral("."), Style::plain);
  if (const QString remark = _tolerabilityRemarks->text().trimmed(); !remark.isEmpty()) remarkBlock(remark);
  if (!_functionalImprovements.isEmpty()) {
    const auto& functional = _functionalImprovements.first();
    add(QStringLiteral("\n\n"), Style::plain);
    add(QStringLiteral("Functionally, engagement in daily activities is "), Style::plain);
    value(functional.functionalChange);
    add(QStringLiteral(", especially in "), Style::plain);
    value(functional.functionalDomains.join(joiner));
    add(QStringLiteral("."), Style::plain);
  }
  add(QStringLiteral("\n\n"), Style::plain);
  add(QStringLiteral("Overall, the clinical trajectory appears to be "), Style::plain);
  value(_clinicalTrajectory);
  add(QStringLiteral(", and the clinician recommends to "), Style::plain);
  value(_planRecommendation);
  add(QStringLiteral("."), Style::plain);
  if (const QString remarks = _additionalRemarks->text().trimmed(); !remarks.isEmpty()) {
    add(QStringLiteral("\n\n"), Style::plain);
    add(QStringLiteral("Remark: "), Style::label);
    add(remarks, Style::remark);
  }
  for (const auto& assessment : _assessments) {
    const QString type = assessmentDisplayType(*assessment);
    // An assessment whose type has not been chosen yet is left out of the text, though
    // observation() still includes it in the request.
    if (type.isEmpty()) continue;
    add(QStringLiteral("\n\n"), Style::plain);
    add(type, Style::heading);
    // Both score lines are written even when empty, with the dash in place of the score.
    for (const auto& [label, score] : {std::pair{QStringLiteral("Baseline Score: "), assessment->baselineScore},
                                       std::pair{QStringLiteral("Current Score: "), assessment->currentScore}}) {
      add(QStringLiteral("\n"), Style::plain);
      add(label, Style::label);
      if (score.isEmpty()) {
        add(kDash, Style::placeholder);
      } else {
        add(score, Style::remark);
      }
    }
    if (const QString interpretation = assessment->interpretation.trimmed(); !interpretation.isEmpty()) {
      remarkBlock(interpretation);
    }
  }
  return span;
}

// Copies the form for the request. Unlike the displayed text, remarks and interpretations go out
// untrimmed, and the functional fields keep their defaults when there is no entry.
TreatmentReportObservation ClinicalReportController::observation() const {
  TreatmentReportObservation out;
  out.symptoms = _symptoms;
  out.symptomsRemarks = _symptomsRemarks->text();
  out.treatmentTolerability = _treatmentTolerability;
  out.treatmentTolerabilityRemarks = _tolerabilityRemarks->text();
  out.clinicalTrajectory = _clinicalTrajectory;
  out.planRecommendations = _planRecommendation;
  if (!_functionalImprovements.isEmpty()) {
    out.functionalChange = _functionalImprovements.first().functionalChange;
    out.functionalDomains = _functionalImprovements.first().functionalDomains;
  }
  out.additionalRemarks = _additionalRemarks->text();
  for (const auto& assessment : _assessments) {
    out.assessments << TreatmentReportAssessment{assessmentDisplayType(*assessment), assessment->baselineScore,
                                                 assessment->currentScore, assessment->interpretation};
  }
  return out;
}

// Returns the job id on success, an empty string when the server answered without starting a
// usable job, and nullopt when a job is already running, the request threw or this controller is
// gone. The ids are taken by value because the coroutine can outlive the caller's strings.
QCoro::Task<std::optional<QString>> ClinicalReportController::generateReport(QString patientId, QString protocolId) {
  // One job at a time: the buttons are disabled meanwhile, and a second
  // loop would write the same progress.
  if (_isGenerating) co_return std::nullopt;
  // The form is read before the first wait, so edits made while the request is under way do not
  // change what is sent.
  const TreatmentReportRequest body{protocolId, patientId, observation()};
  QPointer<ClinicalReportController> self(this);
  HttpResponse response;
  try {
    response = co_await apiClientController().clientFor(this).send(TreatmentReportWire::startRequest(body, _token()));
  } catch (const std::exception& e) {
    // The controller may have been destroyed during the wait; then the failure is not shown.
    if (self) showError(QStringLiteral("Error generating report: ") + QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  if (!self) co_return std::nullopt;
  if (response.statusCode != TreatmentReportWire::kStartAcceptedStatus) {
    showError(QStringLiteral("Failed to start report generation. Please try again."));
    co_return QString();
  }
  const std::optional<QString> jobId = TreatmentReportWire::startedJobId(response);
  if (!jobId) {
    showError(QStringLiteral("Server did not return a job ID."));
    co_return QString();
  }
  co_return *jobId;
}

// Asks for the job's state after each interval until it completes, fails, is cancelled or has used
// up kMaxPolls attempts. Progress and the generating flag are shared with the screen, so they are
// written only while this loop's job is still the current one.
QCoro::Task<> ClinicalReportController::pollJobAndOpenReport(QString jobId) {
  // Each run takes its own number. If job 1 is cancelled and job 2 then clears _isPollCancelled,
  // loop 1 still stops, because _job is now 2.
  const quint64 job = ++_job;
  _isPollCancelled = false;
  _setGenerating(true);
  _setProgress(0);
  QPointer<ClinicalReportController> self(this);
  // gone means the state is no longer this loop's to touch; cancelled also covers a poll stopped
  // by closing, whose state still has to be reset. Both test self first, since _job cannot be read
  // once the controller is destroyed.
  const auto gone = [self, job] { return !self || self->_job != job; };
  const auto cancelled = [self, job] { return !self || self->_job != job || self->_isPollCancelled; };

  bool ended = false;
  for (int attempts = 0; !cancelled() && attempts < kMaxPolls;) {
    OwnedDelay wait(this, _pollInterval);
    // The wait comes before the request, so the first question is asked one interval after the
    // start. The checks are repeated after each wait because anything may have changed meanwhile.
    if (!co_await wait || cancelled()) break;
    std::optional<MultisessionJob> state;
    try {
      HttpRequest poll = TreatmentReportWire::jobStateRequest(jobId, _token());
      // Polled for minutes behind the screen's own progress bar.
      poll.setLoading(Loading::background);
      const HttpResponse response = co_await apiClientController().clientFor(this).send(std::move(poll));
      if (cancelled()) break;
      // An answer that does not read as a job is one more unusable answer.
      state = TreatmentReportWire::jobStateOf(response);
    } catch (...) {
      // A failed request does not end the job: the state is emptied and the attempt counted below,
      // so a short network loss is survived.
      state.reset();
    }
    if (cancelled()) break;
    if (!state || !state->data) {
      ++attempts;
      continue;
    }
    const MultiSessionJobData& data = *state->data;
    // Limited while still 64 bits wide, so a huge number cannot wrap when it becomes an int: 130
    // gives 100 and -5 gives 0.
    _setProgress(static_cast<int>(std::clamp<qint64>(data.progress, 0, 100)));
    const QString status = data.status.trimmed().toUpper();
    // Both conditions must hold. COMPLETED at 95 counts as still running and is asked about again.
    if (status == QLatin1String("COMPLETED") && data.progress >= 100) {
      _setProgress(100);
      // Cleared before the browser is opened, so a new job can start during that wait. It would
      // raise _job, and the gone() check after the loop then keeps this one from resetting the new
      // job's progress.
      _setGenerating(false);
      showSuccess(QStringLiteral("Report ready. Opening in browser…"));
      _reloadReportList();
      QString pdfUrl;
      if (data.result) pdfUrl = data.result->pdfUrl;
      co_await _openReport(std::move(pdfUrl));
      ended = true;
      break;
    }
    if (status == QLatin1String("FAILED")) {
      _setGenerating(false);
      _setProgress(0);
      showError(QStringLiteral("Report generation failed."));
      ended = true;
      break;
    }
    // Unfinished answers count as well as unusable ones, so the loop ends even if the job never
    // does.
    ++attempts;
  }
  // A job that a sign-out or a later job replaced leaves their state alone.
  if (gone()) co_return;
  // Reached without an end or a cancellation, which is the case when the attempts have run out.
  if (!ended && !_isPollCancelled) showError(QStringLiteral("Report generation timed out. Please try again later."));
  _setGenerating(false);
  _setProgress(0);
}

QCoro::Task<> ClinicalReportController::_openReport(QString pdfUrl) {
  // The missing address gets its own message, because the report itself was made.
  if (pdfUrl.isEmpty()) {
    showError(QStringLiteral("Report generated but PDF URL is not available."));
    co_return;
  }
  // Only a web address is ever handed to the browser.
  const QUrl address(pdfUrl, QUrl::StrictMode);
  if (!address.isValid() || !isWebAddress(address)) {
    showError(QStringLiteral("Invalid report URL."));
    co_return;
  }
  if (!co_await openWebAddress(address)) showWarning(QStringLiteral("Could not open report in browser."), QStringLiteral("Oops!"));
}

// Refreshes the list of whichever patient is selected when the job ends, and does nothing without
// a patient controller, a selection or an id.
void ClinicalReportController::_reloadReportList() {
  auto* patients = Registry::instance().find<PatientController>();
  if (patients == nullptr || !patients->selectedPatient()) return;
  const QString id = patients->selectedPatient()->data.id;
  if (!id.isEmpty()) patients->fetchPatientReports(id);
}

void ClinicalReportController::_setGenerating(bool generating) {
  if (generating == _isGenerating) return;
  _isGenerating = generating;
  emit isGeneratingChanged();
}

void ClinicalReportController::_setProgress(int progress) {
  if (progress == _generationProgress) return;
  _generationProgress = progress;
  emit generationProgressChanged();
}

bool ClinicalReportController::hasTypedInput() const {
  // Custom options count even when none is selected, since clearFields() would discard them too.
  if (!_symptoms.isEmpty() || !_treatmentTolerability.isEmpty() || !_customTolerabilityOptions.isEmpty() ||
      !_clinicalTrajectory.isEmpty() || !_planRecommendation.isEmpty() || !_assessments.isEmpty() ||
      !_functionalImprovements.isEmpty()) {
    return true;
  }
  for (const TextController* text :
       {_symptomsRemarks, _tolerabilityRemarks, _customSymptom, _customTolerability, _additionalRemarks}) {
    // Trimmed, so spaces alone do not count as input. The unsent custom entries are included here.
    if (!text->text().trimmed().isEmpty()) return true;
  }
  return false;
}

// Empties the form but leaves the protocol id and any running job alone; cancelForSignOut() is the
// one that stops the job.
void ClinicalReportController::clearFields() {
  setShowValidationErrors(false);
  _setProgress(0);
  _symptoms.clear();
  _treatmentTolerability.clear();
  _customTolerabilityOptions.clear();
  _customTolerability->clear();
  _clinicalTrajectory.clear();
  _planRecommendation.clear();
  _symptomsRemarks->clear();
  _tolerabilityRemarks->clear();
  _additionalRemarks->clear();
  hideCustomSymptomInput();
  _assessments.clear();
  _functionalImprovements.clear();
  // These signals come after all fields are emptied, so their handlers do not read a half-cleared
  // form.
  emit symptomsChanged();
  emit treatmentTolerabilityChanged();
  emit clinicalTrajectoryChanged();
  emit planRecommendationChanged();
  emit assessmentsChanged();
  emit functionalImprovementsChanged();
  emit formChanged();
}

void ClinicalReportController::cancelForSignOut() {
  _isPollCancelled = true;
  // Raising the number makes gone() true for a running poll, which then leaves without a message
  // and without touching the state reset here.
  ++_job;
  _setGenerating(false);
  clearFields();
  _setProgress(0);
}

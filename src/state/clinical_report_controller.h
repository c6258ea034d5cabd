#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "core/utils/registry.h"

class TextController;
struct TreatmentReportObservation;

// One assessment row of the treatment report. The form's fields write into
// it in place, so rows are shared and a field can tell when it is handed
// another row (a card above it was removed).
struct AssessmentEntry {
  QString type;
  QString baselineScore;
  QString currentScore;
  QString customTypeName;
  QString interpretation;
};

struct FunctionalImprovementEntry {
  QString functionalChange;
  QStringList functionalDomains;
};

// One run of the narrative preview: its text and how it is drawn.
struct ObservationPiece {
  enum class Style { plain, value, placeholder, label, remark, heading };
  QString text;
  Style style = Style::plain;

  bool operator==(const ObservationPiece&) const = default;
};

struct ObservationsSpan {
  double fontSize = 14;
  QList<ObservationPiece> pieces;

  QString plainText() const;
  // Rich text for a QLabel or text view, every piece escaped.
  QString toHtml() const;
  static QRgb colourOf(ObservationPiece::Style style);
  static int weightOf(ObservationPiece::Style style);
};

// The treatment report: the doctor's observations over one protocol, the
// narrative preview built from them, and the multi-session report job. One
// instance serves the whole run (the registry keeps the first registered);
// the job it follows outlives the form page, and sign-out ends it silently.
class ClinicalReportController final : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString protocolId READ protocolId WRITE setProtocolId NOTIFY protocolIdChanged)
  Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
  Q_PROPERTY(int generationProgress READ generationProgress NOTIFY generationProgressChanged)
  Q_PROPERTY(bool showValidationErrors READ showValidationErrors WRITE setShowValidationErrors NOTIFY
                 showValidationErrorsChanged)

 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};
  static constexpr int kMaxPolls = 60;
  static inline const QString kOtherAssessment = QStringLiteral("Other (Custom Input)");

  const QStringList treatmentTolerabilityOptions{"No Side Effects", "Good Tolerance",  "Mild Headache",
                                                 "Light headedness", "Mild Tingling", "Skin Irritation"};
  const QStringList clinicalTrajectoryOptions{"Improving", "Stable", "Fluctuating", "Minimally Responsive"};
  const QStringList planRecommendationOptions{"Continue Current Plan", "Modify Protocol",  "Reassess Diagnosis",
                                              "Adjust Intensity",      "Pause Treatment", "Refer for Additional Evaluation"};

  explicit ClinicalReportController(QObject* parent = nullptr);
  ~ClinicalReportController() override;
  // The registered instance, registered now when there is none.
  static ClinicalReportController& to();

  void onInit() override;
  void onClose() override;

  QString protocolId() const { return _protocolId; }
  void setProtocolId(const QString& id);

  TextController* symptomsRemarksController() const { return _symptomsRemarks; }
  TextController* treatmentTolerabilityRemarksController() const { return _tolerabilityRemarks; }
  TextController* customSymptomController() const { return _customSymptom; }
  TextController* customTreatmentTolerabilityController() const { return _customTolerability; }
  TextController* additionalRemarksController() const { return _additionalRemarks; }

  const QStringList& symptoms() const { return _symptoms; }
  bool isCustomSymptomInputVisible() const { return _isCustomSymptomInputVisible; }
  const QStringList& treatmentTolerability() const { return _treatmentTolerability; }
  const QStringList& customTreatmentTolerabilityOptions() const { return _customTolerabilityOptions; }
  QStringList allTreatmentTolerabilityOptions() const;
  QString clinicalTrajectory() const { return _clinicalTrajectory; }
  void setClinicalTrajectory(const QString& value);
  QString planRecommendation() const { return _planRecommendation; }
  void setPlanRecommendation(const QString& value);
  int textRevision() const { return _textRevision; }
  bool showValidationErrors() const { return _showValidationErrors; }
  void setShowValidationErrors(bool show);
  const QList<std::shared_ptr<AssessmentEntry>>& assessments() const { return _assessments; }
  const QList<FunctionalImprovementEntry>& functionalImprovements() const { return _functionalImprovements; }
  bool isGenerating() const { return _isGenerating; }
  int generationProgress() const { return _generationProgress; }
  bool isPollCancelled() const { return _isPollCancelled; }

  bool areMandatoryFieldsFilled() const;
  // Whether the doctor has put anything into the form since it was last emptied.
  bool hasTypedInput() const;
  void toggleTreatmentTolerability(const QString& option);
  void addCustomTreatmentTolerability(const QString& text);
  void toggleCoreSymptom(const QString& symptom);
  void showCustomSymptomInput();
  void hideCustomSymptomInput();
  void addCustomSymptom();
  void addFunctionalImprovement();
  void removeFunctionalImprovement();
  void setFunctionalChange(const QString& change);
  void toggleFunctionalDomain(const QString& domain);
  void addAssessment();
  void removeAssessment(int index);
  void notifyTextChange();

  static QString assessmentDisplayType(const AssessmentEntry& assessment);
  ObservationsSpan buildObservationsSpan(double fontSize) const;
  // What the report request sends of the form.
  TreatmentReportObservation observation() const;

  // The job id; an empty text when the backend refused to start one; none
  // after a failed request (or while another job is followed). Each outcome
  // has already shown its message.
  QCoro::Task<std::optional<QString>> generateReport(QString patientId, QString protocolId);
  // Follows the job to its end and opens the finished report. Never throws.
  QCoro::Task<> pollJobAndOpenReport(QString jobId);
  void clearFields();
  // Sign-out: a followed job ends at its next check without a word, and the
  // next doctor finds an empty form and no progress.
  void cancelForSignOut();

  // Tests shorten the wait between two job requests.
  void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }

 signals:
  void protocolIdChanged();
  void isGeneratingChanged();
  void generationProgressChanged();
  void showValidationErrorsChanged();
  void symptomsChanged();
  void customSymptomInputVisibleChanged();
  void treatmentTolerabilityChanged();
  void clinicalTrajectoryChanged();
  void planRecommendationChanged();
  void textRevisionChanged();
  void assessmentsChanged();
  void functionalImprovementsChanged();
  // Anything the preview shows changed.
  void formChanged();

 private:
  void _reloadReportList();
  void _setGenerating(bool generating);
  void _setProgress(int progress);
  // Opens the finished report's address, or says why not.
  // Touches nothing of the controller once the browser has been asked.
  QCoro::Task<> _openReport(QString pdfUrl);

  QString _protocolId;
  TextController* _symptomsRemarks;
  TextController* _tolerabilityRemarks;
  TextController* _customSymptom;
  TextController* _customTolerability;
  TextController* _additionalRemarks;
  QStringList _symptoms;
  bool _isCustomSymptomInputVisible = false;
  QStringList _treatmentTolerability;
  QStringList _customTolerabilityOptions;
  QString _clinicalTrajectory;
  QString _planRecommendation;
  int _textRevision = 0;
  bool _showValidationErrors = false;
  QList<std::shared_ptr<AssessmentEntry>> _assessments;
  QList<FunctionalImprovementEntry> _functionalImprovements;
  bool _isGenerating = false;
  int _generationProgress = 0;
  bool _isPollCancelled = false;
  // Each followed job has a number; one that is no longer the newest stops
  // without touching the state a later job (or a sign-out) set.
  quint64 _job = 0;
  std::chrono::milliseconds _pollInterval = kPollInterval;
};

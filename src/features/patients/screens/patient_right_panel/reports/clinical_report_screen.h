#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

class BusySpinner;
class ClinicalReportController;
class ClinicalReportForm;
class DiscardGuard;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
struct PatientInformationData;

// Page 4 of the patients section: the doctor writes the observations over
// one treatment protocol and asks for its treatment report. The form is on
// the left, the narrative preview and the buttons on the right. Leaving the
// page empties the form; a job it started goes on in the controller.
class ClinicalReportScreen final : public QWidget {
  Q_OBJECT
 public:
  // "Cancel" switches the patient panel to its reports tab this long after leaving.
  static constexpr std::chrono::milliseconds kReportsTabDelay{100};

  explicit ClinicalReportScreen(QWidget* parent = nullptr);
  ~ClinicalReportScreen() override;

  ClinicalReportController& controller() const;
  ClinicalReportForm* form() const { return _form; }
  // The newest finished gathering: the protocol's sessions that count; none before the first.
  std::optional<int> sessionCount() const { return _sessionCount; }
  bool isEligible() const;
  // How many times this opening asked for the past protocols.
  int pastProtocolRequests() const { return _pastProtocolRequests; }

  static QString patientFullNameAndAge(const PatientInformationData& patient);
  static QString patientDiagnosisDisplay(const PatientInformationData& patient);
  static QString sessionsSelectedText(const std::optional<int>& count);

  // Marks the page gone and empties the form; the section calls it on leaving.
  void dispose();

  QCoro::Task<> onGeneratePressed();
  QCoro::Task<> handleGenerateReport();
  QCoro::Task<> onCancel();
  // "Discard changes?" while the form holds something typed; true at once otherwise.
  QCoro::Task<bool> confirmDiscard();

 private:
  QWidget* _buildBreadcrumb();
  QWidget* _buildPatientSessionDetailCard();
  QWidget* _buildRightSection();
  void _refreshPatientCard();
  void _refreshButton();
  void _refreshPreview();
  void _gather();
  void _followTypedInput();
  QCoro::Task<int> _getSessionDataForProtocol();
  int _getCurrentProtocolData() const;
  QCoro::Task<int> _getPastProtocolData(QString protocolId);
  QCoro::Task<> _ensurePastSessionsFetched();

  QPointer<ClinicalReportController> _controller;
  bool _isDisposed = false;
  bool _isGenerating = false;
  // Holds the panel's treatment-report leave guard while the form holds something typed.
  DiscardGuard* _discard = nullptr;
  std::optional<int> _sessionCount;
  int _gatherSeq = 0;
  bool _pastProtocolsAsked = false;
  int _pastProtocolRequests = 0;

  ClinicalReportForm* _form = nullptr;
  QWidget* _patientCard = nullptr;
  QLabel* _nameLabel = nullptr;
  QLabel* _idValue = nullptr;
  QLabel* _diagnosisValue = nullptr;
  QLabel* _sessionsValue = nullptr;
  QTextEdit* _preview = nullptr;
  QPushButton* _generate = nullptr;
  BusySpinner* _spinner = nullptr;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

#include "data/models/diagnosis_models.h"

class BusySpinner;
class DiagnosisFormWidget;
class FormValidation;
class NewAppButton;
class NewAppTextField;
class QLabel;
class QScrollArea;
class QStackedWidget;
class SelectionField;
class TextController;

// The modal dialog in which a doctor creates a patient: the personal details,
// then the diagnosis. Every add-patient action opens it through show().
class NewAddPatientDialog final : public QDialog {
  Q_OBJECT
 public:
  static inline const QStringList _stepTitles{QStringLiteral("Add Patient Details"), QStringLiteral("Add Diagnosis")};
  static inline const QString kCreateFailed = QStringLiteral(
      "Failed to create patient. The server could not process your request. Please try again.");
  // The request went out and its answer never came back whole: trying again could make the patient twice.
  static inline const QString kMayHaveBeenCreated = QStringLiteral(
      "The connection was lost before the server answered. The patient may have been created: check the "
      "patient list before trying again.");

  // Opens the dialog over the context's window; completes when it closes,
  // true after a patient was created.
  static QCoro::Task<bool> show(QWidget* context);

  explicit NewAddPatientDialog(QWidget* parent = nullptr);
  ~NewAddPatientDialog() override;

  int currentStep() const { return _currentStep; }
  void _goToStep(int index);
  void _onBreadcrumbTap(int index);
  // The message shown for a create that failed with this error.
  static QString _messageFromException(std::exception_ptr error);

  QLabel* breadcrumb(int index) const;
  const std::optional<QString>& submitError() const { return _submitError; }
  bool isSubmitting() const { return _isSubmitting; }
  DiagnosisFormWidget* diagnosisForm() const { return _diagnosisForm; }
  NewAppButton* addPatientButton() const { return _addPatient; }
  // Whether the doctor has entered anything a close would lose.
  bool hasEntries() const;
  // The close button: asks before it drops what the doctor entered.
  void reject() override;
  // Closes without asking: a guided tour's own dialog.
  void closeWithoutAsking() { QDialog::reject(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _buildBreadcrumb();
  QWidget* _buildPatientDetailsStep();
  QWidget* _buildDiagnosisStep();
  QWidget* _buildAddPatientButton();
  void _onNextPatientDetails();
  QCoro::Task<> _onAddPatientSubmit();
  void _setSubmitError(const std::optional<QString>& message);
  void _refreshBreadcrumb();
  void _refreshAddPatientButton();
  void _fitCard();

  int _currentStep = 0;
  QStackedWidget* _pages = nullptr;
  FormValidation* _detailsFormKey = nullptr;
  TextController* _firstNameController = nullptr;
  TextController* _lastNameController = nullptr;
  TextController* _contactController = nullptr;
  TextController* _ageController = nullptr;
  TextController* _emailController = nullptr;
  TextController* _sexController = nullptr;
  TextController* _handednessController = nullptr;
  std::optional<DiagnosisFormData> _diagnosisData;
  std::optional<QString> _submitError;
  bool _showClassificationError = false;
  bool _isSubmitting = false;
  bool _askingToClose = false;

  QWidget* _card = nullptr;
  QList<QLabel*> _crumbs;
  DiagnosisFormWidget* _diagnosisForm = nullptr;
  NewAppButton* _addPatient = nullptr;
  BusySpinner* _addPatientSpinner = nullptr;
  QLabel* _pleaseWait = nullptr;
};

// How a guided tour moves the open add-patient dialog to its diagnosis step.
class NewAddPatientDialogBridge final {
 public:
  NewAddPatientDialogBridge() = delete;
  // Moves the open dialog to step 1, without checking its details; nothing when none is open.
  static void goToStep();

  static inline std::function<void(int)> _stepSetter;
  // Whose operation the slot holds, so that a closing dialog empties only its own.
  static inline QPointer<NewAddPatientDialog> _stepSetterOwner;
};

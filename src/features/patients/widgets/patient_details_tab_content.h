#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "data/models/diagnosis_models.h"
#include "data/models/patient_detail_model.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/text_input_formatter.h"
#include "state/patients/patient_details_changes.h"
#include "core/utils/one_submission.h"

class FormValidation;
class NewAppTextField;
class ProfileCompletionBanner;
class QGridLayout;
class RoundedFill;
class QScrollArea;
class QVBoxLayout;
class SelectionField;

// "Patient Details", the third tab of the patient panel: the stored record in
// four sections, and the same sections as an edit form that sends only what
// changed. While the form holds unsaved changes, leaving the tab asks first.
class PatientDetailsTabContent final : public QWidget {
  Q_OBJECT
 public:
  explicit PatientDetailsTabContent(const PatientInformationData& patient, QWidget* parent = nullptr);
  ~PatientDetailsTabContent() override;

  // The right panel passes the selected patient again after every change of it.
  void setPatient(const PatientInformationData& patient);

  bool isEditing() const { return _isEditing; }
  bool isDirty() const { return _isDirty; }
  // The body a submit would send now, from the controls as they read.
  ordered_json updatePayload();
  const QList<MedicationRow>& medicationRows() const { return _medicationRows; }
  ProfileCompletionBanner* banner() const;

  void _enterEditMode();
  // Answers true when the tab may be left (after leaving edit mode).
  QCoro::Task<bool> _confirmLeave();
  QCoro::Task<> _onSubmit();

 private:
  void _rebuild();
  QWidget* _buildHeader();
  QWidget* _section(const QString& title, QWidget* body, bool last = false);
  QWidget* _buildPersonalDetailsRead();
  QWidget* _buildOtherDetailsRead();
  QWidget* _buildDiagnosisSectionRead();
  QWidget* _buildMedicationSectionRead();
  QWidget* _buildPersonalDetailsEdit();
  QWidget* _buildOtherDetailsEdit();
  QWidget* _buildDiagnosisSectionEdit();
  QWidget* _buildMedicationSectionEdit();
  void _rebuildMedicationRows();
  NewAppTextField* _textField(const QString& key, const QString& label, const QString& start, bool required,
                              QWidget* parent, FieldValidator validator = {},
                              std::optional<TextInputFormatters> formatters = std::nullopt);
  SelectionField* _choice(const QString& key, const QString& label, const QStringList& options,
                          const QString& start, bool required, QWidget* parent, FieldValidator validator = {});
  void _saveForm();
  void _recomputeDirty();
  void _exitEditMode();
  QCoro::Task<> _performSubmit();
  // After a refused submit: brings the topmost field with a message into view and gives it the keyboard.
  void _revealFirstInvalidField();

  PatientInformationData _patient;
  bool _isEditing = false;
  bool _isDirty = false;
  OneSubmission _submitting;
  QMap<QString, QString> _formValues;
  std::optional<DiagnosisFormData> _diagnosisData;
  QList<MedicationRow> _medicationRows;

  FormValidation* _formKey = nullptr;
  QMap<QString, QPointer<QWidget>> _fields;
  QScrollArea* _scroll = nullptr;
  QPointer<ProfileCompletionBanner> _banner;
  QPointer<QWidget> _medicationEdit;
  QVBoxLayout* _medicationColumn = nullptr;
  QWidget* _barRow = nullptr;
  RoundedFill* _bar = nullptr;
};

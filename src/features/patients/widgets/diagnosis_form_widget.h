/*
 * Declares a form that keeps the chosen diagnoses in plain values, apart from the widgets that
 * show them. Params brings in the starting data, the callbacks and a footer, and currentData()
 * hands the state out by value. Two search fields serve it, one for the primary diagnosis and one
 * for comorbidities, each with a classification value of its own. After construction the owner
 * still drives both error displays through the two setters.
 */
#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "data/models/diagnosis_models.h"
#include "features/patients/widgets/diagnosis_search_field.h"

class AppRadioButton;
class NewAppButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The diagnosis of a patient: the classification, one primary diagnosis
// picked from a search, any number of comorbidities and free remarks. It talks
// to no backend: its owner hands it the search operations, and it reports its
// whole state after each change the doctor makes.
class DiagnosisFormWidget final : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    std::optional<DiagnosisFormData> initialData{};
    // NewAddPatientDialog calls setShowClassificationError() from inside this callback, so the
    // form has to cope with a setter call while it is still reporting a change.
    std::function<void(const DiagnosisFormData&)> onChanged{};
    // Owned by the form from here on; shown last.
    QWidget* footer = nullptr;
    std::optional<QString> errorText{};
    bool showClassificationError = false;
    // Has the type the search field's constructor takes: a coroutine from query and classification
    // to a list of items.
    DiagnosisSearchField::Search onSearch{};
    DiagnosisSearchField::LoadSuggestions onLoadSuggestions{};
    std::function<void(const QString& icdType, const DiagnosisSearchItem& item)> onDiagnosisPicked{};
    // Design units; none: 32 left and right, 10 above, 24 below.
    std::optional<QMargins> insets{};
  };

  explicit DiagnosisFormWidget(Params params, QWidget* parent = nullptr);

  void setErrorText(const std::optional<QString>& text);
  // The flag goes both ways: NewAddPatientDialog raises it when a submit finds no classification
  // and lowers it once onChanged brings one.
  void setShowClassificationError(bool show);

  DiagnosisFormData currentData() const;
  // Looks only at whether both values are set: a name without a code is no primary diagnosis, an
  // empty string still counts as present, and _diagnosisId plays no part.
  bool hasPrimary() const { return _diagnosisName && _diagnosisCode; }

  DiagnosisSearchField* primarySearch() const { return _search; }
  DiagnosisSearchField* comorbiditySearch() const { return _comorbiditySearch; }

 private:
  QWidget* _buildClassificationSection();
  QWidget* _buildPrimaryCard();
  QWidget* _buildComorbiditySection();
  QWidget* _buildRemarksField();
  void _chooseIcdType(const QString& type);
  void _chooseComorbidityIcdType(const QString& type);
  void _onPrimaryEdited(const QString& text);
  void _onPrimaryPicked(const DiagnosisSearchItem& item);
  void _onEditPrimaryDiagnosis();
  void _onDeletePrimaryDiagnosis();
  void _onComorbidityPicked(const DiagnosisSearchItem& item);
  void _onSaveComorbidity(const DiagnosisSearchItem& item);
  void _onEditComorbidity(int index);
  void _onDeleteComorbidity(int index);
  void _openComorbidityEditor(const QString& text);
  void _closeComorbidityEditor();
  void _rebuildComorbidityCards();
  void _refresh();
  void _notifyChanged();

  Params _params;
  std::optional<QString> _icdType;
  std::optional<QString> _diagnosisName;
  std::optional<QString> _diagnosisCode;
  std::optional<QString> _diagnosisId;
  QList<DiagnosisEntry> _comorbidities;
  bool _isAddingComorbidity = false;
  std::optional<QString> _comorbidityIcdType;
  std::optional<QString> _pendingComorbidityId;
  bool _searchTouched = false;

  QWidget* _classification = nullptr;
  QLabel* _classificationError = nullptr;
  AppRadioButton* _icd10 = nullptr;
  AppRadioButton* _icd11 = nullptr;
  QButtonGroup* _icdGroup = nullptr;
  QWidget* _searchBlock = nullptr;
  DiagnosisSearchField* _search = nullptr;
  QWidget* _primaryCard = nullptr;
  QLabel* _primaryLine = nullptr;
  QWidget* _comorbiditySection = nullptr;
  QVBoxLayout* _comorbidityCards = nullptr;
  NewAppButton* _addComorbidity = nullptr;
  QWidget* _comorbidityEditor = nullptr;
  AppRadioButton* _comorbidityIcd10 = nullptr;
  AppRadioButton* _comorbidityIcd11 = nullptr;
  QButtonGroup* _comorbidityIcdGroup = nullptr;
  DiagnosisSearchField* _comorbiditySearch = nullptr;
  QPlainTextEdit* _remarks = nullptr;
  QLabel* _error = nullptr;
};

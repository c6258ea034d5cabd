#pragma once

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "data/models/patient_detail_model.h"

class AppButton;
class QVBoxLayout;

// The wizard's first page: who the protocol is for, the two ways of building
// one, and, when the patient has them, the past protocols and reports in
// place of the choices.
class SelectProtocolTypeScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit SelectProtocolTypeScreen(QWidget* parent = nullptr);

  bool showPastProtocols() const { return _showPastProtocols; }
  bool showPatientReports() const { return _showPatientReports; }
  bool hasPastProtocols() const { return _hasPastProtocols; }
  bool hasPatientReports() const { return _hasPatientReports; }
  // Whether the initial load has finished.
  bool isLoaded() const { return _loaded; }

  // The header row's "more" button, if shown.
  QToolButton* moreButton() const { return _more; }
  // The menu that button opens, as it stands now.
  QMenu* buildMoreMenu();
  void setShowPastProtocols(bool show);
  void setShowPatientReports(bool show);

  void onAddSingleSession();
  void onSetEntireProtocol();

  // The header's texts; absent values for no patient.
  static QString capitalize(const QString& text);
  static QString titleText(const std::optional<PatientInformationData>& patient);
  static QString ageText(const std::optional<PatientInformationData>& patient);
  static QString diagnosisText(const std::optional<PatientInformationData>& patient);

 private:
  QCoro::Task<> _checkPastSessionsAndReports();
  void _rebuild();
  QWidget* _scheduleCombinedContent(QWidget* parent);
  QWidget* _fullPageState(QWidget* state, QWidget* parent);

  bool _showPastProtocols = false;
  bool _hasPastProtocols = false;
  bool _hasPatientReports = false;
  bool _showPatientReports = false;
  bool _loaded = false;
  QVBoxLayout* _column = nullptr;
  QPointer<QWidget> _content;
  QPointer<QToolButton> _more;
  QPointer<QMenu> _menu;
};

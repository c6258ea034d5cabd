/*
 * Hosts the protocol wizard and decides, from the selected patient and whether a protocol exists,
 * if it is visible. A change of patient first updates the shared panel values and then the wizard;
 * a change of sessions updates the wizard alone. Both paths end in _refresh, which also decides
 * when the wizard goes back to its start.
 */
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/protocols/screens/protocol_wizard.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/protocols/protocol_controller.h"

BuildScheduleDetails::BuildScheduleDetails(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("build_schedule_details"));
  auto* column = new QVBoxLayout(this);
  design::follow(this, [column] {
    column->setContentsMargins(qRound(design::w(24)), qRound(design::h(24)), qRound(design::w(24)), qRound(design::h(24)));
  });
  protocolController().resetCreateProtocolPatientDetails();
  _wizard = new ProtocolWizard(this);
  column->addWidget(_wizard);
  column->addStretch(1);

  auto& hub = patientController();
  connect(&hub, &PatientController::selectedPatientChanged, this, [this] {
    _followSelectedPatient();
    _refresh();
  });
  connect(&hub, &PatientController::patientSessionsV3Changed, this, &BuildScheduleDetails::_refresh);
  _followSelectedPatient();
  _refresh();
}

void BuildScheduleDetails::_followSelectedPatient() {
  const auto& patient = patientController().selectedPatient();
  // No patient is nullopt rather than an empty string, so closing a patient counts as a change
  // too.
  const std::optional<QString> id = patient ? std::optional<QString>(patient->data.id) : std::nullopt;
  auto& values = patientPanelValues();
  // The same patient again (a reload after a save) keeps its tab.
  if (id == values.lastScheduleDetailsPatientId()) return;
  // Must read the old tab before it is overwritten below, since reports are cleared only when
  // leaving the details tab.
  if (values.selectedScheduleView() == PatientPanelValues::detailsTab) patientController().clearPatientReports();
  values.setLastScheduleDetailsPatientId(id);
  values.setSelectedScheduleView(PatientPanelValues::sessionsTab);
}

bool BuildScheduleDetails::showsWizard() const {
  auto& hub = patientController();
  const auto& patient = hub.selectedPatient();
  // Without a patient this is false, so the widget hides.
  return patient && !hub.patientHasProtocol(*patient);
}

void BuildScheduleDetails::_refresh() {
  const bool shown = showsWizard();
  const auto& patient = patientController().selectedPatient();
  const QString id = patient ? patient->data.id : QString();
  // Coming back (after a reset, or for another patient) counts as arriving at the page again.
  // Every patient, and every return of the wizard, starts from its first page.
  if (shown && (!_wasShown || id != _wizardPatientId)) _wizard->restart();
  // Updated after the comparison above, which needs the previous state. If the wizard for one
  // patient is hidden and later returns, _wasShown is false and it restarts; a session update
  // while it stays visible for that patient leaves its page alone.
  _wasShown = shown;
  if (shown) _wizardPatientId = id;
  setVisible(shown);
}

void BuildScheduleDetails::paintEvent(QPaintEvent*) {
  // Light blue fading to nothing towards the bottom.
  QPainter painter(this);
  // The gradient spans the current height, so it still reaches full transparency at the bottom
  // edge after a resize.
  QLinearGradient gradient(0, 0, 0, height());
  const QColor top = QColor::fromRgba(AppColors::kWizardGradientTop);
  QColor clear = top;
  clear.setAlpha(0);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, clear);
  painter.fillRect(rect(), gradient);
}

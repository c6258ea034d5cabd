#include "features/patients/screens/patient_right_panel/build_schedule_details.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/patients/controllers/patient_controller.h"
#include "features/patients/controllers/patient_panel_values.h"
#include "shared/widgets/page_placeholder.h"

namespace {
const char* const kWizardPages[BuildScheduleDetails::kWizardPageCount][2] = {
    {"select_protocol_type_screen", "Protocol type"},
    {"skip_assessment_screen", "Assessments"},
    {"review_protocol_screen", "Review protocol"},
    {"customise_each_session_screen", "Customise each session"},
    {"patient_details_set_entire_protocol_screen", "Entire protocol"},
};
}  // namespace

BuildScheduleDetails::BuildScheduleDetails(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("build_schedule_details"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(qRound(design::w(24)), qRound(design::h(24)), qRound(design::w(24)), qRound(design::h(24)));
  _wizard = new QStackedWidget(this);
  _wizard->setObjectName(QStringLiteral("protocol_wizard"));
  for (const auto& page : kWizardPages) {
    _wizard->addWidget(new PagePlaceholder(QString::fromLatin1(page[0]), QString::fromLatin1(page[1]), _wizard));
  }
  _wizard->setMinimumHeight(qRound(design::h(420)));
  column->addWidget(_wizard);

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
  const std::optional<QString> id = patient ? std::optional<QString>(patient->data.id) : std::nullopt;
  auto& values = patientPanelValues();
  // The same patient again (a reload after a save) keeps its tab.
  if (id == values.lastScheduleDetailsPatientId()) return;
  if (values.selectedScheduleView() == PatientPanelValues::detailsTab) patientController().clearPatientReports();
  values.setLastScheduleDetailsPatientId(id);
  values.setSelectedScheduleView(PatientPanelValues::sessionsTab);
}

bool BuildScheduleDetails::showsWizard() const {
  auto& hub = patientController();
  const auto& patient = hub.selectedPatient();
  return patient && !hub.patientHasProtocol(*patient);
}

void BuildScheduleDetails::_refresh() { setVisible(showsWizard()); }

void BuildScheduleDetails::paintEvent(QPaintEvent*) {
  // Light blue fading to nothing towards the bottom.
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  const QColor top = QColor::fromRgba(AppColors::kWizardGradientTop);
  QColor clear = top;
  clear.setAlpha(0);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, clear);
  painter.fillRect(rect(), gradient);
}

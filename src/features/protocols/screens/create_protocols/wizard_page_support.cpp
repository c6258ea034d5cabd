/*
 * Builds the header row and the dark button that wizard pages share, and formats and reloads the
 * selected patient. The header's patient label gets its text from patientText, both at first and
 * each time the patient controller reports a new selection. Sizes are set inside design::follow
 * callbacks, so they can be worked out again for another scale.
 */
#include "features/protocols/screens/create_protocols/wizard_page_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/field_style.h"
#include "state/patients/patient_controller.h"

namespace WizardPage {

// The row is returned without an owner, so the caller has to add it to a layout of the parent it
// passes in. The button and the labels are created with that parent.
QHBoxLayout* header(const QString& title, const QString& backKey, std::function<void()> onBack, QWidget* parent) {
  auto* row = new QHBoxLayout;
  AppIconButton::Params back;
  back.onTap = std::move(onBack);
  back.size = design::h(48);
  back.backgroundColor = QColor(Qt::transparent);
  back.iconColor = QColor::fromRgba(AppColors::kScheduleDark);
  auto* button = new AppIconButton(back, parent);
  button->setObjectName(backKey);
  design::follow(button, [row, button] {
    row->setSpacing(qRound(design::w(12)));
    button->setDiameter(design::h(48));
  });
  row->addWidget(button);
  auto* label = makeScaledLabel(title, 24, QFont::Bold, AppColors::kScheduleDark, parent);
  label->setObjectName(QStringLiteral("wizard_page_title"));
  // No title: the row keeps its spacing, the label takes no width it would keep from an older size.
  if (title.isEmpty()) label->setFixedWidth(0);
  row->addWidget(label);
  // The stretch pushes the patient's name to the far end of the row, whatever the length of the
  // title.
  row->addStretch(1);
  // A protocol built here is saved for the selected patient: the page says who that is.
  auto* patient = makeScaledLabel(patientText(patientController().selectedPatient()), 16, QFont::DemiBold,
                                  AppColors::kScheduleDark, parent);
  patient->setObjectName(QStringLiteral("wizard_patient_name"));
  // The label is the connection's context object, so the connection ends with it and the captured
  // pointer is not used after its deletion.
  QObject::connect(&patientController(), &PatientController::selectedPatientChanged, patient,
                   [patient] { patient->setText(patientText(patientController().selectedPatient())); });
  row->addWidget(patient);
  return row;
}

// Blank name parts are dropped and a blank id leaves out its brackets: a first name " aNNA ", an
// empty last name and the id "17" give "Patient: Anna (ID: 17)". If both names are blank, a dash
// takes their place.
QString patientText(const std::optional<PatientInformationData>& patient) {
  if (!patient) return QStringLiteral("Patient: -");
  QStringList parts;
  for (const QString& part : {patient->data.firstName, patient->data.lastName}) {
    const QString trimmed = part.trimmed();
    // Only the first letter of each field is raised and the rest is lowered, so "mary ANN" in one
    // field becomes "Mary ann".
    if (!trimmed.isEmpty()) parts << trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
  }
  const QString name = parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
  const QString id = patient->data.patientId.trimmed();
  return QStringLiteral("Patient: ") + name + (id.isEmpty() ? QString() : QStringLiteral(" (ID: ") + id + QLatin1Char(')'));
}

AppButton* darkButton(const QString& text, const QString& key, double designWidth, std::function<void()> onTap,
                      QWidget* parent) {
  AppButton::Params p;
  p.text = text;
  p.color = p.borderColor = QColor::fromRgba(AppColors::kScheduleDark);
  p.textColor = QColor::fromRgba(AppColors::kWhite);
  p.onTap = std::move(onTap);
  auto* button = new AppButton(p, parent);
  button->setObjectName(key);
  design::follow(button, [button, designWidth] {
    // Starting from the button's current parameters keeps its text, colours and tap handler, since
    // setParams is given the whole set and only the sizes are meant to change.
    AppButton::Params sized = button->params();
    sized.width = design::w(designWidth);
    sized.height = design::h(50);
    // The label takes the whole height: the default padding, at the window's scale, left it too little.
    sized.padding = QMarginsF(design::w(16), 0, design::w(16), 0);
    sized.fontSize = design::sp(16);
    button->setParams(std::move(sized));
  });
  return button;
}

QCoro::Task<> reloadSelectedPatient() {
  PatientController& hub = patientController();
  // The id is copied before the wait, so it stays the same if the selection changes meanwhile.
  // With no patient selected it is empty, and the reload is still called.
  const QString id = hub.selectedPatient() ? hub.selectedPatient()->data.id : QString();
  co_await hub.reloadPatientRecord(id);
}

}  // namespace WizardPage

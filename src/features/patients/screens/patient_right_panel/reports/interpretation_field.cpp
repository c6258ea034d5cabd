/*
 * Joins a text edit to one shared assessment entry: the stored text fills the edit, and changes
 * are written back before the controller is told.
 */
#include "features/patients/screens/patient_right_panel/reports/interpretation_field.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "features/patients/screens/patient_right_panel/reports/report_form_parts.h"
#include "state/clinical_report_controller.h"

InterpretationField::InterpretationField(std::shared_ptr<AssessmentEntry> entry, ClinicalReportController& controller,
                                         QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)) {
  _ctrl = ReportFormParts::multiLineEdit(QStringLiteral("e.g. Moderate anxiety reduced to mild"), 2, this);
  _ctrl->setObjectName(QStringLiteral("assessment_interpretation"));
  // Filled before the signal is connected, so opening the field does not count as a change. Reads
  // _entry because the parameter was moved from.
  _ctrl->setPlainText(_entry->interpretation);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_ctrl);
  // The field may outlive the controller.
  QPointer<ClinicalReportController> owner(&controller);
  connect(_ctrl, &QPlainTextEdit::textChanged, this, [this, owner] {
    _entry->interpretation = _ctrl->toPlainText();
    if (owner) owner->notifyTextChange();
  });
}

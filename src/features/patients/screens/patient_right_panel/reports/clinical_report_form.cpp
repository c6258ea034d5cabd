/*
 * Shows the clinical report as a column of cards and keeps them in step with the controller, which
 * holds the values. The symptom, tolerability, trajectory and remarks cards are built once; the
 * first three are then updated by a refresh method, while the assessment and functional sections
 * are torn down and rebuilt on each change. Most input goes to the controller, whose signals lead
 * back to those methods, and the form itself keeps only whether the symptom panel and the
 * tolerability input are open. Score, type and interpretation fields work on the shared assessment
 * entry instead, and remarks are bound to the controller's text controllers.
 */
#include "features/patients/screens/patient_right_panel/reports/clinical_report_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/text_controller.h"
#include "features/patients/screens/patient_right_panel/reports/assessment_type_field.h"
#include "features/patients/screens/patient_right_panel/reports/interpretation_field.h"
#include "features/patients/screens/patient_right_panel/reports/report_chip.h"
#include "features/patients/screens/patient_right_panel/reports/report_form_parts.h"
#include "features/patients/screens/patient_right_panel/reports/score_stepper_field.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/flow_layout.h"
#include "state/clinical_report_controller.h"

namespace P = ReportFormParts;

namespace {
// Never less than one pixel, so a small gap survives on a small screen: a scaled 0.4 rounds to 0
// and is raised to 1. A true zero therefore has to be written as a plain 0, as the margins of the
// form's main column do.
int formPx(double units) { return qMax(1, qRound(design::w(units))); }
int formPy(double units) { return qMax(1, qRound(design::h(units))); }

// The outlined box that shows the chosen symptoms; a tap flips the panel.
class SymptomBox final : public QWidget {
 public:
  SymptomBox(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }
  // The flag only changes the outline colour, so a repaint is enough and the layout stays as it
  // is.
  void setError(bool error) {
    _error = error;
    update();
  }
  bool hasError() const { return _error; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(_error ? AppColors::kReportError : AppColors::kReportOutline), 1));
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    const double radius = design::r(8);
    // The half-pixel inset centres the one-pixel pen inside the widget; on a box 100 wide the
    // outline runs from 0.5 to 99.5. Drawn on the bare rectangle, half of the line would fall
    // outside and be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release, and only inside the box, so a press can still be called off by dragging
    // away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }

 private:
  std::function<void()> _onTap;
  bool _error = false;
};

// The light grey box of a custom entry: a field, "Cancel" and "Save".
QWidget* customInputBox(const QString& name, const QString& hint, QLineEdit** field, QPushButton** cancel,
                        QPushButton** save, bool redCancel, QWidget* parent) {
  // The field and both buttons are children of the box and go back through the out parameters, so
  // that the caller can connect them. Their object names are built from the box's name:
  // "custom_symptom_input" gives "custom_symptom_input_field", "_cancel" and "_save" likewise.
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  // A plain QWidget does not paint its own background as a child, so without this the palette
  // colour set below would not show.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kReportCardBand));
  box->setPalette(palette);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(formPx(10), formPy(8), formPx(10), formPy(8));
  *field = P::lineEdit(hint, box);
  (*field)->setObjectName(name + QStringLiteral("_field"));
  row->addWidget(*field, 1);
  *cancel = new QPushButton(QStringLiteral("Cancel"), box);
  (*cancel)->setObjectName(name + QStringLiteral("_cancel"));
  (*cancel)->setFlat(true);
  (*cancel)->setCursor(Qt::PointingHandCursor);
  setFieldTextColor(*cancel, QColor::fromRgba(redCancel ? AppColors::kReportCancelRed : AppColors::kReportChipText));
  row->addWidget(*cancel);
  *save = new QPushButton(QStringLiteral("Save"), box);
  (*save)->setObjectName(name + QStringLiteral("_save"));
  (*save)->setCursor(Qt::PointingHandCursor);
  (*save)->setFixedSize(formPx(70), qMax(24, formPy(30)));
  (*save)->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }")
                             .arg(QColor::fromRgba(AppColors::kReportDark).name(),
                                  QColor::fromRgba(AppColors::kWhite).name(), QString::number(formPx(6))));
  row->addWidget(*save);
  return box;
}
}  // namespace

// These texts are labels and stored values at once: a checkbox passes its text to the controller,
// and _refreshSymptoms ticks it by looking for the same text. After a change of wording, a report
// holding the old text would show it as a chip but leave the checkbox empty.
const QStringList ClinicalReportForm::kCoreSymptomsLeft{"Low Mood", "Motivation", "Irritability", "Cravings",
                                                        "Inattention"};
const QStringList ClinicalReportForm::kCoreSymptomsRight{"Anxiety", "Sleep", "Cognitive Slowing", "Impulsivity",
                                                         "Emotional Regulation"};
const QStringList ClinicalReportForm::kFunctionalChanges{"Improved", "Unchanged", "Reduced"};
// Compared by exact text with the entry's domains when the chips are built, so wording matters
// here as it does for the symptoms.
const QStringList ClinicalReportForm::kFunctionalDomains{"Work",          "Academic Tasks",   "Household Responsibilities",
                                                         "Social Interaction", "Self-care", "Physical Activity",
                                                         "Sleep Routine"};
// The last text has to equal ClinicalReportController::kOtherAssessment, because
// AssessmentTypeField compares the chosen option with that label. If they differed, picking it
// would count as an ordinary type and the custom-name field would stay hidden.
const QStringList ClinicalReportForm::kAssessmentTypes{
    "PHQ-9", "GAD-7", "HAM-D", "HAM-A", "MADRS", "BDI-II", "YMRS", "ASRS (ADHD)",
    "MoCA",  "MMSE",  "OCI (OCD)", "AUDIT", "DAST", "ISI (Insomnia)", "WHO-5", "Other (Custom Input)"};

ClinicalReportForm::ClinicalReportForm(ClinicalReportController& controller, QWidget* parent)
    : QWidget(parent), _controller(&controller) {
  setObjectName(QStringLiteral("clinical_report_form"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, formPx(12), formPy(16));
  column->setSpacing(formPy(16));
  column->addWidget(_buildSymptomCard());
  column->addWidget(_buildTolerabilityCard());
  column->addWidget(_buildTrajectoryCard());
  column->addWidget(_buildRemarksCard());
  // These two layouts stay for the life of the form while their contents are replaced, which keeps
  // each section in its place in the column after a rebuild.
  _assessments = new QVBoxLayout();
  _assessments->setSpacing(formPy(16));
  column->addLayout(_assessments);
  _functional = new QVBoxLayout();
  column->addLayout(_functional);
  // Takes up the spare height, so the cards stay together at the top of a tall form.
  column->addStretch(1);

  connect(&controller, &ClinicalReportController::symptomsChanged, this, &ClinicalReportForm::_refreshSymptoms);
  // Whether the custom input shows is the controller's state, unlike the open flag of the symptom
  // panel, which belongs to the form.
  connect(&controller, &ClinicalReportController::customSymptomInputVisibleChanged, this,
          &ClinicalReportForm::_refreshSymptoms);
  connect(&controller, &ClinicalReportController::treatmentTolerabilityChanged, this,
          &ClinicalReportForm::_refreshTolerability);
  connect(&controller, &ClinicalReportController::clinicalTrajectoryChanged, this,
          &ClinicalReportForm::_refreshTrajectory);
  connect(&controller, &ClinicalReportController::planRecommendationChanged, this,
          &ClinicalReportForm::_refreshTrajectory);
  // Turning the error display on or off concerns the three cards with a required choice, so all of
  // them are refreshed together.
  connect(&controller, &ClinicalReportController::showValidationErrorsChanged, this, [this] {
    _refreshSymptoms();
    _refreshTolerability();
    _refreshTrajectory();
  });
  connect(&controller, &ClinicalReportController::assessmentsChanged, this, &ClinicalReportForm::_rebuildAssessments);
  connect(&controller, &ClinicalReportController::functionalImprovementsChanged, this,
          &ClinicalReportForm::_rebuildFunctional);
  // The signals only report later changes, so the values the controller already holds are brought
  // in here. This has to follow the build calls, since the refresh methods use the widgets made
  // there.
  _refreshSymptoms();
  _refreshTolerability();
  _refreshTrajectory();
  _rebuildAssessments();
  _rebuildFunctional();
}

// Only moves the panel; a tap on the symptom box also hides the custom input when it opens the
// panel.
void ClinicalReportForm::setSymptomDropdownOpen(bool open) {
  _isSymptomDropdownOpen = open;
  _refreshSymptoms();
}

void ClinicalReportForm::setShowTolerabilityAddField(bool show) {
  _showTolerabilityAddField = show;
  // The refresh comes before the focus call, because it is what makes the input box visible.
  _refreshTolerability();
  if (show) _tolerabilityField->setFocus();
}

// Creates the widgets and their connections once, from the constructor. Whatever depends on the
// chosen symptoms, the open panel or the error state is left to _refreshSymptoms.
QWidget* ClinicalReportForm::_buildSymptomCard() {
  auto* card = new P::Card(QStringLiteral("Improved Symptomatic Change"), nullptr, this);
  card->setObjectName(QStringLiteral("symptom_card"));
  auto* body = new QVBoxLayout(card->body());
  body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
  body->setSpacing(formPy(8));
  body->addWidget(P::label(QStringLiteral("Symptom *"), card));

  auto* row = new QHBoxLayout();
  row->setSpacing(formPx(10));
  auto* box = new SymptomBox(
      [this] {
        const bool opening = !_isSymptomDropdownOpen;
        // Set before the controller is called, so a refresh triggered by its signal already sees
        // the new state.
        _isSymptomDropdownOpen = opening;
        // The panel and the custom input are not meant to be open together: opening the panel
        // hides the input, and the "Add" chip does the reverse. Closing the panel leaves the input
        // alone.
        if (opening && _controller) _controller->hideCustomSymptomInput();
        // The open flag has no signal of its own, so the refresh is called directly; the
        // controller may have had nothing to report.
        _refreshSymptoms();
      },
      card);
  _symptomBox = box;
  box->setObjectName(QStringLiteral("symptom_box"));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(formPx(10), formPy(8), formPx(10), formPy(8));
  auto* chips = new QWidget(box);
  _symptomChips = new FlowLayout(chips, formPx(8), formPy(8));
  // The chips and the hint share this space with equal stretch, and _refreshSymptoms shows exactly
  // one of them.
  boxRow->addWidget(chips, 1);
  _symptomHint = new QLabel(QStringLiteral("Select symptoms"), box);
  _symptomHint->setObjectName(QStringLiteral("symptom_hint"));
  _symptomHint->setFont(P::fieldTextFont());
  setFieldTextColor(_symptomHint, QColor::fromRgba(AppColors::kReportHint));
  boxRow->addWidget(_symptomHint, 1);
  _symptomArrow = new QLabel(box);
  _symptomArrow->setObjectName(QStringLiteral("symptom_arrow"));
  setFieldTextColor(_symptomArrow, QColor::fromRgba(AppColors::kReportChipText));
  boxRow->addWidget(_symptomArrow, 0, Qt::AlignVCenter);
  row->addWidget(box, 1);
  auto* add = new ReportChip(ReportChip::Kind::add, QStringLiteral("Add"), false, card);
  add->setObjectName(QStringLiteral("symptom_add_chip"));
  connect(add, &ReportChip::clicked, this, [this] {
    _isSymptomDropdownOpen = false;
    if (_controller) _controller->showCustomSymptomInput();
    _refreshSymptoms();
    // Comes after the refresh, which shows the input box that holds this field.
    _customSymptomField->setFocus();
  });
  row->addWidget(add, 0, Qt::AlignTop);
  body->addLayout(row);

  _symptomError = P::errorLine(QStringLiteral("Please select at least one symptom"), card);
  _symptomError->setObjectName(QStringLiteral("symptom_error"));
  body->addWidget(_symptomError);

  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  _customSymptomInput = customInputBox(QStringLiteral("custom_symptom_input"), QStringLiteral("Enter custom symptom"),
                                       &_customSymptomField, &cancel, &save, false, card);
  // The field is tied to the controller's own text controller, which is why addCustomSymptom is
  // called without the text below.
  P::bind(_customSymptomField, _controller->customSymptomController());
  connect(_customSymptomField, &QLineEdit::returnPressed, this, [this] {
    if (_controller) _controller->addCustomSymptom();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    if (_controller) _controller->addCustomSymptom();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (_controller) _controller->hideCustomSymptomInput();
  });
  body->addWidget(_customSymptomInput);

  _symptomPanel = new QWidget(card);
  _symptomPanel->setObjectName(QStringLiteral("symptom_panel"));
  auto* columns = new QHBoxLayout(_symptomPanel);
  columns->setContentsMargins(formPx(12), formPy(8), formPx(12), formPy(8));
  // Looping over pointers fills both columns with the same code and without copying the lists.
  for (const QStringList* side : {&kCoreSymptomsLeft, &kCoreSymptomsRight}) {
    auto* list = new QVBoxLayout();
    for (const QString& symptom : *side) {
      auto* check = new QCheckBox(symptom, _symptomPanel);
      check->setObjectName(QStringLiteral("symptom_check"));
      check->setFont(P::fieldTextFont());
      check->setCursor(Qt::PointingHandCursor);
      check->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 1px solid %1; }")
                               .arg(QColor::fromRgba(AppColors::kReportChosen).name()));
      // clicked is sent for the user's action and not for setChecked. With toggled, the setChecked
      // calls in _refreshSymptoms would run this handler too and flip symptoms that were only
      // being displayed.
      connect(check, &QCheckBox::clicked, this, [this, symptom] {
        if (_controller) _controller->toggleCoreSymptom(symptom);
      });
      // Kept so that _refreshSymptoms can set the ticks without building the panel again.
      _symptomChecks << check;
      list->addWidget(check);
    }
    columns->addLayout(list, 1);
  }
  body->addWidget(_symptomPanel);

  body->addWidget(P::label(QStringLiteral("Remarks"), card));
  auto* remarks = P::multiLineEdit(QStringLiteral("Add any symptoms that might not have seen significant changes..."),
                                   3, card);
  remarks->setObjectName(QStringLiteral("symptoms_remarks"));
  P::bind(remarks, _controller->symptomsRemarksController());
  body->addWidget(remarks);
  return card;
}

// Redraws the whole card from the controller and the panel flag, whichever of them changed. It can
// be called at any time after the card is built, and repeated calls give the same picture.
void ClinicalReportForm::_refreshSymptoms() {
  if (!_controller) return;
  const QStringList& symptoms = _controller->symptoms();
  _symptomChips->clear();
  for (const QString& symptom : symptoms) {
    auto* chip = new ReportChip(ReportChip::Kind::symptom, symptom, true, _symptomChips->parentWidget());
    chip->setObjectName(QStringLiteral("symptom_chip"));
    // The text is captured by value: the loop variable refers into the controller's list, which
    // the tap itself is about to change. Chips for custom symptoms use the same toggle call as the
    // core ones.
    connect(chip, &ReportChip::clicked, this, [this, symptom] {
      if (_controller) _controller->toggleCoreSymptom(symptom);
    });
    _symptomChips->addWidget(chip);
  }
  _symptomChips->parentWidget()->setVisible(!symptoms.isEmpty());
  _symptomHint->setVisible(symptoms.isEmpty());
  _symptomArrow->setText(_isSymptomDropdownOpen ? QStringLiteral("▲") : QStringLiteral("▼"));
  // Both conditions are needed, so an untouched form shows no error at first, and choosing one
  // symptom removes it even while the validation flag stays on.
  const bool error = _controller->showValidationErrors() && symptoms.isEmpty();
  // The cast holds because _buildSymptomCard is where this member is set, and it stores a
  // SymptomBox, a type known only in this source file.
  static_cast<SymptomBox*>(_symptomBox)->setError(error);
  _symptomError->setVisible(error);
  _customSymptomInput->setVisible(_controller->isCustomSymptomInputVisible());
  _symptomPanel->setVisible(_isSymptomDropdownOpen);
  // A custom symptom matches no checkbox and appears only as a chip. With "Sleep" and "Headache"
  // chosen there are two chips but one tick, at "Sleep".
  for (QCheckBox* check : _symptomChecks) check->setChecked(symptoms.contains(check->text()));
}

// Builds the fixed parts only. The option chips are left to _refreshTolerability, because the set
// of options can grow through the custom input.
QWidget* ClinicalReportForm::_buildTolerabilityCard() {
  auto* card = new P::Card(QStringLiteral("Treatment Tolerability*"), nullptr, this);
  card->setObjectName(QStringLiteral("tolerability_card"));
  auto* body = new QVBoxLayout(card->body());
  body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
  body->setSpacing(formPy(8));
  _tolerabilityChipsHolder = new QWidget(card);
  _tolerabilityChips = new FlowLayout(_tolerabilityChipsHolder, formPx(10), formPy(10));
  body->addWidget(_tolerabilityChipsHolder);
  _tolerabilityError = P::errorLine(QStringLiteral("Please select at least one option"), card);
  _tolerabilityError->setObjectName(QStringLiteral("tolerability_error"));
  body->addWidget(_tolerabilityError);

  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
  _tolerabilityInput = customInputBox(QStringLiteral("custom_tolerability_input"),
                                      QStringLiteral("Enter custom tolerability"), &_tolerabilityField, &cancel, &save,
                                      true, card);
  P::bind(_tolerabilityField, _controller->customTreatmentTolerabilityController());
  // Enter and "Save" take the same path. text() returns a copy, so the name passed on stays whole
  // even if the field is cleared while it is being added.
  connect(_tolerabilityField, &QLineEdit::returnPressed, this,
          [this] { _saveCustomTolerability(_tolerabilityField->text()); });
  connect(save, &QPushButton::clicked, this, [this] { _saveCustomTolerability(_tolerabilityField->text()); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    // Drops the unsaved text, so the next "Add" starts with an empty field.
    _tolerabilityField->clear();
    setShowTolerabilityAddField(false);
  });
  body->addWidget(_tolerabilityInput);

  body->addWidget(P::label(QStringLiteral("Remarks"), card));
  auto* remarks = P::multiLineEdit(QStringLiteral("Any remarks on treatment tolerability..."), 2, card);
  remarks->setObjectName(QStringLiteral("tolerability_remarks"));
  P::bind(remarks, _controller->treatmentTolerabilityRemarksController());
  body->addWidget(remarks);
  return card;
}

void ClinicalReportForm::_saveCustomTolerability(const QString& text) {
  // The option is added first, so the refresh inside setShowTolerabilityAddField already draws its
  // chip.
  if (_controller) _controller->addCustomTreatmentTolerability(text);
  // Hidden also when nothing was added.
  setShowTolerabilityAddField(false);
}

void ClinicalReportForm::_refreshTolerability() {
  if (!_controller) return;
  _tolerabilityChips->clear();
  const QStringList& chosen = _controller->treatmentTolerability();
  // Goes over every option the controller offers, not just the chosen ones; an option in the
  // chosen list is drawn as selected.
  for (const QString& option : _controller->allTreatmentTolerabilityOptions()) {
    auto* chip = new ReportChip(ReportChip::Kind::option, option, chosen.contains(option), _tolerabilityChipsHolder);
    chip->setObjectName(QStringLiteral("tolerability_chip"));
    connect(chip, &ReportChip::clicked, this, [this, option] {
      if (_controller) _controller->toggleTreatmentTolerability(option);
    });
    _tolerabilityChips->addWidget(chip);
  }
  // Clearing the layout removed this chip along with the options, so it is made again each time
  // and always comes last.
  auto* add = new ReportChip(ReportChip::Kind::add, QStringLiteral("Add"), false, _tolerabilityChipsHolder);
  add->setObjectName(QStringLiteral("tolerability_add_chip"));
  connect(add, &ReportChip::clicked, this, [this] { setShowTolerabilityAddField(true); });
  _tolerabilityChips->addWidget(add);
  // More or fewer chips can wrap into another number of rows, so the parent layout is asked to
  // look at the holder's size again.
  _tolerabilityChipsHolder->updateGeometry();
  _tolerabilityError->setVisible(_controller->showValidationErrors() && chosen.isEmpty());
  _tolerabilityInput->setVisible(_showTolerabilityAddField);
}

// Both dropdowns take their options and starting value from the controller. Only the trajectory
// has an error line, as the plan recommendation may be left empty.
QWidget* ClinicalReportForm::_buildTrajectoryCard() {
  auto* card = new P::Card(QStringLiteral("Clinical Trajectory"), nullptr, this);
  card->setObjectName(QStringLiteral("trajectory_card"));
  auto* body = new QVBoxLayout(card->body());
  body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
  body->setSpacing(formPy(8));
  body->addWidget(P::label(QStringLiteral("Clinical Trajectory*"), card));
  _trajectory = P::dropdown(
      QStringLiteral("Select relevant option"), _controller->clinicalTrajectoryOptions, _controller->clinicalTrajectory(),
      false,
      [this](const QString& value) {
        if (_controller) _controller->setClinicalTrajectory(value);
      },
      card);
  _trajectory->setObjectName(QStringLiteral("clinical_trajectory_dropdown"));
  body->addWidget(_trajectory);
  _trajectoryError = P::errorLine(QStringLiteral("Please select clinical trajectory"), card);
  _trajectoryError->setObjectName(QStringLiteral("trajectory_error"));
  body->addWidget(_trajectoryError);
  body->addWidget(P::label(QStringLiteral("Plan Recommendation"), card));
  _plan = P::dropdown(
      QStringLiteral("Select recommendations"), _controller->planRecommendationOptions, _controller->planRecommendation(),
      false,
      [this](const QString& value) {
        if (_controller) _controller->setPlanRecommendation(value);
      },
      card);
  _plan->setObjectName(QStringLiteral("plan_recommendation_dropdown"));
  body->addWidget(_plan);
  return card;
}

void ClinicalReportForm::_refreshTrajectory() {
  if (!_controller) return;
  const bool error = _controller->showValidationErrors() && _controller->clinicalTrajectory().isEmpty();
  P::setDropdownError(_trajectory, error);
  _trajectoryError->setVisible(error);
  // The index is used directly as the dropdown's row, so the rows must keep the order of the
  // option list. An empty or unknown value gives -1, which a combo box treats as no selection.
  const int trajectory = _controller->clinicalTrajectoryOptions.indexOf(_controller->clinicalTrajectory());
  // After the user's own pick the index already matches and the box is left alone; this matters
  // when the value was changed from elsewhere.
  if (_trajectory->currentIndex() != trajectory) _trajectory->setCurrentIndex(trajectory);
  const int plan = _controller->planRecommendationOptions.indexOf(_controller->planRecommendation());
  if (_plan->currentIndex() != plan) _plan->setCurrentIndex(plan);
}

// Has no refresh method and keeps no pointer to the field: the binding to the text controller is
// the only link it needs.
QWidget* ClinicalReportForm::_buildRemarksCard() {
  auto* card = new P::Card(QStringLiteral("Any additional remarks"), nullptr, this);
  card->setObjectName(QStringLiteral("additional_remarks_card"));
  auto* body = new QVBoxLayout(card->body());
  body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
  body->setSpacing(formPy(8));
  body->addWidget(P::label(QStringLiteral("Remarks"), card));
  auto* remarks = P::multiLineEdit(QStringLiteral("Add any relevant details"), 3, card);
  remarks->setObjectName(QStringLiteral("additional_remarks"));
  P::bind(remarks, _controller->additionalRemarksController());
  body->addWidget(remarks);
  return card;
}

void ClinicalReportForm::_rebuildAssessments() {
  if (!_controller) return;
  // Fresh cards for the rows as they are now: after a removal every card
  // below shows the row that moved up into its place.
  while (QLayoutItem* item = _assessments->takeAt(0)) {
    // takeAt only detaches the item from the layout. The widget still belongs to the form and the
    // item to nobody, so each has to be freed here.
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop, and until then the old card would stay visible among
      // the new ones.
      widget->hide();
      // The rebuild can start from a click on this very card, by way of its remove icon and
      // removeAssessment. Deleting the card at once would destroy the widget whose handler is
      // still running.
      widget->deleteLater();
    }
    delete item;
  }
  const auto& entries = _controller->assessments();
  for (int index = 0; index < entries.size(); ++index) {
    // The fields of the card share ownership of the entry, so it outlives its removal from the
    // controller for as long as the old card waits to be deleted.
    const std::shared_ptr<AssessmentEntry> entry = entries.at(index);
    // The captured index is only right for the list as it is now, which holds because a change of
    // the list rebuilds all cards. With three entries, removing index 1 gives the former index 2 a
    // new card whose icon removes index 1.
    auto* remove = P::closeIcon(
        [this, index] {
          if (_controller) _controller->removeAssessment(index);
        },
        QStringLiteral("assessment_remove"), nullptr);
    auto* card = new P::Card(QStringLiteral("Assessment"), remove, this);
    card->setObjectName(QStringLiteral("assessment_card"));
    auto* body = new QVBoxLayout(card->body());
    body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
    body->setSpacing(formPy(8));
    body->addWidget(P::label(QStringLiteral("Assessment Type"), card));
    body->addWidget(new AssessmentTypeField(entry, kAssessmentTypes, ClinicalReportController::kOtherAssessment,
                                            *_controller, card));
    auto* scores = new QHBoxLayout();
    scores->setSpacing(formPx(16));
    // Builds one labelled score column; the member pointer says which of the entry's two scores it
    // edits. Capturing by reference is fine for this helper, as it is used only within the current
    // loop pass.
    const auto scoreField = [&](const QString& label, QString AssessmentEntry::*field, const QString& name) {
      auto* holder = new QVBoxLayout();
      holder->setSpacing(formPy(6));
      holder->addWidget(P::label(label, card));
      // The stepper's callback lives longer than this pass, so it holds its own copies of the
      // entry, the member pointer and this guarded pointer, which turns null if the controller is
      // destroyed first.
      QPointer<ClinicalReportController> owner = _controller;
      auto* stepper = new ScoreStepperField(
          (*entry).*field,
          [entry, field, owner](const QString& text) {
            (*entry).*field = text;
            // The text is already in the entry at this point, so the controller only needs to hear
            // that something changed.
            if (owner) owner->notifyTextChange();
          },
          card);
      stepper->setObjectName(name);
      holder->addWidget(stepper);
      scores->addLayout(holder, 1);
    };
    scoreField(QStringLiteral("Baseline Score"), &AssessmentEntry::baselineScore, QStringLiteral("baseline_score"));
    scoreField(QStringLiteral("Current Score"), &AssessmentEntry::currentScore, QStringLiteral("current_score"));
    body->addLayout(scores);
    body->addWidget(P::label(QStringLiteral("Interpretation"), card));
    body->addWidget(new InterpretationField(entry, *_controller, card));
    _assessments->addWidget(card);
  }
  // The button sits in the same layout as the cards and is removed with them, so each rebuild puts
  // a new one after the last card. With no assessments it is all the section shows.
  auto* add = new ReportChip(ReportChip::Kind::addWide, QStringLiteral("Add Assessments"), false, this);
  add->setObjectName(QStringLiteral("add_assessment_button"));
  connect(add, &ReportChip::clicked, this, [this] {
    if (_controller) _controller->addAssessment();
  });
  _assessments->addWidget(add, 0, Qt::AlignLeft);
}

// Shows either the "Add" button or a single card, never both, so the form offers no way to add a
// second entry. Like the assessments, the section is cleared and built anew on each change.
void ClinicalReportForm::_rebuildFunctional() {
  if (!_controller) return;
  while (QLayoutItem* item = _functional->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deferred for the same reason as with the assessment cards: the click that led here may
      // come from the add button or the remove icon being replaced.
      widget->deleteLater();
    }
    delete item;
  }
  const auto& entries = _controller->functionalImprovements();
  if (entries.isEmpty()) {
    auto* add = new ReportChip(ReportChip::Kind::addWide, QStringLiteral("Add Functional Engagement"), false, this);
    add->setObjectName(QStringLiteral("add_functional_button"));
    connect(add, &ReportChip::clicked, this, [this] {
      if (_controller) _controller->addFunctionalImprovement();
    });
    _functional->addWidget(add, 0, Qt::AlignLeft);
    return;
  }
  // This reference into the controller's list is used only while the card is built. The handlers
  // below do not capture it, since the entry can be gone by the time they run; they go through the
  // controller instead.
  const FunctionalImprovementEntry& entry = entries.first();
  auto* remove = P::closeIcon(
      [this] {
        if (_controller) _controller->removeFunctionalImprovement();
      },
      QStringLiteral("functional_remove"), nullptr);
  auto* card = new P::Card(QStringLiteral("Functional Engagement"), remove, this);
  card->setObjectName(QStringLiteral("functional_card"));
  auto* body = new QVBoxLayout(card->body());
  body->setContentsMargins(formPx(16), formPy(12), formPx(16), formPy(16));
  body->setSpacing(formPy(8));
  body->addWidget(P::label(QStringLiteral("Functional Change"), card));
  auto* change = P::dropdown(
      QStringLiteral("Select functional change"), kFunctionalChanges, entry.functionalChange, false,
      [this](const QString& value) {
        if (_controller) _controller->setFunctionalChange(value);
      },
      card);
  change->setObjectName(QStringLiteral("functional_change_dropdown"));
  body->addWidget(change);
  body->addWidget(P::label(QStringLiteral("Functional Domains"), card));
  auto* holder = new QWidget(card);
  auto* flow = new FlowLayout(holder, formPx(10), formPy(10));
  for (const QString& domain : kFunctionalDomains) {
    // The form sets a chip's chosen state only here, so a toggled domain is read again from the
    // entry when functionalImprovementsChanged causes the next rebuild.
    auto* chip = new ReportChip(ReportChip::Kind::domain, domain, entry.functionalDomains.contains(domain), holder);
    chip->setObjectName(QStringLiteral("domain_chip"));
    connect(chip, &ReportChip::clicked, this, [this, domain] {
      if (_controller) _controller->toggleFunctionalDomain(domain);
    });
    flow->addWidget(chip);
  }
  body->addWidget(holder);
  _functional->addWidget(card);
}

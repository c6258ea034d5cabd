/*
 * Shows one patient's record as a scrolling read view and swaps it in place for an edit form with
 * a Cancel and Submit bar. _rebuild() makes either view from _isEditing and _patient, so both must
 * be set before it runs. Edits gather in _formValues, _medicationRows and _diagnosisData, and
 * updatePayload() turns them into the JSON to send; an empty payload means there is nothing to
 * save. While editing, a leave guard sits in the shared patientPanelValues() and has to be cleared
 * when editing ends. Submit validates, asks, collects the fields, sends the payload and then
 * returns to the read view.
 */
#include "features/patients/widgets/patient_details_tab_content.h"

#include "kit/widgets/confirm_box.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDate>
#include <utility>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/enum_options.h"
#include "core/utils/enums.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "features/patients/widgets/profile_completion_banner.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/patient_data_widget.h"
#include "kit/widgets/phone_number_formatter.h"
#include "kit/widgets/rounded_fill.h"
#include "kit/widgets/selection_field.h"
#include "kit/widgets/text_input_formatter.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"

using namespace PatientDetailsChanges;

namespace {

// Text of nothing but spaces counts as blank and shows as a dash, the same as empty text.
QString _value(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// Splits at spaces and recases each piece, so "mARY ann" becomes "Mary Ann". The dash for blank
// text passes through unchanged.
QString _capitalize(const QString& text) {
  const QString value = _value(text);
  if (value == QLatin1String("-")) return value;
  QStringList pieces = value.split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    // Doubled spaces give empty pieces; they stay in the list, so the join puts the same spacing
    // back.
    if (piece.isEmpty()) continue;
    piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return pieces.join(QLatin1Char(' ')).trimmed();
}

// An enumerated value as the read view shows it.
QString _enumText(const QString& stored, const QString& blank = QStringLiteral("-")) {
  // Blank is tested before the lookup, so the caller's own wording comes back as given, without
  // passing through _capitalize().
  if (stored.trimmed().isEmpty()) return blank;
  return _capitalize(enumValueToText(stored.trimmed()));
}

// Keeps the leading part of the text that reads as a decimal number.
class _DosageFormatter final : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const override {
    // Every part of the pattern is optional, so it matches any text, if need be with nothing:
    // "12.5mg" keeps "12.5", "1.2.3" keeps "1.2" and "abc" keeps "". The expression is static, so
    // it is built once and not on each keystroke.
    static const QRegularExpression leading(QStringLiteral("^\\d*\\.?\\d*"));
    const QString kept = leading.match(newValue.text).captured(0);
    // The cursor may stand beyond the text that was kept: with "12.5m" and the cursor at 5, four
    // characters remain and the cursor moves to 4.
    return {kept, int(qMin<qsizetype>(newValue.cursor, kept.size()))};
  }
};

// The object name comes from the label, as in "data_Age". Rows with the same label, such as the
// "Dosage" of two medicines, therefore share a name.
QWidget* _dataRow(const QString& label, const QString& value, QWidget* parent) {
  auto* row = new PatientDataWidget({.label = label, .value = value}, parent);
  row->setObjectName(QStringLiteral("data_") + label);
  return row;
}

// Columns of the edit grids: three fields a row, or two narrow ones in one field's place.
constexpr int kEditColumns = 6;

// The grid is installed on the parent at once, so the parent must not have a layout yet. The
// spacing is set inside follow() so that it can be worked out again when the design scale changes.
QGridLayout* _grid(QWidget* parent, int columns) {
  auto* grid = new QGridLayout(parent);
  grid->setContentsMargins(0, 0, 0, 0);
  design::follow(grid, [grid] {
    grid->setHorizontalSpacing(qRound(design::w(24)));
    grid->setVerticalSpacing(qRound(design::h(14)));
  });
  // Equal stretch shares the spare width evenly, which is what lets a field spanning two of six
  // columns line up with the section below it.
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  return grid;
}

// The answer is optional: true for yes, false for no, empty when neither was given. Callers
// compare it with true, so a missing answer counts as a refusal.
QCoro::Task<std::optional<bool>> _ask(QWidget* parent, const QString& name, const QString& title, const QString& text,
                                      const QString& noText, const QString& yesText) {
  return askConfirm(parent, name, title, text, noText, yesText);
}

}  // namespace

// The scroll area and the button bar are built once here and stay for the life of the tab;
// _rebuild() replaces just the content inside the scroll area and shows or hides the bar.
PatientDetailsTabContent::PatientDetailsTabContent(const PatientInformationData& patient, QWidget* parent)
    : QWidget(parent), _patient(patient) {
  setObjectName(QStringLiteral("patient_details_tab_content"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("patient_details_scroll"));
  // The content takes the width of the viewport, which goes with the horizontal scroll bar being
  // turned off below.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(_scroll, 1);

  // The bar keeps a strip of its own under the form, so no field is ever
  // hidden behind it, whatever the scroll position.
  _barRow = new QWidget(this);
  _barRow->setObjectName(QStringLiteral("patient_details_edit_bar_row"));
  auto* barLine = new QHBoxLayout(_barRow);
  // The form reaches the foot of the window, where the help button stands at the right.
  barLine->setContentsMargins(qRound(design::w(24)), qRound(design::h(6)),
                              qMax(qRound(design::w(24)), HelpFloatingButton::reservedWidth()), qRound(design::h(10)));
  barLine->addStretch(1);
  _bar = new RoundedFill(AppColors::kWhite, RoundedFill::halfHeight(), _barRow);
  _bar->setObjectName(QStringLiteral("patient_details_edit_bar"));
  _bar->setOutline(AppColors::kDivider);
  barLine->addWidget(_bar);
  auto* barRow = new QHBoxLayout(_bar);
  barRow->setContentsMargins(qRound(design::w(8)), qRound(design::h(6)), qRound(design::w(8)), qRound(design::h(6)));
  barRow->setSpacing(qRound(design::w(10)));
  NewAppButton::Params cancel;
  cancel.label = QStringLiteral("Cancel");
  cancel.isFilled = false;
  cancel.textColor = QColor::fromRgba(AppColors::kPrimaryButton);
  cancel.fontSize = 15;
  cancel.fontWeight = QFont::DemiBold;
  cancel.radius = 22;
  cancel.padding = QMarginsF(design::w(22), design::h(8), design::w(22), design::h(8));
  // The returned task is dropped, but a QCoro task goes on running without its handle. That is why
  // _confirmLeave() checks that the tab still exists after its dialog.
  cancel.onTap = [this] { _confirmLeave(); };
  auto* cancelButton = new NewAppButton(cancel, _bar);
  cancelButton->setObjectName(QStringLiteral("patient_details_cancel"));
  // Submit starts as a copy of Cancel to share size, font and padding. Whatever differs has to be
  // set again, above all onTap, or the button would cancel.
  NewAppButton::Params submit = cancel;
  submit.label = QStringLiteral("Submit");
  submit.isFilled = true;
  submit.textColor = QColor::fromRgba(AppColors::kWhite);
  submit.onTap = [this] { _onSubmit(); };
  auto* submitButton = new NewAppButton(submit, _bar);
  submitButton->setObjectName(QStringLiteral("patient_details_submit"));
  barRow->addWidget(cancelButton);
  barRow->addWidget(submitButton);
  column->addWidget(_barRow);
  _barRow->hide();

  // Filled before the _rebuild() below, because a tab that opens straight into editing draws its
  // medicine rows from this list.
  _medicationRows = initMedicationRows(_patient.data.currentMedication);
  auto& values = patientPanelValues();
  // The request to open in edit mode may have been made before this tab existed, when no one was
  // connected to the signal, so the flag is read here as well. The state is set by hand rather
  // than through _enterEditMode(), since _rebuild() runs further down anyway.
  const bool pending = values.autoOpenEditOnDetailsTab();
  if (pending) {
    _isEditing = true;
    _diagnosisData = buildInitialDiagnosisData(_patient);
    // The guard is held by the shared panel values and can outlive this tab, so it keeps a weak
    // pointer and lets the user leave once the tab is gone.
    QPointer<PatientDetailsTabContent> self(this);
    values.setPatientDetailsLeaveGuard([self]() -> QCoro::Task<bool> {
      if (!self) co_return true;
      co_return co_await self->_confirmLeave();
    });
    // The flag is good for one opening. Left up, it would send the next tab into edit mode too.
    values.setAutoOpenEditOnDetailsTab(false);
  }
  connect(&values, &PatientPanelValues::autoOpenEditOnDetailsTabChanged, this, [this] {
    auto& panel = patientPanelValues();
    // The signal also covers the flag going down, which needs no action. A hidden tab leaves the
    // flag up, and a tab built later picks it up in its constructor.
    if (!panel.autoOpenEditOnDetailsTab() || !isVisible()) return;
    // Already editing: the form keeps what the doctor chose.
    if (!_isEditing) _enterEditMode();
    // Should this raise the signal again, the check at the top of the handler ends that second
    // call.
    panel.setAutoOpenEditOnDetailsTab(false);
  });
  _rebuild();
  // The read view holds nothing typed: a resized window gets it afresh in its
  // own units. The form being edited keeps its fields and follows part by part.
  bool first = true;
  // follow() calls the function once on registration, just after the _rebuild() above, and that
  // first call is skipped. The lambda is mutable because it changes its own copy of the flag.
  design::follow(this, [this, first]() mutable {
    if (std::exchange(first, false) || _isEditing) return;
    _rebuild();
  });
}

// Just a tab that is editing has a guard to take down. Otherwise the guard is left as it is.
PatientDetailsTabContent::~PatientDetailsTabContent() {
  if (_isEditing) patientPanelValues().setPatientDetailsLeaveGuard(nullptr);
}

ProfileCompletionBanner* PatientDetailsTabContent::banner() const { return _banner; }

// Three cases: another id replaces the record and drops the edits without asking; the same id
// during editing is ignored; the same id in the read view refreshes what is shown.
void PatientDetailsTabContent::setPatient(const PatientInformationData& patient) {
  if (patient.data.id != _patient.data.id) {
    _patient = patient;
    // Has to come before _isEditing is lowered, because that flag tells whether there is a guard
    // to clear.
    if (_isEditing) patientPanelValues().setPatientDetailsLeaveGuard(nullptr);
    _isEditing = false;
    _isDirty = false;
    _formValues.clear();
    _diagnosisData.reset();
    _medicationRows = initMedicationRows(_patient.data.currentMedication);
    _rebuild();
    return;
  }
  // Edits stay against the record they started from.
  if (_isEditing) return;
  _patient = patient;
  _medicationRows = initMedicationRows(_patient.data.currentMedication);
  _rebuild();
}

// Throws away the whole content and builds it again, so text that lives just in a widget is lost.
// The registry and the form pointer are emptied first because they refer to objects of the old
// content.
void PatientDetailsTabContent::_rebuild() {
  _fields.clear();
  _formKey = nullptr;
  // The banner lives as long as the tab: a close holds for the whole visit.
  if (!_banner) _banner = new ProfileCompletionBanner(_patient, this);
  // The last build placed the banner inside the old content. Moving it back to the tab keeps it
  // from being deleted with that content a few lines down.
  _banner->setParent(this);
  // takeWidget() hands the content over to the caller, who must delete it. Deletion waits for the
  // event loop because the click that led here may come from a button inside it, such as the
  // pencil.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget();
  content->setObjectName(_isEditing ? QStringLiteral("patient_details_edit_view")
                                    : QStringLiteral("patient_details_read_view"));
  auto* column = new QVBoxLayout(content);
  design::follow(column, [column] {
    column->setContentsMargins(qRound(design::w(24)), qRound(design::h(12)), qRound(design::w(24)),
                               qRound(design::h(16)));
    column->setSpacing(qRound(design::h(12)));
  });
  column->addWidget(_banner);
  _banner->setPatient(_patient);
  column->addWidget(_buildHeader());
  column->addWidget(makeDivider(content));
  if (_isEditing) {
    // Created before the sections, whose builders register their fields with it. It belongs to the
    // content and goes away with it, hence the reset at the top of this method.
    _formKey = new FormValidation(content);
    column->addWidget(_section(QStringLiteral("Personal Details"), _buildPersonalDetailsEdit()));
    column->addWidget(_section(QStringLiteral("Diagnosis"), _buildDiagnosisSectionEdit()));
    column->addWidget(_section(QStringLiteral("Other Details"), _buildOtherDetailsEdit()));
    column->addWidget(_section(QStringLiteral("Current Medication Treatment"), _buildMedicationSectionEdit(), true));
    column->addSpacing(qRound(design::h(24)));
  } else {
    column->addWidget(_section(QStringLiteral("Personal Details"), _buildPersonalDetailsRead()));
    column->addWidget(_section(QStringLiteral("Diagnosis"), _buildDiagnosisSectionRead()));
    column->addWidget(_section(QStringLiteral("Other Details"), _buildOtherDetailsRead()));
    column->addWidget(_section(QStringLiteral("Current Medication Treatment"), _buildMedicationSectionRead(), true));
  }
  column->addStretch(1);
  // Handed over once its layout is complete. From here on the scroll area owns the content and
  // everything in it.
  _scroll->setWidget(content);
  _barRow->setVisible(_isEditing);
}

// Returned without a parent; the column it is added to gives it one. The pencil appears in the
// read view alone, as the form is left through the bar.
QWidget* PatientDetailsTabContent::_buildHeader() {
  auto* header = new QWidget();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("Patient Details"), header);
  title->setObjectName(QStringLiteral("patient_details_title"));
  design::follow(title, [title] { title->setFont(fieldFont(design::sp(18), 700)); });
  row->addWidget(title, 1);
  if (!_isEditing) {
    auto* pencil = new QPushButton(header);
    pencil->setObjectName(QStringLiteral("spotlight_patient_edit_button"));
    pencil->setFlat(true);
    pencil->setToolTip(QStringLiteral("Edit"));
    auto* icon = showLocalSvg(QStringLiteral("assets/images/ic_edit.svg"), design::r(20), design::r(20),
                              QColor::fromRgba(AppColors::kPrimaryButton));
    icon->setParent(pencil);
    // The icon lies on top of the button and would otherwise take the clicks itself.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size must be fixed before the icon is placed, as the centring reads it: a 20 pixel icon
    // in a 36 pixel button goes to (36 - 20) / 2 = 8 from each edge.
    pencil->setFixedSize(qRound(design::r(36)), qRound(design::r(36)));
    icon->move((pencil->width() - icon->width()) / 2, (pencil->height() - icon->height()) / 2);
    connect(pencil, &QPushButton::clicked, this, &PatientDetailsTabContent::_enterEditMode);
    row->addWidget(pencil);
  }
  return header;
}

// Takes over a body built without a parent and puts a heading above it. A divider follows unless
// the section is the last one.
QWidget* PatientDetailsTabContent::_section(const QString& title, QWidget* body, bool last) {
  auto* section = new QWidget();
  section->setObjectName(QStringLiteral("section_") + title);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(title, section);
  design::follow(section, [column, heading] {
    column->setSpacing(qRound(design::h(12)));
    heading->setFont(fieldFont(design::sp(16), 700));
  });
  column->addWidget(heading);
  body->setParent(section);
  column->addWidget(body);
  if (!last) column->addWidget(makeDivider(section));
  return section;
}

// Names are recased for display, while the email and phone number are just trimmed, since new
// capitals would alter an address. Each row states its grid cell, so the order of the calls
// doesn't set the layout.
QWidget* PatientDetailsTabContent::_buildPersonalDetailsRead() {
  const PatientDetailModel::Data& d = _patient.data;
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("personal_details_read"));
  QGridLayout* grid = _grid(body, 2);
  grid->addWidget(_dataRow(QStringLiteral("First Name"), _capitalize(d.firstName), body), 0, 0);
  // An age of 0 or less is shown as missing, not as a number.
  grid->addWidget(_dataRow(QStringLiteral("Age"), d.age < 1 ? QStringLiteral("-") : QString::number(d.age), body), 1, 0);
  grid->addWidget(_dataRow(QStringLiteral("Handedness"), _enumText(d.handedness), body), 2, 0);
  grid->addWidget(_dataRow(QStringLiteral("Email"), _value(_patient.emailId()), body), 3, 0);
  grid->addWidget(_dataRow(QStringLiteral("Last Name"), _capitalize(d.lastName), body), 0, 1);
  grid->addWidget(_dataRow(QStringLiteral("Sex"), _enumText(d.sex), body), 1, 1);
  grid->addWidget(_dataRow(QStringLiteral("Contact Number"), _value(d.phoneNumber), body), 2, 1);
  return body;
}

// Coded values go through _enumText() to become readable, and free text through _value(). A blank
// income reads "Not Declared" where the other blanks show a dash.
QWidget* PatientDetailsTabContent::_buildOtherDetailsRead() {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("other_details_read"));
  QGridLayout* grid = _grid(body, 2);
  const PatientInformationData& p = _patient;
  grid->addWidget(_dataRow(QStringLiteral("Emergency Contact Name"), _value(p.emergencyContactName()), body), 0, 0);
  grid->addWidget(_dataRow(QStringLiteral("Emergency Contact Number"), _value(p.emergencyContactNumber()), body), 0, 1);
  grid->addWidget(_dataRow(QStringLiteral("Occupation"), _enumText(p.occupation()), body), 1, 0);
  grid->addWidget(
      _dataRow(QStringLiteral("Monthly Income"), _enumText(p.monthlyIncome(), QStringLiteral("Not Declared")), body), 1,
      1);
  grid->addWidget(_dataRow(QStringLiteral("Education"), _enumText(p.education()), body), 2, 0);
  grid->addWidget(_dataRow(QStringLiteral("Medical History"), _value(p.medicalHistory()), body), 2, 1);
  grid->addWidget(_dataRow(QStringLiteral("Marital Status"), _enumText(p.maritalStatus()), body), 3, 0);
  grid->addWidget(_dataRow(QStringLiteral("Address"), _value(p.address()), body), 3, 1);
  return body;
}

// Reads from _patient, not from _diagnosisData, which holds the form's state during editing.
QWidget* PatientDetailsTabContent::_buildDiagnosisSectionRead() {
  const PatientDetailModel::Data& d = _patient.data;
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("diagnosis_read"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(10)));
  // An id or a name is enough for a diagnosis to count. With an id but no name the first row shows
  // a dash and the remarks are still shown; with neither, the remarks are a dash too.
  const bool present = !d.diagnosis.id.isEmpty() || !d.diagnosis.name.isEmpty();
  column->addWidget(_dataRow(QStringLiteral("Diagnosis"),
                             present && !d.diagnosis.name.isEmpty()
                                 ? d.diagnosis.code + QStringLiteral(" | ") + d.diagnosis.name
                                 : QStringLiteral("-"),
                             body));
  // An empty list still gets one row, so the section shows that no comorbidity is recorded.
  if (d.comorbidities.isEmpty()) {
    column->addWidget(_dataRow(QStringLiteral("Comorbidity 1"), QStringLiteral("-"), body));
  }
  for (int i = 0; i < d.comorbidities.size(); ++i) {
    QStringList parts;
    // Blank parts are left out so that no stray bar appears: code "G43" and name "Migraine" give
    // "G43 | Migraine", the name alone gives "Migraine", and neither gives a dash.
    for (const QString& part : {d.comorbidities.at(i).code.trimmed(), d.comorbidities.at(i).name.trimmed()}) {
      if (!part.isEmpty()) parts << part;
    }
    column->addWidget(_dataRow(QStringLiteral("Comorbidity %1").arg(i + 1),
                               parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" | ")), body));
  }
  column->addWidget(_dataRow(QStringLiteral("Remarks"), _value(present ? d.diagnosis.remarks : QString()), body));
  return body;
}

QWidget* PatientDetailsTabContent::_buildMedicationSectionRead() {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("medication_read"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(10)));
  // Adds one medicine to the column. The stretch of 2, 1, 1 gives the name half of the spare
  // width, and one line of dashes stands for an empty list.
  const auto line = [&](const QString& name, const QString& dosage, const QString& duration) {
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("medication_read_row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(design::w(16)));
    layout->addWidget(_dataRow(QStringLiteral("Medicine Name"), name, row), 2);
    layout->addWidget(_dataRow(QStringLiteral("Dosage"), dosage, row), 1);
    layout->addWidget(_dataRow(QStringLiteral("Duration"), duration, row), 1);
    column->addWidget(row);
  };
  const QList<json>& stored = _patient.data.currentMedication;
  if (stored.isEmpty()) line(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"));
  for (const json& entry : stored) {
    // An entry that is not a JSON object has no keys to read; an empty widget takes its place in
    // the column.
    if (!entry.is_object()) {
      column->addWidget(new QWidget(body));
      continue;
    }
    // A missing key gives empty text, which _value() then turns into a dash.
    const auto text = [&](const char* key) {
      const auto found = entry.find(key);
      return found == entry.end() ? QString() : valueStr(*found);
    };
    // The stored dosage may be a number or text, and both are accepted. The unit is added after
    // the blank check; otherwise an empty dosage would read " mg" instead of a dash.
    const auto dosage = entry.find("dosageInMG");
    QString dosageShown = QStringLiteral("-");
    if (dosage != entry.end() && !dosage->is_null()) {
      const QString number = dosage->is_number() ? dosageText(dosage->get<double>()) : valueStr(*dosage);
      if (!number.trimmed().isEmpty()) dosageShown = number + QStringLiteral(" mg");
    }
    line(_value(text("medicineName")), dosageShown, _value(text("duration")));
  }
  return body;
}

// Builds a text field and files it in _fields under its key; every edit goes to _formValues under
// the same key. The field isn't validated on submit by this alone: the caller also has to pass it
// to _formKey->add().
NewAppTextField* PatientDetailsTabContent::_textField(const QString& key, const QString& label, const QString& start,
                                                      bool required, QWidget* parent, FieldValidator validator,
                                                      std::optional<TextInputFormatters> formatters) {
  auto* controller = new TextController(start, parent);
  NewAppTextFieldParams params;
  params.label = label;
  params.controller = controller;
  params.isRequired = required;
  params.isOptional = !required;
  params.validator = std::move(validator);
  params.inputFormatters = std::move(formatters);
  auto* field = new NewAppTextField(std::move(params), parent);
  field->setObjectName(QStringLiteral("details_") + key);
  connect(field, &FormFieldWidget::userEdited, this, [this, key, field] {
    _formValues[key] = field->text();
    _recomputeDirty();
  });
  _fields[key] = field;
  return field;
}

// The counterpart of _textField() for a fixed list. It works with the texts on display, so callers
// turn the stored code into text before passing it as the start value.
SelectionField* PatientDetailsTabContent::_choice(const QString& key, const QString& label, const QStringList& options,
                                                  const QString& start, bool required, QWidget* parent,
                                                  FieldValidator validator) {
  SelectionFieldParams params;
  params.validator = std::move(validator);
  params.options = options;
  params.isRequired = required;
  params.isOptional = !required;
  params.label = label;
  params.onChanged = [this, key](const QString& value) {
    _formValues[key] = value;
    _recomputeDirty();
  };
  // With nothing stored the initial value stays unset, so the field begins with no choice rather
  // than with an empty one.
  if (!start.isEmpty()) params.initialValue = start;
  auto* field = new SelectionField(std::move(params), parent);
  field->setObjectName(QStringLiteral("details_") + key);
  _fields[key] = field;
  return field;
}

// The grid has six columns: most fields span two, while Age and Sex take one each. Builders here
// rely on _formKey, so they run after _rebuild() has created it.
QWidget* PatientDetailsTabContent::_buildPersonalDetailsEdit() {
  const PatientDetailModel::Data& d = _patient.data;
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("personal_details_edit"));
  // Three columns as wide as those of "Other Details", Age and Sex sharing
  // one: the panel's width holds the section in two rows.
  QGridLayout* grid = _grid(body, kEditColumns);
  const auto digits = TextInputFormatters{std::make_shared<DigitsOnlyFormatter>()};
  grid->addWidget(_formKey->add(_textField(QStringLiteral("firstName"), QStringLiteral("First Name"), d.firstName, true,
                                           body, &Validation::validateFirstNameField)),
                  0, 0, 1, 2, Qt::AlignTop);
  grid->addWidget(_formKey->add(_textField(QStringLiteral("lastName"), QStringLiteral("Last Name"), d.lastName, false,
                                           body, &Validation::validateLastNameField)),
                  0, 2, 1, 2, Qt::AlignTop);
  grid->addWidget(_formKey->add(_textField(QStringLiteral("age"), QStringLiteral("Age"), initialAgeText(_patient), true,
                                           body, &Validation::validateAge, digits)),
                  0, 4, Qt::AlignTop);
  // The stored code is turned into its display text because the options are display texts as well;
  // a blank code is kept from the lookup.
  grid->addWidget(_formKey->add(_choice(QStringLiteral("sex"), QStringLiteral("Sex"), enumOptionTexts<EnumGender>(),
                                        d.sex.isEmpty() ? QString() : enumValueToText(d.sex), true, body,
                                        &Validation::validateSex)),
                  0, 5, Qt::AlignTop);
  grid->addWidget(
      _formKey->add(_choice(QStringLiteral("handedness"), QStringLiteral("Handedness"), enumOptionTexts<EnumHandedness>(),
                            d.handedness.isEmpty() ? QString() : enumValueToText(d.handedness), true, body,
                            &Validation::validateHandedness)),
      1, 0, 1, 2, Qt::AlignTop);
  // The contact number cannot be changed here and is never sent.
  auto* phone = _textField(QStringLiteral("phoneNumber"), QStringLiteral("Contact Number"), d.phoneNumber, true, body);
  // Not being added to _formKey, the stored number can't block a submit. The field is still in
  // _fields, so _saveForm() copies its text into _formValues like the others.
  phone->setEnabled(false);
  grid->addWidget(phone, 1, 2, 1, 2, Qt::AlignTop);
  grid->addWidget(_formKey->add(_textField(QStringLiteral("emailId"), QStringLiteral("Email"), _patient.emailId(), false,
                                           body, &Validation::validateEmail)),
                  1, 4, 1, 2, Qt::AlignTop);
  return body;
}

QWidget* PatientDetailsTabContent::_buildOtherDetailsEdit() {
  const PatientInformationData& p = _patient;
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("other_details_edit"));
  QGridLayout* grid = _grid(body, kEditColumns);
  const auto start = [](const QString& stored) { return stored.isEmpty() ? QString() : enumValueToText(stored); };
  // The order of this list is the order on screen. Education, at index 4, lands in row 4 / 3 = 1
  // and column (4 % 3) * 2 = 2.
  QList<QWidget*> fields;
  fields << _textField(QStringLiteral("emergencyContactName"), QStringLiteral("Emergency Contact Name"),
                       p.emergencyContactName(), false, body);
  fields << _formKey->add(_textField(QStringLiteral("emergencyContactNumber"),
                                     QStringLiteral("Emergency Contact Number"), p.emergencyContactNumber(), false,
                                     body,
                                     [](const std::optional<QString>& text) -> std::optional<QString> {
                                       // The number is optional, so blank text passes; the phone
                                       // rule applies once something has been typed.
                                       if (!text || text->trimmed().isEmpty()) return std::nullopt;
                                       return Validation::validatePhoneNumber(text);
                                     },
                                     TextInputFormatters{std::make_shared<PhoneNumberFormatter>()}));
  fields << _choice(QStringLiteral("occupation"), QStringLiteral("Occupation"), enumOptionTexts<EnumOccupation>(),
                    start(p.occupation()), false, body);
  fields << _choice(QStringLiteral("monthlyIncome"), QStringLiteral("Monthly Income"),
                    enumOptionTexts<EnumMonthlyIncome>(), start(p.monthlyIncome()), false, body);
  fields << _choice(QStringLiteral("education"), QStringLiteral("Education"), enumOptionTexts<EnumEducation>(),
                    start(p.education()), false, body);
  fields << _textField(QStringLiteral("medicalHistory"), QStringLiteral("Medical History"), p.medicalHistory(), false,
                       body);
  fields << _choice(QStringLiteral("maritalStatus"), QStringLiteral("Marital Status"),
                    enumOptionTexts<EnumMaritalStatus>(), start(p.maritalStatus()), false, body);
  fields << _formKey->add(_textField(QStringLiteral("address"), QStringLiteral("Address"), p.address(), false, body,
                                     &Validation::validateAddress));
  // Three to a row, in reading order.
  for (int i = 0; i < fields.size(); ++i) grid->addWidget(fields.at(i), i / 3, (i % 3) * 2, 1, 2, Qt::AlignTop);
  return body;
}

// Diagnosis edits are held as one DiagnosisFormData in _diagnosisData instead of as keys in
// _formValues, and each change replaces it whole.
QWidget* PatientDetailsTabContent::_buildDiagnosisSectionEdit() {
  auto& hub = patientController();
  QPointer<PatientDetailsTabContent> self(this);
  DiagnosisFormWidget::Params params;
  // Data already being edited wins over the record, so building the section again doesn't lose it.
  params.initialData = _diagnosisData ? *_diagnosisData : buildInitialDiagnosisData(_patient);
  params.onChanged = [self](const DiagnosisFormData& data) {
    if (!self) return;
    self->_diagnosisData = data;
    self->_recomputeDirty();
  };
  // The controller is captured by reference here and in the two callbacks below, so it has to
  // outlive the form.
  params.onSearch = [&hub](QString query, QString type) { return hub.searchDiagnosis(query, type); };
  params.onLoadSuggestions = [&hub](QString type) { return hub.getInitialDiagnoses(type); };
  params.onDiagnosisPicked = [&hub](const QString& type, const DiagnosisSearchItem& item) {
    hub.saveRecentDiagnosis(type, item);
  };
  params.insets = QMargins(0, 0, 0, 0);
  return new DiagnosisFormWidget(std::move(params));
}

// Keeps the body and its column in members, so that adding or removing a medicine rebuilds these
// rows alone and leaves the other sections of the form untouched.
QWidget* PatientDetailsTabContent::_buildMedicationSectionEdit() {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("medication_edit"));
  _medicationEdit = body;
  _medicationColumn = new QVBoxLayout(body);
  _medicationColumn->setContentsMargins(0, 0, 0, 0);
  _medicationColumn->setSpacing(qRound(design::h(12)));
  _rebuildMedicationRows();
  return body;
}

// Makes every row again from _medicationRows, because object names, keys and handlers carry the
// row's index and a removal shifts the ones after it. Typed text survives since it is kept in the
// rows, not just in the widgets.
void PatientDetailsTabContent::_rebuildMedicationRows() {
  if (!_medicationEdit) return;
  // A layout item doesn't own its widget, so the two are freed separately. The widget waits for
  // the event loop, since the Remove button being clicked may sit inside it.
  while (QLayoutItem* item = _medicationColumn->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The fields of removed rows leave the form with them.
  if (_formKey) {
    // The "_med" prefix marks the keys of medicine fields. erase() returns the next entry, so the
    // iterator moves forward in either branch.
    for (auto it = _fields.begin(); it != _fields.end();) {
      it = it.key().startsWith(QLatin1String("_med")) ? _fields.erase(it) : std::next(it);
    }
  }
  for (int i = 0; i < _medicationRows.size(); ++i) {
    // Valid for building this row alone: the handlers below capture the index and look the row up
    // again, since the list may have changed by the time they run.
    const MedicationRow& row = _medicationRows.at(i);
    auto* line = new QWidget(_medicationEdit);
    line->setObjectName(QStringLiteral("medication_row_%1").arg(i));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(design::w(12)));
    // The last argument is a pointer to a member and tells the shared handler which of the row's
    // typed values to write.
    const auto field = [&](const QString& key, const QString& label, const QString& start,
                           std::optional<TextInputFormatters> formatters, FieldValidator validator,
                           std::optional<QString> MedicationRow::*typed) {
      auto* controller = new TextController(start, line);
      // Noted before the validator is moved into the parameters, after which the local one can no
      // longer be relied on.
      const bool checked = static_cast<bool>(validator);
      NewAppTextFieldParams params;
      params.label = label;
      params.controller = controller;
      params.isOptional = true;
      params.inputFormatters = std::move(formatters);
      params.validator = std::move(validator);
      auto* input = new NewAppTextField(std::move(params), line);
      input->setObjectName(QStringLiteral("details_") + key);
      connect(input, &FormFieldWidget::userEdited, this, [this, i, input, typed] {
        if (i >= _medicationRows.size()) return;
        // Typed text is stored beside the original value, not over it. No value means the field
        // was not touched; an empty string means it was cleared.
        _medicationRows[i].*typed = input->text();
        _recomputeDirty();
      });
      if (checked) _formKey->add(input);
      _fields[key] = input;
      return input;
    };
    // What was typed comes before what was stored: a name cleared by the user is an empty typed
    // value, so it stays empty after a rebuild and the old one doesn't return.
    layout->addWidget(field(QStringLiteral("_medName_%1").arg(i), QStringLiteral("Medicine Name"),
                            row.typedName.value_or(row.medicineName), std::nullopt, {}, &MedicationRow::typedName),
                      2, Qt::AlignTop);
    layout->addWidget(field(QStringLiteral("_medDosage_%1").arg(i), QStringLiteral("Dosage (mg)"),
                            row.typedDosage.value_or(row.dosageText),
                            TextInputFormatters{std::make_shared<_DosageFormatter>()}, &Validation::validateDosage,
                            &MedicationRow::typedDosage),
                      1, Qt::AlignTop);
    layout->addWidget(field(QStringLiteral("_medDurNum_%1").arg(i), QStringLiteral("Duration"),
                            row.typedDurationNumber.value_or(row.durationNumber),
                            TextInputFormatters{std::make_shared<DigitsOnlyFormatter>()}, {},
                            &MedicationRow::typedDurationNumber),
                      1, Qt::AlignTop);
    SelectionFieldParams unit;
    unit.options = kDurationUnits;
    unit.label = QStringLiteral(" ");
    unit.initialValue = row.durationUnit;
    unit.onChanged = [this, i](const QString& chosen) {
      // An empty choice is ignored, so the row keeps the unit it had.
      if (chosen.isEmpty() || i >= _medicationRows.size()) return;
      _medicationRows[i].durationUnit = chosen;
      // Tells a unit the user picked from the one the row started with, which durationUnit alone
      // can't show.
      _medicationRows[i].unitChosen = true;
      _recomputeDirty();
    };
    auto* unitField = new SelectionField(std::move(unit), line);
    unitField->setObjectName(QStringLiteral("_medUnit_%1").arg(i));
    layout->addWidget(unitField, 1, Qt::AlignTop);
    // The last row can't be removed: with two rows both carry the button, and after one is removed
    // the other is rebuilt without it.
    if (_medicationRows.size() > 1) {
      auto* remove = new QPushButton(line);
      remove->setObjectName(QStringLiteral("medication_remove_%1").arg(i));
      remove->setFlat(true);
      remove->setToolTip(QStringLiteral("Remove"));
      remove->setFixedSize(qRound(design::r(32)), qRound(design::r(32)));
      auto* icon = showLocalSvg(QStringLiteral("assets/images/ic_remove_circle.svg"), design::r(22), design::r(22),
                                QColor::fromRgba(AppColors::kDangerText));
      icon->setParent(remove);
      icon->setAttribute(Qt::WA_TransparentForMouseEvents);
      icon->move((remove->width() - icon->width()) / 2, (remove->height() - icon->height()) / 2);
      // Rebuilding discards the row that holds this very button, which works because the old
      // widgets are deleted later and not during the click.
      connect(remove, &QPushButton::clicked, this, [this, i] {
        if (i >= _medicationRows.size()) return;
        _medicationRows.removeAt(i);
        _rebuildMedicationRows();
        _recomputeDirty();
      });
      layout->addWidget(remove, 0, Qt::AlignVCenter);
    }
    _medicationColumn->addWidget(line);
  }
  auto* add = new QPushButton(QStringLiteral("+  Add medication"), _medicationEdit);
  add->setObjectName(QStringLiteral("medication_add"));
  add->setFlat(true);
  add->setFont(fieldFont(design::sp(14), 600));
  // Adds a blank row at the end. Whether that alone counts as a change is left to updatePayload().
  connect(add, &QPushButton::clicked, this, [this] {
    _medicationRows << MedicationRow{};
    _rebuildMedicationRows();
    _recomputeDirty();
  });
  _medicationColumn->addWidget(add, 0, Qt::AlignLeft);
}

// The flag is raised before _rebuild(), which picks the view from it. The diagnosis is copied from
// the record now, so that later changes have a starting point.
void PatientDetailsTabContent::_enterEditMode() {
  _isEditing = true;
  _diagnosisData = buildInitialDiagnosisData(_patient);
  QPointer<PatientDetailsTabContent> self(this);
  // _confirmLeave() may end in _exitEditMode(), which clears this guard and may destroy the lambda
  // with it. For that reason nothing captured is read after the await.
  patientPanelValues().setPatientDetailsLeaveGuard([self]() -> QCoro::Task<bool> {
    if (!self) co_return true;
    co_return co_await self->_confirmLeave();
  });
  _rebuild();
}

// Copies the current content of every field, touched or not, into _formValues, where edits alone
// had been recorded. Medicine fields are skipped because their handlers have already written to
// _medicationRows.
void PatientDetailsTabContent::_saveForm() {
  for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
    if (!it.value() || it.key().startsWith(QLatin1String("_med"))) continue;
    if (auto* text = qobject_cast<NewAppTextField*>(it.value().data())) {
      _formValues[it.key()] = text->text();
    } else if (auto* choice = qobject_cast<SelectionField*>(it.value().data())) {
      // A field with no choice is recorded as empty text.
      _formValues[it.key()] = choice->value().value_or(QString());
    }
  }
}

// Works from the collected edits and not from the widgets, so a submit has to call _saveForm()
// first. Today's date is passed in rather than read inside the builder.
ordered_json PatientDetailsTabContent::updatePayload() {
  return buildUpdatePayload(_patient, _formValues, _medicationRows, _diagnosisData, QDate::currentDate());
}

// Works out the whole payload after each edit instead of just noting that something was touched.
// If an edit brings the payload back to empty, leaving no longer asks.
void PatientDetailsTabContent::_recomputeDirty() {
  if (!_isEditing) return;
  const bool dirty = !updatePayload().empty();
  if (dirty == _isDirty) return;
  _isDirty = dirty;
}

// Shared by Cancel and the leave guard; true means the user may leave. Without changes it closes
// the form at once. With changes, "Discard" closes it and returns true, while "Keep editing"
// returns false and leaves the form as it was.
QCoro::Task<bool> PatientDetailsTabContent::_confirmLeave() {
  QPointer<PatientDetailsTabContent> self(this);
  if (_isDirty) {
    const std::optional<bool> discard =
        co_await _ask(this, QStringLiteral("discard_changes_dialog"), QStringLiteral("Discard changes?"),
                      QStringLiteral("Details will not be saved if you leave this page."),
                      QStringLiteral("Keep editing"), QStringLiteral("Discard"));
    // The tab may have been destroyed while the dialog was open, so this check comes before any
    // member is used.
    if (!self) co_return true;
    // A dialog closed without an answer counts as keeping the edits.
    if (discard != std::optional<bool>(true)) co_return false;
  }
  _exitEditMode();
  co_return true;
}

// Drops all edits and shows _patient again. After a save, the new record must therefore be in
// _patient before this is called, or the old values would reappear.
void PatientDetailsTabContent::_exitEditMode() {
  patientPanelValues().setPatientDetailsLeaveGuard(nullptr);
  _isEditing = false;
  _isDirty = false;
  _formValues.clear();
  _diagnosisData.reset();
  _medicationRows = initMedicationRows(_patient.data.currentMedication);
  _rebuild();
}

QCoro::Task<> PatientDetailsTabContent::_onSubmit() {
  // A local of the coroutine, so it lasts through the dialog and the save; a second tap in that
  // time finds a submit running and returns.
  const auto running = _submitting.begin();
  if (!running) co_return;
  if (!_formKey) co_return;
  if (!_formKey->validate()) {
    // Nothing is asked or sent while a field is invalid; the user is taken to the first one
    // instead.
    _revealFirstInvalidField();
    co_return;
  }
  QPointer<PatientDetailsTabContent> self(this);
  const std::optional<bool> yes =
      co_await _ask(this, QStringLiteral("submit_changes_dialog"), QStringLiteral("Submit changes?"),
                    QStringLiteral("Are you sure you want to submit?"), QStringLiteral("No"), QStringLiteral("Yes"));
  if (!self || yes != std::optional<bool>(true)) co_return;
  // Awaited rather than just started, so that the running mark above is held until the save is
  // over.
  co_await _performSubmit();
}

// Picks the invalid field that stands highest, and the leftmost within a row, whatever the order
// of registration: of two at height 40, the one at x = 0 wins over the one at x = 300.
void PatientDetailsTabContent::_revealFirstInvalidField() {
  QWidget* content = _scroll->widget();
  if (content == nullptr) return;
  // The messages just shown make their rows taller: measure after they are laid out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  FormFieldWidget* first = nullptr;
  QPoint firstAt;
  for (FormFieldWidget* field : _formKey->fields()) {
    // Visibility is judged relative to the content, so a field that is merely scrolled out of view
    // still counts.
    if (!field->errorText() || !field->isVisibleTo(content)) continue;
    // Fields sit in different sections, so their positions can be compared only after mapping to
    // the common content widget.
    const QPoint at = field->mapTo(content, QPoint(0, 0));
    if (first == nullptr || at.y() < firstAt.y() || (at.y() == firstAt.y() && at.x() < firstAt.x())) {
      first = field;
      firstAt = at;
    }
  }
  if (first == nullptr) return;
  _scroll->ensureWidgetVisible(first, 0, qRound(design::h(16)));
  first->setFocus(Qt::OtherFocusReason);
}

// Saves after the user has agreed. The payload is built after _saveForm(), so it takes in every
// field as it stands now.
QCoro::Task<> PatientDetailsTabContent::_performSubmit() {
  QPointer<PatientDetailsTabContent> self(this);
  _saveForm();
  const ordered_json body = updatePayload();
  // Nothing differs from the record, so no request is sent and the form simply closes.
  if (body.empty()) {
    _exitEditMode();
    co_return;
  }
  // Copied because _patient may be replaced by another record while the request is under way; the
  // copy is compared with it afterwards.
  const QString id = _patient.data.id;
  const bool saved = co_await patientController().updatePatientPartial(body, id);
  // When the save fails the form stays open with its edits and its guard, so the user can submit
  // again.
  if (!saved) co_return;
  // The record reloads before the answer; the doctor hears that the change
  // was stored even when another patient has been opened meanwhile.
  showSuccess(QStringLiteral("Patient details updated successfully."));
  // The tab's existence is tested first, as the later checks read its members. If editing has
  // ended or another patient is shown, the view is left alone. The on-screen check also comes
  // before selectedPatient() is dereferenced on the next line.
  if (!self || !_isEditing || _patient.data.id != id || !patientController().isPatientOnScreen(id)) co_return;
  // setPatient() ignores a reload of the same patient during editing, so the fresh record has to
  // be fetched here, before _exitEditMode() draws the read view from it.
  _patient = *patientController().selectedPatient();
  _exitEditMode();
  // Runs after the guard has been cleared, so choosing the details tab meets no question about
  // unsaved edits.
  patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
}


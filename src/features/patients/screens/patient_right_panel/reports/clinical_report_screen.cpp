/*
 * Builds the report page and keeps its session count, preview and buttons in step with the shared
 * controllers. A change of protocol, patient or session list starts a gathering, whose count
 * decides whether a report may be generated. Form changes redraw the preview and update the leave
 * guard. Generating runs from the button through field validation and a confirmation to a fresh
 * count and the request, and the controller then polls the job after the page is left. The page
 * can be disposed or deleted during a wait, so code that goes on using it afterwards first tests a
 * QPointer to it.
 */
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "data/models/report_generation_utils.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_form.h"
#include "features/patients/widgets/discard_guard.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/rounded_fill.h"
#include "state/clinical_report_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"

namespace {
// Scales design units to whole pixels and never returns less than 1, so a narrow gap does not
// vanish on a small window.
int px(double units) { return qMax(1, qRound(design::w(units))); }
int py(double units) { return qMax(1, qRound(design::h(units))); }
double fontPx(double size) { return qMax(8.0, design::sp(size)); }

// Lowers everything after the first letter, inner words included: "ANNA MARIA" becomes "Anna
// maria".
QString capitalised(const QString& word) {
  if (word.isEmpty()) return word;
  return word.left(1).toUpper() + word.mid(1).toLower();
}

// An empty result stands for no patient metadata, no id, or an id that is not a string. The type
// test comes before get, which would throw on another JSON type.
QString currentProtocolIdOf(const PatientInformationData& patient) {
  const json& meta = patient.meta();
  if (!meta.is_object()) return {};
  const auto found = meta.find("protocol_id");
  if (found == meta.end() || !found->is_string()) return {};
  return QString::fromStdString(found->get<std::string>());
}

QFrame* verticalDivider(int height, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFixedHeight(height);
  setFieldTextColor(line, QColor::fromRgba(AppColors::kReportOutline));
  return line;
}

QLabel* text(const QString& value, double size, int weight, QRgb colour, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setFont(fieldFont(fontPx(size), weight));
  setFieldTextColor(label, QColor::fromRgba(colour));
  return label;
}

// %1 stands in both rules, so a disabled button keeps its dark background and changes only its
// text colour.
QString generateButtonStyle() {
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 %4px; }"
             "QPushButton:disabled { background: %1; color: %5; }")
      .arg(QColor::fromRgba(AppColors::kReportDark).name(), QColor::fromRgba(AppColors::kWhite).name(),
           QString::number(px(8)), QString::number(px(20)), QColor::fromRgba(AppColors::kReportIdleIcon).name());
}
}  // namespace

// Builds the widgets first, then connects the signals, then fills in the current state. The
// refresh functions use the labels, preview and button without null tests, so they must not run
// before the build functions have.
ClinicalReportScreen::ClinicalReportScreen(QWidget* parent)
    : QWidget(parent), _controller(&ClinicalReportController::to()) {
  setObjectName(QStringLiteral("clinical_report_screen"));
  _discard = new DiscardGuard(this, &PatientPanelValues::setTreatmentReportLeaveGuard);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(px(24), py(20), px(24), py(20));
  column->setSpacing(py(16));
  column->addWidget(_buildBreadcrumb());
  _patientCard = _buildPatientSessionDetailCard();
  column->addWidget(_patientCard);

  auto* columns = new QHBoxLayout();
  columns->setSpacing(px(20));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("clinical_report_form_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _form = new ClinicalReportForm(*_controller, scroll);
  scroll->setWidget(_form);
  // Stretch 11 against 9 shares the free width about 55 to 45 between form and preview.
  columns->addWidget(scroll, 11);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  setFieldTextColor(line, QColor::fromRgba(AppColors::kReportFaintOutline));
  columns->addWidget(line);
  columns->addWidget(_buildRightSection(), 9);
  column->addLayout(columns, 1);

  auto& hub = patientController();
  connect(_controller, &ClinicalReportController::protocolIdChanged, this, &ClinicalReportScreen::_gather);
  // The card shows the new patient at once, while the count follows when the gathering ends.
  connect(&hub, &PatientController::selectedPatientChanged, this, [this] {
    _refreshPatientCard();
    _gather();
  });
  connect(&hub, &PatientController::patientSessionsV3Changed, this, &ClinicalReportScreen::_gather);
  // If the past list changes while a gathering waits for it, this starts a newer one and the older
  // result is dropped.
  connect(&hub, &PatientController::pastSessionsChanged, this, &ClinicalReportScreen::_gather);
  connect(_controller, &ClinicalReportController::formChanged, this, &ClinicalReportScreen::_refreshPreview);
  connect(_controller, &ClinicalReportController::formChanged, this, &ClinicalReportScreen::_followTypedInput);
  // These two inputs have a change signal of their own, so the guard is checked on their edits as
  // well as on formChanged.
  for (TextController* input : {_controller->customSymptomController(), _controller->customTreatmentTolerabilityController()}) {
    connect(input, &TextController::textChanged, this, &ClinicalReportScreen::_followTypedInput);
  }
  connect(_controller, &ClinicalReportController::isGeneratingChanged, this, &ClinicalReportScreen::_refreshButton);
  // Signals tell of later changes only, so the present state is read once here. Without a count
  // yet, the card shows "-" and the button is disabled.
  _refreshPatientCard();
  _refreshPreview();
  _refreshButton();
  _gather();
}

ClinicalReportScreen::~ClinicalReportScreen() {
  // Gone with its parent (the section closing on this page): the form goes
  // first, so emptying it redraws nothing that is being torn down.
  if (_controller) QObject::disconnect(_controller, nullptr, this, nullptr);
  delete _form;
  _form = nullptr;
  // Does nothing if the section has disposed the page already. Otherwise it clears the controller,
  // whose signals no longer reach this object after the disconnect above.
  dispose();
}

// Dereferences the guarded pointer untested, so call it only while the controller exists.
ClinicalReportController& ClinicalReportScreen::controller() const { return *_controller; }

void ClinicalReportScreen::dispose() {
  if (_isDisposed) return;
  // Set before the fields are cleared: a formChanged sent by the clearing then finds the page
  // disposed and cannot take the guard again. Waiting coroutines read the same flag and give up.
  _isDisposed = true;
  _discard->hold(false);
  if (_controller) _controller->clearFields();
}

// Works out the hold afresh on each call, so deleting the typed text releases the guard just as
// typing takes it. A disposed page or a lost controller counts as nothing typed.
void ClinicalReportScreen::_followTypedInput() {
  _discard->hold(!_isDisposed && _controller && _controller->hasTypedInput());
}

QCoro::Task<bool> ClinicalReportScreen::confirmDiscard() { return _discard->confirmDiscard(); }

QWidget* ClinicalReportScreen::_buildBreadcrumb() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("report_breadcrumb"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(px(8));
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("report_back"));
  back->setArrowType(Qt::LeftArrow);
  back->setAutoRaise(true);
  back->setToolTip(QStringLiteral("Go Back"));
  back->setCursor(Qt::PointingHandCursor);
  // The task is dropped on purpose. A QCoro coroutine starts at once and runs on without its task
  // object, which is why onCancel guards itself after waiting.
  connect(back, &QToolButton::clicked, this, [this] { onCancel(); });
  row->addWidget(back);
  // Alpha 77 of 255 is about 30 percent, which dims the crumbs leading to the current one.
  const QRgb faded = qRgba(qRed(AppColors::kReportBreadcrumb), qGreen(AppColors::kReportBreadcrumb),
                           qBlue(AppColors::kReportBreadcrumb), 77);
  row->addWidget(text(QStringLiteral("Patients"), 18, 600, faded, bar));
  row->addWidget(text(QStringLiteral("›"), 18, 600, faded, bar));
  auto* treatment = new QPushButton(QStringLiteral("Treatment Report"), bar);
  treatment->setObjectName(QStringLiteral("report_breadcrumb_treatment"));
  treatment->setFlat(true);
  treatment->setCursor(Qt::PointingHandCursor);
  treatment->setFont(fieldFont(fontPx(18), 600));
  setFieldTextColor(treatment, QColor::fromRgba(faded));
  // HexArgb keeps the alpha in the colour name. The default format leaves it out, and this crumb
  // would look solid beside the faded ones.
  treatment->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                               .arg(QColor::fromRgba(faded).name(QColor::HexArgb)));
  connect(treatment, &QPushButton::clicked, this, [this] { onCancel(); });
  row->addWidget(treatment);
  row->addWidget(text(QStringLiteral("›"), 18, 600, faded, bar));
  row->addWidget(text(QStringLiteral("Generate Report"), 18, 600, AppColors::kReportBreadcrumb, bar));
  row->addStretch(1);
  return bar;
}

QWidget* ClinicalReportScreen::_buildPatientSessionDetailCard() {
  auto* card = new RoundedFill(AppColors::kReportPatientCard, RoundedFill::designRadius(12), this);
  card->setObjectName(QStringLiteral("report_patient_card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(px(20), py(14), px(20), py(14));
  column->setSpacing(py(8));
  _nameLabel = text(QString(), 20, 600, AppColors::kBlack, card);
  _nameLabel->setObjectName(QStringLiteral("report_patient_name"));
  column->addWidget(_nameLabel);
  auto* row = new QHBoxLayout();
  row->setSpacing(px(12));
  // Adds a caption and an empty value label to the row, and stores the value label through the
  // pointer so that _refreshPatientCard can fill it later.
  const auto pair = [&](const QString& label, QLabel** value, const QString& name) {
    row->addWidget(text(label, 16, 600, AppColors::kReportLabelGrey, card));
    *value = text(QString(), 16, 400, AppColors::kReportValueGrey, card);
    (*value)->setObjectName(name);
    row->addWidget(*value);
  };
  pair(QStringLiteral("ID: "), &_idValue, QStringLiteral("report_patient_id"));
  row->addWidget(verticalDivider(py(14), card));
  pair(QStringLiteral("Diagnosis: "), &_diagnosisValue, QStringLiteral("report_patient_diagnosis"));
  // The same 520 units are used to shorten the text in _refreshPatientCard. Change both together,
  // or the label cuts off text that was measured for another width.
  _diagnosisValue->setMaximumWidth(px(520));
  row->addWidget(verticalDivider(py(14), card));
  pair(QStringLiteral("Sessions selected: "), &_sessionsValue, QStringLiteral("sessions_selected_value"));
  row->addStretch(1);
  column->addLayout(row);
  return card;
}

QWidget* ClinicalReportScreen::_buildRightSection() {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("report_right_section"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(py(16));
  auto* panel = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(10), section);
  panel->setOutline(AppColors::kReportFaintOutline);
  auto* inside = new QVBoxLayout(panel);
  inside->setContentsMargins(px(16), py(14), px(16), py(14));
  inside->setSpacing(py(10));
  inside->addWidget(text(QStringLiteral("Clinical Observations"), 16, 600, AppColors::kBlack, panel));
  inside->addWidget(makeDivider(panel));
  _preview = new QTextEdit(panel);
  _preview->setObjectName(QStringLiteral("clinical_observations_preview"));
  _preview->setReadOnly(true);
  // Must follow setReadOnly, which sets interaction flags of its own and would overwrite these.
  _preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _preview->setFrameShape(QFrame::NoFrame);
  inside->addWidget(_preview, 1);
  column->addWidget(panel, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(px(12));
  // The help button stands over this corner of the window.
  buttons->setContentsMargins(0, 0, HelpFloatingButton::reservedWidth(), 0);
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), section);
  cancel->setObjectName(QStringLiteral("report_cancel"));
  cancel->setFlat(true);
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFont(fieldFont(fontPx(14), 500));
  cancel->setMinimumHeight(py(44));
  buttons->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, [this] { onCancel(); });
  _generate = new QPushButton(QStringLiteral("Generate Report"), section);
  _generate->setObjectName(QStringLiteral("report_generate_button"));
  _generate->setCursor(Qt::PointingHandCursor);
  _generate->setFont(fieldFont(fontPx(14), 500));
  // The minimum width keeps the button from collapsing when _refreshButton empties its caption for
  // the spinner.
  _generate->setMinimumSize(px(170), py(44));
  _generate->setStyleSheet(generateButtonStyle());
  _spinner = new BusySpinner(QSizeF(px(18), px(18)), 2, QColor::fromRgba(AppColors::kWhite), _generate);
  _spinner->hide();
  // A layout inside the button centres the spinner where the caption stands. _refreshButton shows
  // one or the other.
  auto* centre = new QHBoxLayout(_generate);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(_spinner, 0, Qt::AlignCenter);
  connect(_generate, &QPushButton::clicked, this, [this] { onGeneratePressed(); });
  buttons->addWidget(_generate);
  column->addLayout(buttons);
  return section;
}

// First name "ANNA", no last name, age 45 and sex "female" give "Anna, 45F". An empty sex leaves
// just the age.
QString ClinicalReportScreen::patientFullNameAndAge(const PatientInformationData& patient) {
  const auto& d = patient.data;
  QString name = capitalised(d.firstName);
  if (!d.lastName.isEmpty()) name += QLatin1Char(' ') + capitalised(d.lastName);
  // With no first name the text starts with the joining space, which is trimmed here. The full
  // name field is used, unchanged in case, only when both parts are empty.
  name = name.trimmed();
  if (name.isEmpty() && !d.name.isEmpty()) name = d.name;
  const QString sex = d.sex.isEmpty() ? QString() : d.sex.left(1).toUpper();
  return name + QStringLiteral(", ") + QString::number(d.age) + sex;
}

// Id and name only decide whether there is a diagnosis; the text shown is made of code and
// remarks. A diagnosis with a name but neither of those therefore still shows "-".
QString ClinicalReportScreen::patientDiagnosisDisplay(const PatientInformationData& patient) {
  const auto& diagnosis = patient.data.diagnosis;
  if (diagnosis.id.isEmpty() && diagnosis.name.isEmpty()) return QStringLiteral("-");
  const QString code = diagnosis.code.trimmed();
  const QString remarks = diagnosis.remarks.trimmed();
  if (code.isEmpty() && remarks.isEmpty()) return QStringLiteral("-");
  if (code.isEmpty()) return remarks;
  if (remarks.isEmpty()) return code;
  return code + QLatin1Char(' ') + remarks;
}

// Tells "not counted yet" from "none": no value gives "-", 0 gives "0", and 12 gives "1-12".
QString ClinicalReportScreen::sessionsSelectedText(const std::optional<int>& count) {
  if (!count) return QStringLiteral("-");
  if (*count == 0) return QStringLiteral("0");
  return QStringLiteral("1-") + QString::number(*count);
}

// False until a first gathering has finished, and true from exactly the minimum upwards.
bool ClinicalReportScreen::isEligible() const {
  return _sessionCount && *_sessionCount >= ReportGenerationUtils::kMinimumCompletedSessions;
}

void ClinicalReportScreen::_refreshPatientCard() {
  const auto& patient = patientController().selectedPatient();
  // Without a patient the card is hidden and its labels keep their old text, which is replaced
  // before the card is shown for the next one.
  _patientCard->setVisible(patient.has_value());
  if (patient) {
    _nameLabel->setText(patientFullNameAndAge(*patient));
    _idValue->setText(patient->data.patientId);
    const QString diagnosis = patientDiagnosisDisplay(*patient);
    // Shortened by hand because a QLabel does not add an ellipsis itself. The tooltip carries the
    // whole text.
    _diagnosisValue->setText(QFontMetrics(_diagnosisValue->font()).elidedText(diagnosis, Qt::ElideRight, px(520)));
    _diagnosisValue->setToolTip(diagnosis);
  }
  _sessionsValue->setText(sessionsSelectedText(_sessionCount));
}

void ClinicalReportScreen::_refreshButton() {
  const bool eligible = isEligible();
  // No second job while one is followed.
  const bool following = _controller && _controller->isGenerating();
  // _isGenerating covers this page's own run up to the job id, while following covers a job the
  // controller already has, which may come from an earlier opening of the page.
  _generate->setEnabled(eligible && !_isGenerating && !following);
  // The tooltip explains the session rule alone, not a button disabled by a running job. Its "5"
  // is plain text, as is the one in handleGenerateReport, so both must follow a change of
  // kMinimumCompletedSessions.
  _generate->setToolTip(eligible ? QStringLiteral("Generate clinical report")
                                 : QStringLiteral("Minimum 5 completed or partially completed sessions required"));
  _generate->setText(_isGenerating ? QString() : QStringLiteral("Generate Report"));
  _spinner->setVisible(_isGenerating);
}

void ClinicalReportScreen::_refreshPreview() {
  if (!_controller) return;
  // Replaces the whole document, so a selection made in the preview does not survive a change in
  // the form.
  _preview->setHtml(_controller->buildObservationsSpan(design::sp(14)).toHtml());
}

// Numbers the gatherings so that just the newest may store its count. If number 3 waits for past
// protocols while number 4 finishes with 7 sessions, a late answer from number 3 no longer matches
// _gatherSeq and is ignored.
void ClinicalReportScreen::_gather() {
  // Gathered when what it reads changes, never on a redraw: a redraw that
  // started a request would start the next one when it finished.
  const int seq = ++_gatherSeq;
  QPointer<ClinicalReportScreen> self(this);
  QCoro::connect(_getSessionDataForProtocol(), this, [self, seq](int count) {
    if (!self || self->_isDisposed || seq != self->_gatherSeq) return;
    self->_sessionCount = count;
    self->_sessionsValue->setText(sessionsSelectedText(count));
    self->_refreshButton();
  });
}

// Picks the source of the count. With no protocol set, or the patient's current one, it counts the
// loaded sessions; another id is looked up among the past protocols. Controller protocol "B"
// against current "A" takes the past path. Without a patient the current id is empty, so a set
// protocol takes that path too.
QCoro::Task<int> ClinicalReportScreen::_getSessionDataForProtocol() {
  const QString protocolId = _controller ? _controller->protocolId() : QString();
  const auto& patient = patientController().selectedPatient();
  const QString current = patient ? currentProtocolIdOf(*patient) : QString();
  if (!protocolId.isEmpty() && protocolId != current) co_return co_await _getPastProtocolData(protocolId);
  co_return _getCurrentProtocolData();
}

// Needs no request, since it counts what the patient controller has loaded. An empty list gives 0.
int ClinicalReportScreen::_getCurrentProtocolData() const {
  int count = 0;
  for (const auto& session : patientController().patientSessionsV3()) {
    if (ReportGenerationUtils::isSessionEligibleForReport(session.status)) ++count;
  }
  return count;
}

QCoro::Task<> ClinicalReportScreen::_ensurePastSessionsFetched() {
  auto& hub = patientController();
  const auto& patient = hub.selectedPatient();
  // Asked at most once per opening: an empty or failed answer would
  // otherwise be asked again by every gathering.
  if (!patient || !hub.pastSessions().isEmpty() || _pastProtocolsAsked) co_return;
  // Set before the wait, so a gathering that starts while the request is running does not send a
  // second one.
  _pastProtocolsAsked = true;
  ++_pastProtocolRequests;
  co_await hub.fetchPastSessions(patient->data.id);
}

// The id is taken by value, so the coroutine holds its own copy across the wait. An unknown
// protocol or an empty list gives 0, which leaves the page ineligible.
QCoro::Task<int> ClinicalReportScreen::_getPastProtocolData(QString protocolId) {
  QPointer<ClinicalReportScreen> self(this);
  co_await _ensurePastSessionsFetched();
  // The page may have been deleted during the fetch. The 0 is a mere placeholder, because callers
  // test the page before using the count.
  if (!self) co_return 0;
  // Read after the wait, as the fetch may have filled or replaced the list.
  const auto& past = patientController().pastSessions();
  if (past.isEmpty()) co_return 0;
  const auto found = std::find_if(past.cbegin(), past.cend(),
                                  [&](const PastSessionModel::Datum& protocol) { return protocol.id == protocolId; });
  // The second test stops an empty protocol id from matching a record that has no id either.
  if (found == past.cend() || found->id.isEmpty()) co_return 0;
  int count = 0;
  for (const auto& planned : found->sessionPlan) {
    if (ReportGenerationUtils::isSessionEligibleForReport(planned.status)) ++count;
  }
  co_return count;
}

QCoro::Task<> ClinicalReportScreen::onGeneratePressed() {
  // This method is public and can be called without a click, so it repeats the button's own
  // condition.
  if (!_controller || !_generate->isEnabled()) co_return;
  if (!_controller->areMandatoryFieldsFilled()) {
    // Turns the error marks on at the first attempt with missing fields, and no question is asked.
    _controller->setShowValidationErrors(true);
    co_return;
  }
  QPointer<ClinicalReportScreen> self(this);
  const QString name = QStringLiteral("generate_report_confirm");
  // The task is kept before it is awaited: the coroutine has already started and the card can be
  // found by name, so its look can be set while the question is open. Awaiting at once would leave
  // no place for that.
  QCoro::Task<std::optional<bool>> answer =
      askConfirm(this, name, QStringLiteral("Generate Report"),
                 QStringLiteral("Are you sure you want to generate the clinical report?"), QStringLiteral("No"),
                 QStringLiteral("Yes"));
  // "Yes" goes on with the report the doctor asked for: it reads dark, and "No" as red text.
  if (auto* card = window()->findChild<ConfirmCard*>(name)) card->setLook(ConfirmCard::Look::affirmative);
  const std::optional<bool> confirmed = co_await std::move(answer);
  // An optional without a value also differs from true, so closing the question unanswered counts
  // as "No".
  if (!self || self->_isDisposed || confirmed != true) co_return;
  co_await self->handleGenerateReport();
}

QCoro::Task<> ClinicalReportScreen::handleGenerateReport() {
  if (_isDisposed || _isGenerating) co_return;
  // Set before the first wait, so a second call returns at the top instead of sending another
  // request.
  _isGenerating = true;
  _refreshButton();
  QPointer<ClinicalReportScreen> self(this);
  // Tested after each wait in the try block. It captures the guarded pointer rather than the page,
  // so calling it is valid even when the page is deleted, and it is also false when the section
  // shows another page than 4.
  const auto shown = [self] {
    return self && !self->_isDisposed && patientController().patientScreenPage() == 4;
  };
  try {
    const auto& patient = patientController().selectedPatient();
    const QString patientId = patient ? patient->data.id : QString();
    const QString protocolId = _controller ? _controller->protocolId() : QString();
    if (patientId.isEmpty()) {
      showError(QStringLiteral("Invalid patient information"));
    } else if (protocolId.isEmpty()) {
      showError(QStringLiteral("Invalid protocol information"));
    } else {
      // Counts again instead of using _sessionCount, which holds the last finished gathering and
      // may be behind the sessions as they are now.
      const int count = co_await _getSessionDataForProtocol();
      if (!shown()) co_return;
      if (count < ReportGenerationUtils::kMinimumCompletedSessions) {
        showError(QStringLiteral("Minimum 5 completed or partially completed sessions required to generate report"));
      } else {
        showProgressSnack(QStringLiteral("Creating report…"));
        // A local copy, because _controller goes away with the page while the request or the page
        // switch below is under way.
        QPointer<ClinicalReportController> controller = _controller;
        const std::optional<QString> jobId = co_await controller->generateReport(patientId, protocolId);
        if (!shown() || !controller) co_return;
        // No id, or an empty one, means no job to follow: the page stays open with the form as it
        // was.
        if (jobId && !jobId->isEmpty()) {
          // Leaving the page disposes it and empties the form; the job goes on.
          _discard->hold(false);
          // May dispose this page through the section, so the next line uses the local controller
          // and no member.
          patientController().setPatientScreenPage(0);
          controller->pollJobAndOpenReport(*jobId);
        }
      }
    }
  } catch (const std::exception& e) {
    // co_await rethrows what the awaited task threw, so a failed count and a failed request both
    // end here. The message is left out when the doctor has moved to another page.
    if (shown()) showError(QStringLiteral("Error generating report: ") + QString::fromUtf8(e.what()));
  }
  // After a successful start the page may be gone already, so its members are touched only if it
  // is still there and not disposed.
  if (self && !self->_isDisposed) {
    self->_isGenerating = false;
    self->_refreshButton();
  }
}

// Leaves for page 0 once the discard question allows it. Without a valid patient it reports an
// error and stays.
QCoro::Task<> ClinicalReportScreen::onCancel() {
  const auto& patient = patientController().selectedPatient();
  if (!patient || patient->data.id.isEmpty()) {
    showError(QStringLiteral("Invalid patient information"));
    co_return;
  }
  QPointer<ClinicalReportScreen> self(this);
  const bool mayLeave = co_await confirmDiscard();
  // self is tested first because reading _isDisposed needs a living page.
  if (!self || !mayLeave || _isDisposed) co_return;
  patientController().setPatientScreenPage(0);
  // The timer hangs on the panel values and its lambda captures nothing. With the page as context,
  // Qt would drop the call if the page were deleted within the delay.
  QTimer::singleShot(kReportsTabDelay, &patientPanelValues(),
                     [] { patientPanelValues().setSelectedScheduleView(PatientPanelValues::reportsTab); });
}

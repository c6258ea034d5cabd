/*
 * Creates a patient in two steps, personal details and then diagnosis, on a card over a dimmed
 * window. Next validates the first step; the diagnosis form reports each change into
 * _diagnosisData, which decides whether Add Patient is enabled. _onAddPatientSubmit() checks
 * everything again, sends it through the patient controller and ends the dialog with Accepted, for
 * which show() waits. _currentStep ties pages, breadcrumb and card height together and is changed
 * through _goToStep(). _isSubmitting blocks a second create and lets the dialog close without a
 * question.
 */
#include "features/patients/widgets/new_add_patient_dialog.h"

#include <QCoro/QCoroSignal>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/app_logger.h"
#include "core/utils/design_scale.h"
#include "core/utils/enum_options.h"
#include "core/utils/enums.h"
#include "core/utils/error_handling.h"
#include "core/utils/responsive.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "core/utils/validation.h"
#include "data/network/api_failures.h"
#include "data/network/http_types.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/dialog_end.h"
#include "kit/widgets/field_message_room.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/form_validation.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/selection_field.h"
#include "kit/widgets/text_input_formatter.h"
#include "state/patients/patient_controller.h"

namespace {
const QString kAddPatientTag = QStringLiteral("ADD-PATIENT");

// A step title: its whole text while it fits, else cut with an ellipsis.
class _CrumbLabel final : public QLabel {
 public:
  _CrumbLabel(const QString& title, QWidget* parent) : QLabel(title, parent), _title(title) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // The least width a title can shrink to. Without it the label would insist on its whole text and
  // a narrow card could not cut it.
  QSize minimumSizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Add\u2026")), QLabel::minimumSizeHint().height());
  }
  QSize sizeHint() const override {
    // Slightly wider than the measured title, so that paintEvent() does not elide it at its
    // preferred width.
    return QSize(fontMetrics().horizontalAdvance(_title) + 2, QLabel::sizeHint().height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(_title, Qt::ElideRight, width()));
  }

 private:
  QString _title;
};

bool _containsAny(const QString& text, std::initializer_list<const char*> needles) {
  for (const char* needle : needles) {
    // The comparison is case-sensitive: "Network" does not match the needle "network".
    if (text.contains(QLatin1String(needle))) return true;
  }
  return false;
}
}  // namespace

// Gives true only for a dialog ended with Accepted, as happens after a successful create. Closing
// it, or losing it with its window, gives false. Without a context the dialog opens as a window of
// its own.
QCoro::Task<bool> NewAddPatientDialog::show(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  QPointer<NewAddPatientDialog> dialog = new NewAddPatientDialog(window);
  dialog->QDialog::open();
  dialog->raise();
  // Deleted only after the wait resumed; a dialog gone with its window answers nothing.
  DialogEnd ended(dialog.data());
  const std::optional<int> result = co_await ended;
  if (!result) co_return false;
  if (dialog) dialog->deleteLater();
  co_return *result == QDialog::Accepted;
}

NewAddPatientDialog::NewAddPatientDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("new_add_patient_dialog"));
  // Held inside the window it covers: a see-through top-level backdrop turns black
  // wherever the desktop does not composite windows.
  if (parent) {
    setWindowFlags(Qt::Widget);
    setGeometry(parent->rect());
    // A child does not follow its parent's size by itself; eventFilter() uses the parent's resize
    // events to keep the whole window covered.
    parent->installEventFilter(this);
    FocusFence::of(this);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
  }

  // Must run before the steps are built, as their fields take these controllers. A controller
  // added here also belongs in the list in hasEntries(), or closing would drop its text without
  // asking.
  for (TextController** controller : {&_firstNameController, &_lastNameController, &_contactController, &_ageController,
                                      &_emailController, &_sexController, &_handednessController}) {
    *controller = new TextController(this);
  }

  auto* outer = new QVBoxLayout(this);
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("add_patient_card"));
  // The dialog paints the card's rounded white box behind it.
  outer->addWidget(_card, 0, Qt::AlignCenter);

  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(0, qRound(design::h(20)), 0, qRound(design::r(16)));
  column->setSpacing(qRound(design::h(12)));
  auto* top = new QHBoxLayout();
  top->setContentsMargins(qRound(design::w(32)), 0, qRound(design::w(20)), 0);
  top->addWidget(_buildBreadcrumb(), 1);
  auto* close = new QPushButton(QStringLiteral("\u00D7"), _card);
  close->setObjectName(QStringLiteral("add_patient_close"));
  close->setFlat(true);
  close->setFont(fieldFont(design::sp(22), 500));
  // Goes to the reject() of this class, which asks before it throws entries away.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  top->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(top);

  _pages = new QStackedWidget(_card);
  // The order of the pages is the numbering of the steps: _goToStep() uses its index directly as
  // page number, 0 for the details and 1 for the diagnosis.
  _pages->addWidget(_buildPatientDetailsStep());
  _pages->addWidget(_buildDiagnosisStep());
  // The steps scroll on the card's own white.
  for (auto* scroll : _pages->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)) {
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, QColor::fromRgba(AppColors::kDialogSurface));
    scroll->setPalette(white);
    scroll->viewport()->setPalette(white);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->widget()->setPalette(white);
    scroll->widget()->setAutoFillBackground(true);
  }
  column->addWidget(_pages, 1);

  // The bridge has one setter for the whole program, so the dialog built last receives its calls.
  NewAddPatientDialogBridge::_stepSetter = [self = QPointer<NewAddPatientDialog>(this)](int step) {
    if (self) self->_goToStep(step);
  };
  NewAddPatientDialogBridge::_stepSetterOwner = this;
  _refreshBreadcrumb();
  _refreshAddPatientButton();
  _fitCard();
}

NewAddPatientDialog::~NewAddPatientDialog() {
  // Cleared only by its owner. If a second dialog was built before the first is destroyed, the
  // setter already belongs to the second and has to stay.
  if (NewAddPatientDialogBridge::_stepSetterOwner == this) {
    NewAddPatientDialogBridge::_stepSetter = nullptr;
    NewAddPatientDialogBridge::_stepSetterOwner = nullptr;
  }
}

QWidget* NewAddPatientDialog::_buildBreadcrumb() {
  auto* crumbs = new QWidget(_card);
  crumbs->setObjectName(QStringLiteral("add_patient_breadcrumb"));
  auto* row = new QHBoxLayout(crumbs);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(8)));
  for (int i = 0; i < _stepTitles.size(); ++i) {
    if (i > 0) {
      auto* separator = new QLabel(QStringLiteral("\u00BB"), crumbs);
      separator->setFont(fieldFont(design::sp(18), 600));
      setFieldTextColor(separator, QColor::fromRgba(AppColors::kMutedText));
      row->addWidget(separator);
    }
    auto* title = new _CrumbLabel(_stepTitles.at(i), crumbs);
    title->setObjectName(QStringLiteral("add_patient_breadcrumb_%1").arg(i));
    title->setCursor(Qt::PointingHandCursor);
    // A label has no click signal; eventFilter() turns the mouse release into a step.
    title->installEventFilter(this);
    // The position in this list is the step number, both for taps and for marking the current
    // title.
    _crumbs << title;
    row->addWidget(title);
  }
  row->addStretch(1);
  return crumbs;
}

// QList::value() gives null for an index out of range, so a caller may probe without checking
// first.
QLabel* NewAddPatientDialog::breadcrumb(int index) const { return _crumbs.value(index); }

void NewAddPatientDialog::_refreshBreadcrumb() {
  for (int i = 0; i < _crumbs.size(); ++i) {
    QLabel* title = _crumbs.at(i);
    const bool current = i == _currentStep;
    title->setFont(fieldFont(design::sp(18), current ? 700 : 500));
    setFieldTextColor(title, QColor::fromRgba(current ? AppColors::kBlack : AppColors::kMutedText));
    title->setToolTip(_stepTitles.at(i));
    // The current title is bolder and therefore wider; the layout has to ask for its size hint
    // again.
    title->updateGeometry();
    title->update();
  }
}

QWidget* NewAddPatientDialog::_buildPatientDetailsStep() {
  auto* scroll = new QScrollArea(_pages);
  scroll->setObjectName(QStringLiteral("add_patient_details_step"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* column = new QVBoxLayout(page);
  // No room of its own under Next: the card keeps its margin there, and the
  // e-mail's message room takes that place.
  column->setContentsMargins(qRound(design::w(32)), qRound(design::h(10)), qRound(design::w(32)), 0);
  column->setSpacing(qRound(design::h(16)));

  auto* block = new QWidget(page);
  block->setObjectName(QStringLiteral("spotlight_patient_details_page"));
  auto* grid = new QGridLayout(block);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(qRound(design::w(16)));
  grid->setVerticalSpacing(qRound(design::h(16)));
  // Equal stretch gives three columns of equal share, whatever the fields in them would prefer.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  _detailsFormKey = new FormValidation(this);
  _detailsFormKey->setValidateOnUserInteraction(true);

  // Room for every field's message from the start: a message that comes at the
  // first key typed would move the fields below it, and Next, under the
  // pointer (the e-mail's also made the form scroll at 1366x768). The names'
  // and the number's take two lines in a third of the form.
  const auto place = [grid](QWidget* field, int row, int col) {
    // The first row reserves two lines and the other rows one. A field without such a room is just
    // placed.
    if (auto* room = field->findChild<FieldMessageRoom*>()) room->reserveLines(row == 0 ? 2 : 1);
    grid->addWidget(field, row, col, Qt::AlignTop);
  };
  const auto text = [&](const QString& name, NewAppTextFieldParams params, int row, int col) {
    auto* field = _detailsFormKey->add(new NewAppTextField(std::move(params), block));
    field->setObjectName(name);
    place(field, row, col);
  };
  const auto choice = [&](const QString& name, SelectionFieldParams params, int row, int col) {
    auto* field = _detailsFormKey->add(new SelectionField(std::move(params), block));
    field->setObjectName(name);
    place(field, row, col);
  };
  // Designated initialisers must follow the order in which the struct declares its members, so a
  // new one cannot be put just anywhere in these braces.
  text(QStringLiteral("spotlight_patient_first_name"),
       {.label = QStringLiteral("First Name"), .controller = _firstNameController, .isRequired = true,
        .validator = &Validation::validateFirstNameField},
       0, 0);
  text(QStringLiteral("spotlight_patient_last_name"),
       {.label = QStringLiteral("Last Name"), .controller = _lastNameController,
        .validator = &Validation::validateLastNameField},
       0, 1);
  text(QStringLiteral("spotlight_patient_contact"),
       {.label = QStringLiteral("Contact Number"), .controller = _contactController, .isRequired = true,
        .maxLength = 10, .isPhoneNumber = true, .validator = &Validation::validatePhoneNumber,
        .keyboardType = KeyboardType::phone},
       0, 2);
  text(QStringLiteral("spotlight_patient_age"),
       {.label = QStringLiteral("Age"), .controller = _ageController, .isRequired = true,
        .validator = &Validation::validateAge,
        .inputFormatters = TextInputFormatters{std::make_shared<DigitsOnlyFormatter>()},
        .keyboardType = KeyboardType::number},
       1, 0);
  choice(QStringLiteral("spotlight_patient_sex"),
         {.controller = _sexController, .options = enumOptionTexts<EnumGender>(), .isRequired = true,
          .label = QStringLiteral("Sex"), .validator = &Validation::validateSex},
         1, 1);
  choice(QStringLiteral("spotlight_patient_handedness"),
         {.controller = _handednessController, .options = enumOptionTexts<EnumHandedness>(), .isRequired = true,
          .label = QStringLiteral("Handedness"), .validator = &Validation::validateMandatoryDropdown},
         1, 2);
  text(QStringLiteral("spotlight_patient_email"),
       {.label = QStringLiteral("Email Address"), .controller = _emailController,
        .validator = &Validation::validateEmail, .keyboardType = KeyboardType::emailAddress},
       2, 0);
  column->addWidget(block);

  NewAppButton::Params next;
  next.label = QStringLiteral("Next");
  next.fontSize = 16;
  next.fontWeight = QFont::DemiBold;
  next.width = design::w(160);
  next.height = design::h(48);
  next.onTap = [this] { _onNextPatientDetails(); };
  auto* nextButton = new NewAppButton(next, page);
  nextButton->setObjectName(QStringLiteral("spotlight_patient_details_next"));
  column->addWidget(nextButton, 0, Qt::AlignLeft);
  // Takes up the spare height, so the fields and Next stay together at the top of a tall page.
  column->addStretch(1);
  return scroll;
}

QWidget* NewAddPatientDialog::_buildDiagnosisStep() {
  auto* scroll = new QScrollArea(_pages);
  scroll->setObjectName(QStringLiteral("add_patient_diagnosis_step"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The callbacks below capture this reference, so the controller has to outlive the form.
  auto& hub = patientController();
  QPointer<NewAddPatientDialog> self(this);
  DiagnosisFormWidget::Params params;
  params.onChanged = [self](const DiagnosisFormData& data) {
    if (!self) return;
    // The submit reads this copy and not the form. Until the first report there is no diagnosis
    // data and the button stays disabled.
    self->_diagnosisData = data;
    if (data.icdType && self->_showClassificationError) {
      self->_showClassificationError = false;
      self->_diagnosisForm->setShowClassificationError(false);
    }
    self->_refreshAddPatientButton();
  };
  params.footer = _buildAddPatientButton();
  params.onSearch = [&hub](QString query, QString type) { return hub.searchDiagnosis(query, type); };
  params.onLoadSuggestions = [&hub](QString type) { return hub.getInitialDiagnoses(type); };
  params.onDiagnosisPicked = [&hub](const QString& type, const DiagnosisSearchItem& item) {
    hub.saveRecentDiagnosis(type, item);
  };
  _diagnosisForm = new DiagnosisFormWidget(std::move(params), scroll);
  scroll->setWidget(_diagnosisForm);
  return scroll;
}

QWidget* NewAddPatientDialog::_buildAddPatientButton() {
  // Made without a parent on purpose: the form takes ownership of its footer.
  auto* block = new QWidget();
  block->setObjectName(QStringLiteral("add_patient_button_block"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(6)));
  NewAppButton::Params p;
  p.label = QStringLiteral("Add Patient");
  p.fontSize = 16;
  p.fontWeight = QFont::DemiBold;
  p.height = design::h(48);
  p.padding = QMarginsF(design::w(24), 0, design::w(24), 0);
  p.onTap = [this] { _onAddPatientSubmit(); };
  _addPatient = new NewAppButton(p, block);
  _addPatient->setObjectName(QStringLiteral("add_patient_submit"));
  column->addWidget(_addPatient, 0, Qt::AlignLeft);
  _pleaseWait = new QLabel(QStringLiteral("Please wait while we create the patient."), block);
  _pleaseWait->setObjectName(QStringLiteral("add_patient_please_wait"));
  _pleaseWait->setFont(fieldFont(design::sp(13)));
  setFieldTextColor(_pleaseWait, QColor::fromRgba(AppColors::kMutedText));
  column->addWidget(_pleaseWait);
  return block;
}

// Derives the whole look of the button from two facts, so it must be called after a change to
// either _diagnosisData or _isSubmitting. Valid gives the primary colour and a tappable button;
// submitting keeps that colour but adds a spinner and disables it; neither gives the muted colour,
// disabled.
void NewAddPatientDialog::_refreshAddPatientButton() {
  if (!_addPatient) return;
  const bool valid = _diagnosisData && _diagnosisData->hasValidPrimary();
  NewAppButton::Params p = _addPatient->params();
  p.label = _isSubmitting ? QStringLiteral("Creating patient...") : QStringLiteral("Add Patient");
  QColor fill = QColor::fromRgba(valid || _isSubmitting ? AppColors::kPrimaryButton : AppColors::kMutedButton);
  if (!(valid || _isSubmitting)) fill.setAlphaF(0.9);
  p.color = fill;
  p.borderColor = fill;
  if (_isSubmitting) {
    p.leading = new BusySpinner(QSizeF(design::r(16), design::r(16)), design::r(2), QColor::fromRgba(AppColors::kWhite));
  } else {
    p.leading = nullptr;
  }
  _addPatient->setParams(p);
  _addPatient->setEnabled(valid && !_isSubmitting);
  _pleaseWait->setVisible(_isSubmitting);
}

void NewAddPatientDialog::_goToStep(int index) {
  // The bridge's setter passes its number on unchecked, so anything other than the two steps is
  // ignored here.
  if (index != 0 && index != 1) return;
  _currentStep = index;
  _pages->setCurrentIndex(index);
  _refreshBreadcrumb();
  // The card's height depends on the step, so it has to be fitted after _currentStep has changed.
  _fitCard();
}

void NewAddPatientDialog::_onBreadcrumbTap(int index) {
  if (index < 0 || index > 1) return;
  // The breadcrumb leads back, never forward.
  if (index <= _currentStep) _goToStep(index);
}

void NewAddPatientDialog::_onNextPatientDetails() {
  if (_detailsFormKey->validate()) _goToStep(1);
}

void NewAddPatientDialog::_setSubmitError(const std::optional<QString>& message) {
  _submitError = message;
  // The message is shown on the diagnosis step, also when it concerns a field of the details step.
  if (_diagnosisForm) _diagnosisForm->setErrorText(message);
}

QCoro::Task<> NewAddPatientDialog::_onAddPatientSubmit() {
  // A second call while the first still waits for the server would create the patient twice.
  if (_isSubmitting) co_return;
  if (!_diagnosisData || !_diagnosisData->icdType) {
    AppLogger::warn(kAddPatientTag, QStringLiteral("Submit blocked: no ICD type"));
    _showClassificationError = true;
    _diagnosisForm->setShowClassificationError(true);
    co_return;
  }
  _showClassificationError = false;
  _diagnosisForm->setShowClassificationError(false);
  // Takes away the message of the last attempt before the new checks, so an old one does not stay
  // beside a corrected form.
  _setSubmitError(std::nullopt);
  if (!_diagnosisData->hasValidPrimary()) {
    AppLogger::warn(kAddPatientTag, QStringLiteral("Submit blocked: hasValidPrimary=false (icdType=") + *_diagnosisData->icdType +
                              QLatin1Char(')'));
    co_return;
  }
  const QString firstName = _firstNameController->text().trimmed();
  const QString lastName = _lastNameController->text().trimmed();
  const QString contact = _contactController->text().trimmed();
  const QString ageText = _ageController->text().trimmed();
  const QString sex = _sexController->text().trimmed();
  const QString handedness = _handednessController->text().trimmed();
  const QString email = _emailController->text().trimmed();
  bool ageIsNumber = false;
  const int age = ageText.toInt(&ageIsNumber);
  // Checked again although Next has validated the fields, because the bridge can open the
  // diagnosis step without going through Next. The first problem found is the only one shown.
  std::optional<QString> problem;
  if (firstName.isEmpty()) {
    problem = QStringLiteral("First name is required.");
  } else if (contact.isEmpty()) {
    problem = QStringLiteral("Contact number is required.");
  } else if (!ageIsNumber || age < 1 || age > 120) {
    problem = QStringLiteral("Please enter a valid age (1\u2013120).");
  } else if (sex.isEmpty()) {
    problem = QStringLiteral("Sex is required.");
  } else if (handedness.isEmpty()) {
    problem = QStringLiteral("Handedness is required.");
  } else if (!email.isEmpty() && Validation::validateEmail(email)) {
    problem = QStringLiteral("Please enter a valid email address.");
  }
  if (problem) {
    _setSubmitError(problem);
    co_return;
  }

  CreatePatientValues values;
  values.firstName = firstName;
  // Last name and e-mail are optional: a blank one is left unset instead of being sent as an empty
  // string.
  if (!lastName.isEmpty()) values.lastName = lastName;
  // Only the age is asked for, so the date of birth is the first of January of the current year
  // minus the age. An age of 40 in 2025 gives "1985-01-01T00:00:00.000Z".
  values.dob = QStringLiteral("%1-01-01T00:00:00.000Z").arg(QDate::currentDate().year() - age, 4, 10, QLatin1Char('0'));
  values.sex = sex;
  values.handedness = handedness;
  if (!email.isEmpty()) values.emailId = email;
  values.phoneNumber = contact;
  values.diagnosis = _diagnosisData->toPayload()["diagnosis"];
  QStringList comorbidities;
  for (const DiagnosisEntry& entry : _diagnosisData->comorbidities) {
    // Comorbidities are sent by id alone, so an entry without one is left out of the request.
    if (entry.id && !entry.id->isEmpty()) comorbidities << *entry.id;
  }
  if (!comorbidities.isEmpty()) values.comorbidities = comorbidities;

  // Set before the wait: from here on a further submit returns at once and reject() closes without
  // asking.
  _isSubmitting = true;
  _setSubmitError(std::nullopt);
  _refreshAddPatientButton();
  QPointer<NewAddPatientDialog> self(this);
  // Kept instead of being handled in the catch block, so that the check for a closed dialog comes
  // before any message.
  std::exception_ptr failure;
  bool created = false;
  try {
    created = co_await patientController().createPatient(std::move(values));
  } catch (...) {
    failure = std::current_exception();
  }
  // Closed meanwhile: the doctor sees nothing more of this request.
  if (!self || !self->isVisible()) co_return;
  if (failure) {
    QString line;
    // Thrown again only to get at its text for the log; the doctor's message is worked out
    // separately by _messageFromException().
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      line = failureText(QStringLiteral("Create patient exception"), e);
    } catch (...) {
      line = QStringLiteral("Create patient exception: \n") + currentStackTrace();
    }
    AppLogger::error(kAddPatientTag, line);
    const QString message = _messageFromException(failure);
    _setSubmitError(message);
    showError(message);
  } else if (created) {
    showSuccess(QStringLiteral("Patient created successfully."));
    // Closing waits for the next turn of the event loop, so the rest of this coroutine runs while
    // the dialog is still open.
    QTimer::singleShot(0, this, [self] {
      if (self && self->isVisible()) self->done(QDialog::Accepted);
    });
  } else {
    // The controller can also report failure by returning false, without an exception; there is no
    // detail to show then.
    _setSubmitError(kCreateFailed);
    showError(kCreateFailed);
  }
  _isSubmitting = false;
  _refreshAddPatientButton();
}

// Turns an exception into one line for the doctor. The catch clauses are tried in order, so
// HttpException must stay ahead of std::exception to keep its lost-answer check and its API
// message. Something that is no std::exception leaves the text empty and ends at the general
// message.
QString NewAddPatientDialog::_messageFromException(std::exception_ptr error) {
  QString text;
  bool isException = false;
  try {
    std::rethrow_exception(error);
  } catch (const HttpException& failure) {
    if (failure.answerLost()) return kMayHaveBeenCreated;
    const std::optional<QString> api = ApiFailures::getApiErrorMessage(failure);
    // The server's own words win over the guesses from the text below.
    if (api && !api->isEmpty()) return *api;
    text = QString::fromUtf8(failure.what());
    isException = true;
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
    isException = true;
  } catch (...) {
  }
  // The first matching group wins, so the order counts: "Connection timeout" is reported as a
  // network error, not as a timeout.
  if (_containsAny(text, {"SocketException", "Connection", "network", "internet"})) {
    return QStringLiteral("Network error. Please check your connection and try again.");
  }
  if (_containsAny(text, {"TimeoutException", "timeout"})) return QStringLiteral("Request timed out. Please try again.");
  if (_containsAny(text, {"FormatException", "parse"})) {
    return QStringLiteral("Invalid response from server. Please try again.");
  }
  if (_containsAny(text, {"401", "Unauthorized"})) return QStringLiteral("Session expired. Please sign in again.");
  if (_containsAny(text, {"500", "503", "502"})) return QStringLiteral("Server error. Please try again later.");
  if (_containsAny(text, {"400", "409", "422"})) {
    return QStringLiteral("Invalid or duplicate data. Please check your details and try again.");
  }
  // A text that matched no group is shown only if it carries the prefix "Exception: ", whose 11
  // characters are cut off: "Exception: Name taken" becomes "Name taken". Without the prefix the
  // text is not shown and the general message follows.
  if (isException) {
    QString shortened = text;
    const qsizetype at = shortened.indexOf(QLatin1String("Exception: "));
    if (at >= 0) shortened.remove(at, 11);
    if (!shortened.isEmpty() && shortened != text) return shortened;
  }
  return QStringLiteral("Something went wrong. Please try again.");
}

void NewAddPatientDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The dimming covers the whole dialog and comes first; the card's rounded box is painted over
  // it.
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kUpdateBarrier));
  if (!_card) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  painter.drawRoundedRect(QRectF(_card->geometry()), design::r(16), design::r(16));
}

// Tells whether closing would lose something. Blanks do not count as an entry, neither in the
// fields nor in the remarks, but a classification alone does.
bool NewAddPatientDialog::hasEntries() const {
  for (const TextController* field : {_firstNameController, _lastNameController, _contactController, _ageController,
                                      _emailController, _sexController, _handednessController}) {
    if (field != nullptr && !field->text().trimmed().isEmpty()) return true;
  }
  return _diagnosisData && (_diagnosisData->icdType || _diagnosisData->diagnosisName ||
                            !_diagnosisData->comorbidities.isEmpty() || !_diagnosisData->remarks.trimmed().isEmpty());
}

void NewAddPatientDialog::reject() {
  // A create on its way takes the entries with it; an empty form loses nothing.
  if (_isSubmitting || !hasEntries()) {
    QDialog::reject();
    return;
  }
  // The close button can be pressed again while the question is open; one question is enough.
  if (_askingToClose) return;
  _askingToClose = true;
  // With this dialog as context the answer is dropped if the dialog is destroyed first, so the
  // lambda may use its members.
  QCoro::connect(askConfirm(_card, QStringLiteral("discard_patient_confirm"), QStringLiteral("Discard changes?"),
                            QStringLiteral("The patient details you entered will not be saved."),
                            QStringLiteral("Keep editing"), QStringLiteral("Discard")),
                 this, [this](std::optional<bool> discard) {
                   _askingToClose = false;
                   // Calls the base class directly, since the override would ask the same question
                   // again. The visibility check covers a dialog that has closed in the meantime.
                   if (discard == std::optional<bool>(true) && isVisible()) QDialog::reject();
                 });
}

void NewAddPatientDialog::keyPressEvent(QKeyEvent* event) {
  // Only the close button closes the dialog.
  if (event->key() == Qt::Key_Escape) {
    // QDialog would answer Escape with reject(). Accepting the event also keeps it from travelling
    // on to the parent.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void NewAddPatientDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  _fitCard();
}

bool NewAddPatientDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // A watched object that is no label casts to null, which is not in the list, so the index is
    // -1.
    const qsizetype index = _crumbs.indexOf(qobject_cast<QLabel*>(watched));
    if (index >= 0) _onBreadcrumbTap(int(index));
  }
  // Without a parent this never matches, so setGeometry() does not run for a dialog that is its
  // own window.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QDialog::eventFilter(watched, event);
}

// Sizes the card from the dialog's size and the current step. At scale 1 and a width of 1000 it is
// 720 wide, the smaller of 720 and 952. On step 1 a height of 800 gives 680, which is 85 percent,
// while a height of 600 gives 504, because the margins of 48 above and below leave less than 510.
void NewAddPatientDialog::_fitCard() {
  if (!_card) return;
  // The frame is measured in the window's responsive units, as its fields are: in
  // units of the full-HD design a small window left the step-0 fields no room.
  const Responsive r = Responsive::fromSize(QSizeF(size()));
  const int maxWidth = qMin(qRound(720 * r.scaleW), width() - 2 * qRound(24 * r.scaleW));
  const int room = height() - 2 * qRound(48 * r.scaleH);
  const int maxHeight = _currentStep == 0 ? qMin(qRound(460 * r.scaleH), room) : qMin(qRound(height() * 0.85), room);
  // The lower limit of 200 keeps the card at a usable size when the margins would eat up a very
  // small window.
  _card->setFixedSize(qMax(200, maxWidth), qMax(200, maxHeight));
  _refreshBreadcrumb();
}

void NewAddPatientDialogBridge::goToStep() {
  // Opens the diagnosis step of the dialog that owns the setter, without validating the details.
  // With no such dialog open it does nothing.
  if (_stepSetter) _stepSetter(1);
}

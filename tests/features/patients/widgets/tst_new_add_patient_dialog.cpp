// The add-patient dialog, driven through its own controls against the stand-in backend.
#include <QAbstractButton>
#include <QComboBox>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "core/constants/app_fonts.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "data/network/http_types.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "kit/widgets/field_box.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/selection_field.h"
#include "support/display_keys.h"
#include "support/patient_hub_fixture.h"
#include "support/field_error_probe.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using nlohmann::json;

// Lets an Answer travel through a test data column and be read back with QFETCH, which work on
// types known to the meta-object system.
Q_DECLARE_METATYPE(StandInBackend::Answer)

class TestNewAddPatientDialog : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object, so each init() opens the same store file again and does not
  // start from a new one.
  QTemporaryDir _storeDir;
  std::unique_ptr<PatientHub> _h;
  // The dialog is opened over this window and found among its children, so destroying the window
  // also ends a dialog still open.
  std::unique_ptr<QWidget> _window;
  // The task returned by show(). It is kept for the length of the test so that isReady() can tell
  // whether the call has finished.
  std::optional<QCoro::Task<bool>> _shown;

  StandInBackend& backend() { return _h->backend(); }

  // The dialog can be looked up right after show() because a QCoro task runs at once up to its
  // first suspension. The result is null if no dialog came up, and an inactive dialog gives only a
  // warning.
  NewAddPatientDialog* open() {
    _shown.emplace(NewAddPatientDialog::show(_window.get()));
    auto* dialog = _window->findChild<NewAddPatientDialog*>();
    if (dialog && !QTest::qWaitForWindowActive(dialog)) qWarning("dialog not active");
    return dialog;
  }

  // Types key by key into the inner line edit, so the field's own limits and checks apply. Text
  // already there stays, and the new keys are added at the cursor.
  static void type(QWidget* dialog, const QString& field, const QString& text) {
    auto* input = dialog->findChild<NewAppTextField*>(field);
    QVERIFY2(input, qPrintable(field));
    QTest::keyClicks(input->lineEdit(), text);
  }
  static void choose(QWidget* dialog, const QString& field, const QString& option) {
    auto* choice = dialog->findChild<SelectionField*>(field);
    QVERIFY2(choice, qPrintable(field));
    const int index = choice->comboBox()->findText(option);
    // findText() gives -1 when no option has this text; the check names the missing option before
    // the index is used.
    QVERIFY2(index >= 0, qPrintable(option));
    choice->comboBox()->setCurrentIndex(index);
    // Qt emits activated() only for a choice made by the user, so setting the index in code has to
    // be followed by the signal for listeners that wait for it.
    emit choice->comboBox()->activated(index);
  }
  // Fills what the details step needs and leaves out last name and e-mail, which therefore arrive
  // as null in the request. The number has ten digits, enough for Next to accept it.
  static void fillDetails(QWidget* dialog, const QString& age) {
    type(dialog, QStringLiteral("spotlight_patient_first_name"), QStringLiteral("Ida"));
    type(dialog, QStringLiteral("spotlight_patient_contact"), QStringLiteral("9550199000"));
    type(dialog, QStringLiteral("spotlight_patient_age"), age);
    choose(dialog, QStringLiteral("spotlight_patient_sex"), QStringLiteral("Others"));
    choose(dialog, QStringLiteral("spotlight_patient_handedness"), QStringLiteral("Ambidextrous"));
  }
  // Chooses ICD 10 and picks the search answer for the text.
  static void pickDiagnosis(NewAddPatientDialog* dialog, const QString& search) {
    // Needs the diagnosis step to be showing, because the click is aimed at a control of that
    // step.
    QTest::mouseClick(dialog->findChild<QRadioButton*>(QStringLiteral("diagnosis_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* field = dialog->diagnosisForm()->primarySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), search);
    QTRY_VERIFY(field->list()->isVisible() && field->list()->count() > 0);
    QListWidget* list = field->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // The pick counts as done only when the form has taken it as its primary, so callers can look
    // at the Add Patient button right away.
    QTRY_VERIFY(dialog->diagnosisForm()->hasPrimary());
  }
  // Opens the comorbidity editor, chooses ICD 10 and picks the search answer for the text.
  static void pickComorbidity(NewAddPatientDialog* dialog, const QString& search) {
    // The count is taken first so that the wait at the end can ask for one more. This lets the
    // helper be called several times on one form.
    const int before = int(dialog->diagnosisForm()->currentData().comorbidities.size());
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("add_comorbidity")), Qt::LeftButton);
    auto* icd10 = dialog->findChild<QRadioButton*>(QStringLiteral("comorbidity_icd_10"));
    // The editor has to be on screen before its classification can be clicked.
    QTRY_VERIFY(icd10->isVisible());
    QTest::mouseClick(icd10, Qt::LeftButton);
    DiagnosisSearchField* field = dialog->diagnosisForm()->comorbiditySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), search);
    QTRY_VERIFY(field->list()->isVisible() && field->list()->count() > 0);
    QListWidget* list = field->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTRY_COMPARE(dialog->diagnosisForm()->currentData().comorbidities.size(), before + 1);
  }
  // Compares the end of each text, so whatever a snack puts in front of its message does not
  // matter.
  bool snackShows(const QString& message) const {
    for (const QString& text : _h->api->snacks.texts()) {
      if (text.endsWith(message)) return true;
    }
    return false;
  }
  // Gives the body of the latest create request, or a null value when none was sent.
  json lastCreateBody() {
    const auto posts = backend().requestsTo("POST", QStringLiteral("/api/v3/patient"));
    return posts.isEmpty() ? json() : json::parse(posts.last().body.toStdString());
  }

 private slots:
  // The console's own typeface: the room a message takes depends on it.
  void initTestCase() { AppFonts::load(); }
  void init() {
    // Set anew for each test, since some tests switch to a smaller window and the scale is shared.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    DiagnosisSearchField::kSearchDebounceMs = 10;
    // The store is opened before the hub and the dialog are made. If a check in init() fails, Qt
    // Test does not run the test function.
    QVERIFY(KeyValueStore::instance().open(_storeDir.filePath(QStringLiteral("console.sqlite3"))));
    _h = std::make_unique<PatientHub>();
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    _window->show();
    // The parent window must really be on screen before a dialog is opened over it and asked to
    // become active.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    // Undone in the reverse order of use: the task, then the window with its dialog, then the hub
    // they talk to, and the store last.
    _shown.reset();
    _window.reset();
    _h.reset();
    KeyValueStore::instance().close();
  }

  void createsThePatientFromBothSteps() {
    NewAddPatientDialog* dialog = open();
    QVERIFY(dialog);
    fillDetails(dialog, QStringLiteral("30"));
    QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")), Qt::LeftButton);
    // Steps count from 0, so 1 is the diagnosis step.
    QCOMPARE(dialog->currentStep(), 1);
    // Complete details alone do not enable the button; it takes a primary diagnosis as well.
    QVERIFY(!dialog->addPatientButton()->isEnabled());
    pickDiagnosis(dialog, QStringLiteral("F32"));
    QVERIFY(dialog->addPatientButton()->isEnabled());

    // The pointer turns null when the dialog is destroyed, so the wait below proves that it is
    // gone and not just hidden.
    QPointer<NewAddPatientDialog> watched(dialog);
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    QTRY_VERIFY(!watched);
    QVERIFY(_shown->isReady());
    const json body = lastCreateBody();
    // The dialog asks for an age but sends a date of birth: 1 January of the current year minus
    // the age. In 2025 an age of 30 gives 1995-01-01T00:00:00.000Z.
    QCOMPARE(QString::fromStdString(body["dob"]),
             QStringLiteral("%1-01-01T00:00:00.000Z").arg(QDate::currentDate().year() - 30));
    QCOMPARE(body["firstName"], "Ida");
    // The fields left empty are sent as null and not left out: the body is const here, so reading
    // a key cannot add it.
    QCOMPARE(body["lastName"], nullptr);
    QCOMPARE(body["emailId"], nullptr);
    QCOMPARE(body["phoneNumber"], "9550199000");
    // The option shown as "Others" travels in lower case, and so does the handedness.
    QCOMPARE(body["sex"], "others");
    QCOMPARE(body["handedness"], "ambidextrous");
    // The classification chosen as "ICD 10" is sent as icd_10. The whole object is compared, so an
    // additional key would fail the test too.
    QCOMPARE(body["diagnosis"], json({{"diagnosisId", "dx-f321"}, {"code", "F32.1"}, {"type", "icd_10"}, {"remarks", nullptr}}));
    // Without comorbidities an empty array is sent, not null.
    QCOMPARE(body["comorbidities"], json::array());
    QVERIFY(snackShows(QStringLiteral("Patient created successfully.")));
    // What later reads return holds the new patient with its diagnosis.
    const json stored = _h->patients.records.value(QStringLiteral("new-1"));
    // The request carries no diagnosis name, so the name in the record was added on the backend's
    // side.
    QCOMPARE(stored["diagnosis"]["name"], "Moderate depressive episode");
    QCOMPARE(stored["age"].get<int>(), 30);
  }

  // An empty message means that the request has to go out; otherwise the message is the one that
  // stops it.
  void submitChecksWhatNextDidNotSee_data() {
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("message");
    QTest::newRow("age 121") << "121" << "5550199" << "Ida" << "Please enter a valid age (1\u2013120).";
    QTest::newRow("age 110 is sent") << "110" << "5550199" << "Ida" << "";
    // Seven digits are enough at submit, although the details step keeps its message on the number
    // until the tenth digit.
    QTest::newRow("seven digits are sent") << "30" << "5550199" << "Ida" << "";
    QTest::newRow("no first name") << "30" << "5550199" << "" << "First name is required.";
    QTest::newRow("no contact") << "30" << "" << "Ida" << "Contact number is required.";
  }
  // Goes around the check behind Next to show that the submit makes its own. A row with a message
  // must stop before any request, and a row without one must send the right date of birth.
  void submitChecksWhatNextDidNotSee() {
    QFETCH(QString, age);
    QFETCH(QString, contact);
    QFETCH(QString, first);
    QFETCH(QString, message);
    NewAddPatientDialog* dialog = open();
    // An empty value is not typed at all, so the field stays untouched as if the user had skipped
    // it.
    if (!first.isEmpty()) type(dialog, QStringLiteral("spotlight_patient_first_name"), first);
    if (!contact.isEmpty()) type(dialog, QStringLiteral("spotlight_patient_contact"), contact);
    type(dialog, QStringLiteral("spotlight_patient_age"), age);
    choose(dialog, QStringLiteral("spotlight_patient_sex"), QStringLiteral("Male"));
    choose(dialog, QStringLiteral("spotlight_patient_handedness"), QStringLiteral("Right"));
    // The guided tour's way forward checks nothing.
    NewAddPatientDialogBridge::goToStep();
    QCOMPARE(dialog->currentStep(), 1);
    pickDiagnosis(dialog, QStringLiteral("F32"));
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    if (message.isEmpty()) {
      QTRY_COMPARE(backend().requestsTo("POST", QStringLiteral("/api/v3/patient")).size(), 1);
      // The year is padded to four digits. With 110 in 2025 it reads 1915-01-01T00:00:00.000Z.
      QCOMPARE(QString::fromStdString(lastCreateBody()["dob"]),
               QStringLiteral("%1-01-01T00:00:00.000Z").arg(QDate::currentDate().year() - age.toInt(), 4, 10, QLatin1Char('0')));
    } else {
      // Read directly after the click without waiting, since this check needs no answer from the
      // backend.
      QCOMPARE(dialog->submitError(), std::optional<QString>(message));
      QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("diagnosis_form_error"))->text(), message);
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
      // A count of zero right after the click would prove little. The pending timers run first and
      // the client comes to rest, so a request that was started would have been counted.
      QTRY_VERIFY(_h->api->settled());
      QCOMPARE(backend().requestsTo("POST", QStringLiteral("/api/v3/patient")).size(), 0);
    }
  }

  void refusedCreatesShowTheirMessage_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    // The backend may give its message as a list; the user sees the text without the brackets.
    QTest::newRow("message in brackets") << 400 << R"({"message":["firstName should not be empty"]})"
                                         << "firstName should not be empty";
    QTest::newRow("duplicate") << 409 << R"({"message":"A patient with this phone number already exists"})"
                               << "A patient with this phone number already exists";
    // A success status is not enough: an answer without the new patient's ids counts as a failed
    // create.
    QTest::newRow("success status without ids") << 200 << R"({"statusCode":200,"error":false,"data":{}})"
                                                << NewAddPatientDialog::kCreateFailed;
  }
  void refusedCreatesShowTheirMessage() {
    QFETCH(int, status);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    StandInBackend::Answer scripted;
    scripted.status = status;
    scripted.body = answer.toUtf8();
    // Scripted before the dialog is used, so the answer is in place when the create request
    // arrives.
    backend().script("POST", "/api/v3/patient", scripted);
    NewAddPatientDialog* dialog = open();
    fillDetails(dialog, QStringLiteral("30"));
    NewAddPatientDialogBridge::goToStep();
    pickDiagnosis(dialog, QStringLiteral("F32"));
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->submitError(), std::optional<QString>(message));
    // Once the error is set, the submit must be over as well. If it were not, the dialog would
    // stay in its busy state.
    QVERIFY(!dialog->isSubmitting());
    QVERIFY(dialog->isVisible());
    // The same message appears in two places, in the form and as a snack.
    QVERIFY(snackShows(message));
    // Everything stays for another try.
    QVERIFY(dialog->addPatientButton()->isEnabled());
  }

  // The request reached the backend and its answer never came back whole: the patient may exist, so the
  // doctor is told so, whatever broke the answer, and the list is read again to show it.
  void aCreateWhoseAnswerIsLostSaysThePatientMayExist_data() {
    QTest::addColumn<StandInBackend::Answer>("answer");
    // The mildest form of loss for the reader: the connection ends and there is no answer to parse
    // at all.
    StandInBackend::Answer closed;
    closed.closeUnanswered = true;
    StandInBackend::Answer cut = StandInBackend::ok({{"id", "n9"}, {"patientId", "PT-9"}});
    // The content would be a valid success answer, but it stops part way through, so success must
    // not be read from what did arrive.
    cut.cutAfter = 12;
    StandInBackend::Answer cutUnannounced = cut;
    // Copied from the cut answer, so it stops at the same place. With no length announced, the
    // client cannot notice the loss by comparing sizes.
    cutUnannounced.announceLength = false;
    QTest::newRow("closed without an answer") << closed;
    QTest::newRow("cut off, length announced") << cut;
    QTest::newRow("cut off, length unannounced") << cutUnannounced;
  }
  void aCreateWhoseAnswerIsLostSaysThePatientMayExist() {
    QFETCH(StandInBackend::Answer, answer);
    backend().script("POST", "/api/v3/patient", answer);
    NewAddPatientDialog* dialog = open();
    fillDetails(dialog, QStringLiteral("30"));
    NewAddPatientDialogBridge::goToStep();
    pickDiagnosis(dialog, QStringLiteral("F32"));
    // Counted before the submit because the list may have been read already; only the one
    // additional read matters.
    const int listReadsBefore = _h->requestCount("GET", QStringLiteral("/api/v3/patient/all"));
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->submitError(), std::optional<QString>(NewAddPatientDialog::kMayHaveBeenCreated));
    QVERIFY(snackShows(NewAddPatientDialog::kMayHaveBeenCreated));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isSubmitting());
    QTRY_COMPARE(_h->requestCount("GET", QStringLiteral("/api/v3/patient/all")), listReadsBefore + 1);
    // Exactly one create: sending it again after a lost answer could make the patient twice.
    QCOMPARE(_h->requestCount("POST", QStringLiteral("/api/v3/patient")), 1);
    // The client comes to rest before cleanup() takes the hub away, so the reading of the list is
    // not cut off.
    QTRY_VERIFY(_h->api->settled());
  }

  // The kind picks the sort of exception to build and the text is its content. Together the rows
  // show which words or status numbers in a text lead to which message.
  void failureMessages_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("server message") << "http" << R"({"message":"Phone taken"})" << "Phone taken";
    QTest::newRow("network") << "error" << "Connection refused" << "Network error. Please check your connection and try again.";
    QTest::newRow("timeout") << "error" << "request timeout" << "Request timed out. Please try again.";
    QTest::newRow("parse") << "error" << "could not parse answer" << "Invalid response from server. Please try again.";
    // The status is recognised from the text alone, as these errors carry no response.
    QTest::newRow("401") << "error" << "status 401" << "Session expired. Please sign in again.";
    QTest::newRow("502") << "error" << "status 502" << "Server error. Please try again later.";
    QTest::newRow("422") << "error" << "status 422" << "Invalid or duplicate data. Please check your details and try again.";
    // The prefix is removed and the rest is shown as it stands, while the plain text in the next
    // row is replaced by the general message.
    QTest::newRow("exception prefix") << "error" << "Exception: disk full" << "disk full";
    QTest::newRow("plain text") << "error" << "odd" << "Something went wrong. Please try again.";
    QTest::newRow("not an exception") << "other" << "" << "Something went wrong. Please try again.";
  }
  // The exceptions are made with make_exception_ptr and handed over directly, so neither a dialog
  // nor a request is needed.
  void failureMessages() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, message);
    std::exception_ptr error;
    if (kind == "http") {
      HttpResponse response;
      // The message in the body wins over the status: 409 with "Phone taken" shows "Phone taken"
      // and not a general text.
      response.statusCode = 409;
      response.body = text.toUtf8();
      error = std::make_exception_ptr(HttpException(HttpFailureKind::badResponse, QStringLiteral("409"), response));
    } else if (kind == "error") {
      error = std::make_exception_ptr(std::runtime_error(text.toStdString()));
    } else {
      // An int is not derived from std::exception and has no text to read, so this covers the last
      // resort.
      error = std::make_exception_ptr(42);
    }
    QCOMPARE(NewAddPatientDialog::_messageFromException(error), message);
  }

  void closingDuringTheCreateShowsNothing() {
    StandInBackend::Answer slow = StandInBackend::ok({{"id", "n9"}, {"patientId", "PT-9"}});
    // The delay leaves time to see the busy state and to close the dialog before the answer
    // arrives.
    slow.delayMs = 300;
    backend().script("POST", "/api/v3/patient", slow);
    NewAddPatientDialog* dialog = open();
    fillDetails(dialog, QStringLiteral("30"));
    NewAddPatientDialogBridge::goToStep();
    pickDiagnosis(dialog, QStringLiteral("F32"));
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    // Checked without waiting: the dialog must be busy as soon as the click returns, so that a
    // second click cannot start another create.
    QVERIFY(dialog->isSubmitting());
    QCOMPARE(dialog->addPatientButton()->label()->text(), QStringLiteral("Creating patient..."));
    QPointer<NewAddPatientDialog> watched(dialog);
    // The form is full of entries, yet no question has to be answered here: with a create under
    // way the close button closes at once.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add_patient_close")), Qt::LeftButton);
    QTRY_VERIFY(!watched);
    QTRY_VERIFY(_shown->isReady());
    // The create still lands and the list follows; the doctor is told nothing.
    QTRY_COMPARE_WITH_TIMEOUT(_h->requestCount("GET", QStringLiteral("/api/v3/patient/all")), 1, 3000);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    // Anything the finished create still wanted to show has had its turn by now, which makes the
    // absence of a snack worth checking.
    QTRY_VERIFY(_h->api->settled());
    QVERIFY(!snackShows(QStringLiteral("Patient created successfully.")));
    QVERIFY(!snackShows(NewAddPatientDialog::kCreateFailed));
  }

  // Whatever the doctor entered goes only when the doctor says so; an empty form closes at once.
  void theCloseButtonAsksBeforeDroppingEntries_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("discard");
    // Three kinds of entry with two answers each make six rows. With nothing entered the test ends
    // before the answer is used.
    for (const char* entered : {"nothing", "a name", "a diagnosis"}) {
      QTest::addRow("%s, keep editing", entered) << QString::fromLatin1(entered) << false;
      QTest::addRow("%s, discard", entered) << QString::fromLatin1(entered) << true;
    }
  }
  void theCloseButtonAsksBeforeDroppingEntries() {
    QFETCH(QString, entered);
    QFETCH(bool, discard);
    NewAddPatientDialog* dialog = open();
    QVERIFY(dialog);
    // Typing a name is enough to count as an entry, even though the step is still far from
    // complete.
    if (entered == QLatin1String("a name")) type(dialog, QStringLiteral("spotlight_patient_first_name"), QStringLiteral("Ida"));
    if (entered == QLatin1String("a diagnosis")) {
      // The details are empty here, so Next would refuse. The bridge leads on without them, and
      // the diagnosis is the only entry.
      NewAddPatientDialogBridge::goToStep();
      pickDiagnosis(dialog, QStringLiteral("F32"));
    }
    QPointer<NewAddPatientDialog> watched(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add_patient_close")), Qt::LeftButton);
    if (entered == QLatin1String("nothing")) {
      QTRY_VERIFY(!watched);
      return;
    }
    QWidget* asking = nullptr;
    // The assignment runs again on each try, so the pointer is filled as soon as the question
    // exists. The search starts from the top window because the question need not be a child of
    // the dialog.
    QTRY_VERIFY((asking = dialog->window()->findChild<QWidget*>(QStringLiteral("discard_patient_confirm"))));
    // The dialog has to stay open behind the question until it is answered.
    QVERIFY(watched && dialog->isVisible());
    auto* answer = asking->findChild<QWidget*>(discard ? QStringLiteral("discard_patient_confirm_yes")
                                                       : QStringLiteral("discard_patient_confirm_no"));
    QVERIFY(answer);
    QTest::mouseClick(answer, Qt::LeftButton, {}, answer->rect().center());
    if (discard) {
      QTRY_VERIFY(!watched);
      QVERIFY(_shown->isReady());
      return;
    }
    // The question must be gone from the object tree, not just hidden; otherwise the next lookup
    // would find the old one.
    QTRY_VERIFY(!dialog->window()->findChild<QWidget*>(QStringLiteral("discard_patient_confirm")));
    QVERIFY(watched && dialog->isVisible());
    QVERIFY(dialog->hasEntries());
    // The task is still running, so the caller of show() has not been told that the dialog closed.
    QVERIFY(!_shown->isReady());
  }

  void thePatientListsButtonOpensIt() {
    // Owned by the window, which deletes it in cleanup().
    auto* panel = new BuildPatientViewLeftSection(_window.get());
    panel->resize(400, 900);
    panel->show();
    auto* add = panel->findChild<QAbstractButton*>(QStringLiteral("spotlight_patients_section_add_patient_button"));
    QVERIFY(add && add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    NewAddPatientDialog* dialog = nullptr;
    // The dialog is looked for under the window and not under the panel, so it depends on the
    // panel opening it over its top window.
    QTRY_VERIFY((dialog = _window->findChild<NewAddPatientDialog*>()) && dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->breadcrumb(0)->toolTip(), QStringLiteral("Add Patient Details"));
    QCOMPARE(dialog->currentStep(), 0);
  }

  void stepsChangeOnlyByTheDialogsOwnControls() {
    // No dialog open: the bridge does nothing.
    NewAddPatientDialogBridge::goToStep();
    // Comes after the call without a dialog, which had to pass without effect.
    NewAddPatientDialog* dialog = open();
    type(dialog, QStringLiteral("spotlight_patient_first_name"), QStringLiteral("Ida"));
    // The breadcrumb never leads forward.
    QTest::mouseClick(dialog->breadcrumb(1), Qt::LeftButton);
    // Read at once, as the steps change within the click.
    QCOMPARE(dialog->currentStep(), 0);
    // Next with missing details stays and shows the messages.
    QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")), Qt::LeftButton);
    QCOMPARE(dialog->currentStep(), 0);
    // Age stands for all the missing fields: Next not only refuses but also marks what is lacking.
    QCOMPARE(dialog->findChild<NewAppTextField*>(QStringLiteral("spotlight_patient_age"))->errorText(),
             std::optional<QString>(QStringLiteral("Age is required")));
    NewAddPatientDialogBridge::goToStep();
    QCOMPARE(dialog->currentStep(), 1);
    NewAddPatientDialogBridge::goToStep();
    // A second call stays on the last step and does not run past it or go back to the first.
    QCOMPARE(dialog->currentStep(), 1);
    // Back by the breadcrumb, with every entry kept.
    QTest::mouseClick(dialog->breadcrumb(0), Qt::LeftButton);
    QCOMPARE(dialog->currentStep(), 0);
    QCOMPARE(dialog->findChild<NewAppTextField*>(QStringLiteral("spotlight_patient_first_name"))->text(),
             QStringLiteral("Ida"));
    // Add Patient without a classification marks the classification box.
    NewAddPatientDialogBridge::goToStep();
    // Without a diagnosis the button is disabled, even though the bridge has led to this step.
    QVERIFY(!dialog->addPatientButton()->isEnabled());
  }

  // Typed fast through every field as the keyboard and the mouse deliver it,
  // every character lands in its field. Reported: right after a valid
  // Contact Number, the keys meant for Age (and then for Email) were lost.
  // The number's message goes at its tenth digit and the rows under it moved
  // up, so a click on Age as the doctor saw it a moment before met the gap
  // under it; the keys stayed in the full number, which refused them, and a
  // Tab then took the e-mail into Age, which refuses letters.
  void fastTypingLandsEveryCharacter_data() {
    QTest::addColumn<QString>("contact");
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<QSize>("window");
    for (const QSize window : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString size = QStringLiteral(" at %1x%2").arg(window.width()).arg(window.height());
      // Ten digits make the number's message disappear while typing, whereas five leave it
      // standing. Both are tried because the rows below could move only in the first case.
      QTest::newRow(qPrintable("valid number, clicks" + size)) << "9550199000" << true << window;
      QTest::newRow(qPrintable("short number, clicks" + size)) << "95501" << true << window;
      QTest::newRow(qPrintable("valid number, Tab" + size)) << "9550199000" << false << window;
      QTest::newRow(qPrintable("short number, Tab" + size)) << "95501" << false << window;
    }
  }
  // Sends keys and clicks to the window, not to the fields, and compares all fields at the end. A
  // key that goes to the wrong place is missing in one field or extra in another.
  void fastTypingLandsEveryCharacter() {
    QFETCH(QString, contact);
    QFETCH(bool, byClick);
    QFETCH(QSize, window);
    // The scale is changed before the dialog is opened, so that it is laid out for this size from
    // the start.
    DesignScale::setWindowSize(QSizeF(window));
    _window->resize(window);
    NewAddPatientDialog* dialog = open();
    QVERIFY(dialog);
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // Events given to the QWindow are passed on by Qt to whatever has the focus or lies under the
    // pointer. Sent straight to a field they would arrive in any case and hide the very loss this
    // test looks for.
    QWindow* display = _window->windowHandle();
    const auto text = [dialog](const char* name) { return dialog->findChild<NewAppTextField*>(QLatin1String(name)); };
    const auto choice = [dialog](const char* name) { return dialog->findChild<SelectionField*>(QLatin1String(name)); };
    // Where a doctor clicks on a field's box as it shows now: low in it, well inside.
    const auto aimAt = [this](NewAppTextField* field) {
      auto* box = field->findChild<FieldBox*>();
      // Mapped into the coordinates of the window, because that is where the clicks are sent.
      const QRect shown(box->mapTo(_window.get(), QPoint(0, 0)), box->size());
      // Four pixels above the lower edge: if the box moves up by more than that, the click misses
      // it.
      return QPoint(shown.center().x(), shown.bottom() - 4);
    };
    // A beat for the loop between the last key and the next act, as under a person's hands.
    const auto beat = [] { QVERIFY(earlierTimersFired(std::chrono::milliseconds(15))); };

    struct Entry {
      const char* field;
      QString typed;
    };
    const QList<Entry> texts{{"spotlight_patient_first_name", QStringLiteral("Ida")},
                             {"spotlight_patient_last_name", QStringLiteral("O'Neil")},
                             {"spotlight_patient_contact", contact},
                             {"spotlight_patient_age", QStringLiteral("45")},
                             {"spotlight_patient_email", QStringLiteral("ida@clinic.test")}};
    // This click gives the first field the focus; from then on the keys follow the focus.
    QTest::mouseClick(display, Qt::LeftButton, {}, aimAt(text(texts[0].field)));
    for (int i = 0; i < texts.size(); ++i) {
      const QString& typed = texts[i].typed;
      // The last key is held back because it is the one that can make a message go and move the
      // rows.
      typeOnDisplay(display, typed.left(typed.size() - 1));
      if (byClick) {
        // The doctor aims at the next field while typing this one's last key.
        const QPoint next = i + 1 < texts.size() ? aimAt(text(texts[i + 1].field)) : QPoint();
        typeOnDisplay(display, typed.right(1));
        beat();
        // The point was worked out before the last key. If that key moved the next box, the click
        // lands where the box used to be and the following text goes astray.
        if (i + 1 < texts.size()) QTest::mouseClick(display, Qt::LeftButton, {}, next);
      } else {
        typeOnDisplay(display, typed.right(1));
        beat();
        QTest::keyClick(display, Qt::Key_Tab);
        // From Age the keyboard goes through Sex and Handedness, chosen by their first letters.
        if (QLatin1String(texts[i].field) == QLatin1String("spotlight_patient_age")) {
          // The letter picks "Female" by the combo box's own keyboard search, and the Tab then
          // moves on to Handedness.
          typeOnDisplay(display, QStringLiteral("F"));
          QTest::keyClick(display, Qt::Key_Tab);
          typeOnDisplay(display, QStringLiteral("L"));
          QTest::keyClick(display, Qt::Key_Tab);
        }
      }
    }
    // Compared after everything is typed, so a key that strayed into a field already finished is
    // noticed too.
    for (const Entry& entry : texts) QCOMPARE(text(entry.field)->text(), entry.typed);
    // In the click rows the two choices are passed over, since the pointer goes from Age straight
    // to the e-mail.
    if (!byClick) {
      QCOMPARE(choice("spotlight_patient_sex")->comboBox()->currentText(), QStringLiteral("Female"));
      QCOMPARE(choice("spotlight_patient_handedness")->comboBox()->currentText(), QStringLiteral("Left"));
    }
  }

  // Age typed too high beside a Sex not chosen: the two messages of the row start at one offset.
  void messagesOfARowLineUp() {
    NewAddPatientDialog* dialog = open();
    // 130 is over the limit of 120, so Age complains about its value while Sex complains that
    // nothing was chosen.
    type(dialog, QStringLiteral("spotlight_patient_age"), QStringLiteral("130"));
    QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")), Qt::LeftButton);
    auto* age = dialog->findChild<NewAppTextField*>(QStringLiteral("spotlight_patient_age"));
    auto* sex = dialog->findChild<SelectionField*>(QStringLiteral("spotlight_patient_sex"));
    // Both fields start at the same height, so they do share a row and their messages can be
    // compared.
    QCOMPARE(age->mapTo(dialog, QPoint(0, 0)).y(), sex->mapTo(dialog, QPoint(0, 0)).y());
    // The message has no useful position before it is laid out, so the comparison waits for the
    // first one.
    QTRY_VERIFY(fieldErrorLeft(age) > 0);
    QCOMPARE(fieldErrorLeft(sex), fieldErrorLeft(age));
  }

  // A message comes at the first key typed in a field and goes once the value
  // is right; the fields below, and Next, stay where they are all along, the
  // form does not scroll, and the message shows whole. The e-mail's message
  // pushed Next down and made the form scroll at 1366x768.
  void fieldsStayPutWhileAMessageComesAndGoes_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("field");
    // The two parts make up one valid value: "9" and "550199000" give ten digits. The first part
    // alone is wrong and brings the message.
    QTest::addColumn<QString>("first");  // the message comes
    QTest::addColumn<QString>("rest");   // and goes
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString at = QStringLiteral(" at %1").arg(size.width());
      QTest::newRow(qPrintable(QStringLiteral("contact number") + at))
          << size << QStringLiteral("spotlight_patient_contact") << QStringLiteral("9") << QStringLiteral("550199000");
      QTest::newRow(qPrintable(QStringLiteral("first name") + at))
          << size << QStringLiteral("spotlight_patient_first_name") << QStringLiteral("I") << QStringLiteral("da");
      QTest::newRow(qPrintable(QStringLiteral("age") + at))
          << size << QStringLiteral("spotlight_patient_age") << QStringLiteral("0") << QStringLiteral("7");
      // A single letter is no address yet; the rest completes it.
      QTest::newRow(qPrintable(QStringLiteral("e-mail") + at))
          << size << QStringLiteral("spotlight_patient_email") << QStringLiteral("i") << QStringLiteral("da@clinic.test");
    }
  }
  void fieldsStayPutWhileAMessageComesAndGoes() {
    QFETCH(QSize, size);
    QFETCH(QString, field);
    QFETCH(QString, first);
    QFETCH(QString, rest);
    DesignScale::setWindowSize(QSizeF(size));
    _window->resize(size);
    NewAddPatientDialog* dialog = open();
    QVERIFY(dialog);
    // The widgets whose heights must not change, in reading order. The list is the same for all
    // rows, so it may include the field being typed in.
    const QStringList below{QStringLiteral("spotlight_patient_age"), QStringLiteral("spotlight_patient_sex"),
                            QStringLiteral("spotlight_patient_handedness"), QStringLiteral("spotlight_patient_email"),
                            QStringLiteral("spotlight_patient_details_next")};
    auto* step = dialog->findChild<QScrollArea*>(QStringLiteral("add_patient_details_step"));
    QVERIFY(step);
    // Writes each place as text, such as a name followed by its height, so a failed comparison
    // names the widget that moved. A widget that is not found is listed by its name alone.
    const auto places = [dialog, &below] {
      QStringList out;
      for (const QString& name : below) {
        auto* widget = dialog->findChild<QWidget*>(name);
        out << (widget ? QStringLiteral("%1 at %2").arg(name).arg(widget->mapTo(dialog, QPoint(0, 0)).y()) : name);
      }
      return out;
    };
    auto* typed = dialog->findChild<NewAppTextField*>(field);
    // The message label exists from the start and is only shown or hidden, so it can be looked up
    // before anything is typed.
    auto* message = typed->findChild<QLabel*>(QStringLiteral("field_error"));
    QVERIFY(message);
    QTRY_VERIFY(typed->width() > 0);
    // Layout changes are posted as events. Delivering them now makes sure that the heights taken
    // next are settled ones.
    QCoreApplication::sendPostedEvents();
    const QStringList before = places();
    QTest::keyClicks(typed->lineEdit(), first);
    QTRY_VERIFY(message->isVisible());
    // A layout caused by the message must be carried out before the comparison, or a shift still
    // to come would be overlooked.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(places(), before);
    // A maximum of 0 means that the scroll bar has no range, so the content fits its view with the
    // message showing.
    QCOMPARE(step->verticalScrollBar()->maximum(), 0);
    // heightForWidth() is the height the wrapped text needs at the present width. A label lower
    // than that would cut off its last line.
    QVERIFY2(message->height() >= message->heightForWidth(message->width()),
             qPrintable(QStringLiteral("%1 of %2").arg(message->height()).arg(message->heightForWidth(message->width()))));
    QTest::keyClicks(typed->lineEdit(), rest);
    QTRY_VERIFY(!message->isVisible());
    QCoreApplication::sendPostedEvents();
    // Compared with the heights from before the first key, so the form must also not move when the
    // message goes.
    QCOMPARE(places(), before);
  }

  void nextIsInSightWithoutScrolling_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("full HD") << QSize(1920, 1080);
    QTest::newRow("laptop") << QSize(1366, 768);
  }
  void nextIsInSightWithoutScrolling() {
    QFETCH(QSize, size);
    DesignScale::setWindowSize(QSizeF(size));
    _window->resize(size);
    NewAddPatientDialog* dialog = open();
    auto* step = dialog->findChild<QScrollArea*>(QStringLiteral("add_patient_details_step"));
    QVERIFY(step);
    // Before the first layout the viewport has no height, and the checks below would pass or fail
    // by chance.
    QTRY_VERIFY(step->viewport()->height() > 0);
    // Whole, in the console's typeface: nothing to scroll to.
    QCOMPARE(step->verticalScrollBar()->maximum(), 0);
    auto* next = dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next"));
    // Mapped into the viewport so that the rectangle can be compared with the visible part of the
    // step.
    const QRect inViewport(next->mapTo(step->viewport(), QPoint(0, 0)), next->size());
    // The button must lie inside completely; one that is partly cut off fails, and the message
    // gives the numbers.
    QVERIFY2(step->viewport()->rect().contains(inViewport),
             qPrintable(QStringLiteral("Next at %1,%2 %3x%4 in a viewport of height %5")
                            .arg(inViewport.x()).arg(inViewport.y()).arg(inViewport.width())
                            .arg(inViewport.height()).arg(step->viewport()->height())));
  }

  // The backend knows a comorbidity by its id: the code the doctor reads is not sent.
  void sendsEachComorbidityByItsId() {
    NewAddPatientDialog* dialog = open();
    QVERIFY(dialog);
    fillDetails(dialog, QStringLiteral("30"));
    QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")), Qt::LeftButton);
    pickDiagnosis(dialog, QStringLiteral("F32"));
    // Two are picked one after the other to show that the second does not replace the first.
    pickComorbidity(dialog, QStringLiteral("F41"));
    pickComorbidity(dialog, QStringLiteral("F20"));
    QPointer<NewAddPatientDialog> watched(dialog);
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    QTRY_VERIFY(!watched);
    // The ids are expected in the order of picking. Two plain strings make an array here;
    // nlohmann's json builds an object only from a list of pairs.
    QCOMPARE(lastCreateBody()["comorbidities"], json({"dx-f411", "dx-f200"}));
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    // Without the folder there is nowhere to save, so the test fails with a hint and does not pass
    // without pictures.
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the add-patient dialog");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      DesignScale::setWindowSize(QSizeF(size));
      _window->resize(size);
      NewAddPatientDialog* dialog = open();
      type(dialog, QStringLiteral("spotlight_patient_first_name"), QStringLiteral("Ida"));
      // Too high on purpose: together with the fields left empty, the first picture shows the form
      // with its messages.
      type(dialog, QStringLiteral("spotlight_patient_age"), QStringLiteral("130"));
      QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")),
                        Qt::LeftButton);
      // A fixed wait, since there is no single state to wait for: the picture needs the messages
      // laid out and painted.
      QTest::qWait(100);
      QVERIFY(dialog->grab().save(dir + QStringLiteral("/add_patient_details") + suffix));
      NewAddPatientDialogBridge::goToStep();
      pickDiagnosis(dialog, QStringLiteral("F32"));
      QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("add_comorbidity")), Qt::LeftButton);
      QTest::mouseClick(dialog->findChild<QRadioButton*>(QStringLiteral("comorbidity_icd_10")), Qt::LeftButton);
      // Focus in the search field is there to bring up its list, and the wait after it leaves time
      // for the rows to arrive.
      dialog->diagnosisForm()->comorbiditySearch()->input()->setFocus();
      QTest::qWait(300);
      QVERIFY(dialog->grab().save(dir + QStringLiteral("/add_patient_diagnosis") + suffix));
      QPointer<NewAddPatientDialog> watched(dialog);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add_patient_close")), Qt::LeftButton);
      QTRY_VERIFY(!watched);
    }
  }
};

// The slot that saves the pictures is passed by name as a string, so renaming it has to be
// repeated here; the compiler does not notice a mismatch.
OVRA_TEST_MAIN_WITH_PICTURES(TestNewAddPatientDialog, "grabForReview")
#include "tst_new_add_patient_dialog.moc"

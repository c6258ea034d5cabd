// The details tab inside the real patient panel, against the stand-in backend:
// the read view, the edit form, the minimal update body and the leave guard.
#include <QApplication>
#include <QComboBox>
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/build_patient_view_right_section.h"
#include "features/patients/screens/patients_section.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "features/patients/widgets/profile_completion_banner.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/patient_data_widget.h"
#include "kit/widgets/selection_field.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/patient_panel_values.h"
#include "state/spotlight_controller.h"
#include "support/field_error_probe.h"
#include "support/recorders.h"
#include "support/timer_sentinel.h"
#include "support/pictures_main.h"

using nlohmann::json;

// Drives the details tab of a patient through a real section window, with mouse and key events
// going in and the recorded PATCH bodies, the stored record and the visible labels coming out. A
// test may first change the records or slow the backend, then calls openDetails(), edit() and
// retype() or choose(), and ends the edit with submit() or a click on a bar button. The hub and
// the window are new for each test, while the panel values, the spotlight and the key-value store
// are shared by the process and are put back in cleanup(). Saving goes on after submit() returns,
// so the checks that follow wait for a request, a label or a settled API.
class TestPatientDetailsTab : public QObject {
  Q_OBJECT
 private:
  // One directory serves the whole run: init() reopens the same database file for each test, so
  // what an earlier test stored there is still present.
  QTemporaryDir _storeDir;
  std::unique_ptr<PatientHub> _h;
  // Declared after _h so that it is also destroyed before it; the widgets must not outlive the hub
  // they show. Empty until openDetails() builds the window.
  std::unique_ptr<PatientsSection> _section;

  PatientController& hub() { return _h->hub(); }
  PatientPanelValues& values() { return patientPanelValues(); }

  // Opens the patient's details tab as the doctor would and returns it.
  PatientDetailsTabContent* openDetails(const QString& id) {
    // Built on the first call and reused after that. A test can therefore set records or the
    // design scale beforehand, and resetting _section makes the next call build a new window.
    if (!_section) {
      _section = std::make_unique<PatientsSection>();
      _section->resize(1790, 1080);
      _section->show();
      _section->activateWindow();
      // The tests that look at QApplication::focusWidget() need an active window. A failed
      // activation only warns here, because the other tests can do without it.
      if (!QTest::qWaitForWindowActive(_section.get())) qWarning("section window not active");
    }
    // The patient is opened before the view switches to the details tab, so the tab that is
    // returned already has a record to show.
    finish(hub().fetchPatient());
    finish(hub().patientDetailsController(id));
    finish(hub().fetchPatientProtocolSessionsV3(id));
    values().setSelectedScheduleView(PatientPanelValues::detailsTab);
    return tab();
  }
  // Searches afresh on each call, so no caller keeps a pointer to a tab that has been replaced.
  // After a timeout the result may be null or a hidden tab, and the test is already marked as
  // failed.
  PatientDetailsTabContent* tab() {
    PatientDetailsTabContent* found = nullptr;
    // QTRY_VERIFY leaves its function with a plain return, which does not compile in one that
    // returns a pointer. The lambda gives it a void function to leave.
    [&] { QTRY_VERIFY((found = _section->findChild<PatientDetailsTabContent*>()) && found->isVisible()); }();
    return found;
  }
  QString readValue(const QString& label) {
    auto* row = tab()->findChild<PatientDataWidget*>(QStringLiteral("data_") + label);
    return row ? row->valueText()->text() : QStringLiteral("<none>");
  }
  // A failing QVERIFY returns from this helper only, and the calling test runs on with the editor
  // closed. The same holds for the checks in retype(), choose() and answer().
  void edit() {
    QTest::mouseClick(tab()->findChild<QPushButton*>(QStringLiteral("spotlight_patient_edit_button")), Qt::LeftButton);
    QVERIFY(tab()->isEditing());
  }
  // Adds the "details_" prefix itself, so the key "_medDosage_0" finds "details__medDosage_0",
  // with two underscores.
  void retype(const QString& key, const QString& text) {
    auto* field = tab()->findChild<NewAppTextField*>(QStringLiteral("details_") + key);
    QVERIFY2(field, qPrintable(key));
    // Typed as key events, since QLineEdit::setText() does not emit textEdited and would pass by
    // code that listens for the user's typing. An empty text leaves the field blank after the
    // Backspace.
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(field->lineEdit(), text);
  }
  // Takes the full object name, unlike retype(): "details_handedness" carries the prefix,
  // "_medUnit_1" has none.
  void choose(const QString& name, const QString& option) {
    auto* choice = tab()->findChild<SelectionField*>(name);
    QVERIFY2(choice, qPrintable(name));
    const int index = choice->comboBox()->findText(option);
    // findText() gives -1 for an unknown option, and setCurrentIndex(-1) would quietly clear the
    // choice.
    QVERIFY2(index >= 0, qPrintable(option));
    choice->comboBox()->setCurrentIndex(index);
    // QComboBox emits activated only when a user picks an item, not on setCurrentIndex(), so the
    // signal is sent by hand to complete the imitation of a pick.
    emit choice->comboBox()->activated(index);
  }
  // Answers a confirmation dialog of the tab with the named button.
  void answer(const QString& dialog, const QString& button) {
    ConfirmCard* card = nullptr;
    // The card may come up a moment after the click that asks for it, so it is awaited. Its
    // buttons are named after the dialog: "submit_changes_dialog" with "_yes" is
    // "submit_changes_dialog_yes".
    QTRY_VERIFY((card = confirmation(dialog)) != nullptr);
    QTest::mouseClick(card->findChild<QAbstractButton*>(dialog + button), Qt::LeftButton);
    // Returns only once the card is gone, so that a later lookup cannot find the old question and
    // take it for a new one.
    QTRY_VERIFY(confirmation(dialog) == nullptr);
  }
  // The confirmation on screen over the window, or nullptr.
  ConfirmCard* confirmation(const QString& dialog) {
    // Searched from the window because the card lies over the whole window, outside the tab. A
    // card that is hidden but not yet deleted counts as gone.
    auto* card = tab()->window()->findChild<ConfirmCard*>(dialog);
    return card != nullptr && card->isVisible() ? card : nullptr;
  }
  // Only for a form that the editor accepts. A refused form brings up no question, and answer()
  // would wait for it until it timed out; those tests click the button directly. On return the
  // question is closed, but the save may still be running.
  void submit() {
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("patient_details_submit")), Qt::LeftButton);
    answer(QStringLiteral("submit_changes_dialog"), QStringLiteral("_yes"));
  }
  QScrollArea* scroll() { return tab()->findChild<QScrollArea*>(QStringLiteral("patient_details_scroll")); }
  // The widget's rectangle in the form's viewport.
  QRect inViewport(const QWidget* widget) {
    // mapTo() needs an ancestor, so the widget must lie inside the scrolled form. A field scrolled
    // off the top has a negative y here.
    return QRect(widget->mapTo(scroll()->viewport(), QPoint(0, 0)), widget->size());
  }
  // The whole rectangle must fit: in a viewport 600 high, a field 60 high at y 540 is in view, and
  // at y 541 it is not.
  bool wholeInView(const QWidget* widget) { return scroll()->viewport()->rect().contains(inViewport(widget)); }
  void scrollTo(bool bottom) {
    QScrollBar* bar = scroll()->verticalScrollBar();
    // Until the form is laid out the maximum is 0, and top and bottom would be the same place.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bottom ? bar->maximum() : 0);
  }
  QList<nlohmann::ordered_json> patches(const QString& id) {
    QList<nlohmann::ordered_json> bodies;
    // Returns the bodies of all recorded updates for this patient. ordered_json keeps the keys in
    // the order they were sent, so a test can compare the dumped text exactly, key order included.
    for (const auto& r : _h->backend().requestsTo("PATCH", QStringLiteral("/api/v3/patient/update/") + id)) {
      bodies << nlohmann::ordered_json::parse(r.body.toStdString());
    }
    return bodies;
  }

 private slots:
  void init() {
    // Set before any widget exists, so that the window is built at this scale. The tests for other
    // sizes set their own before calling openDetails().
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_storeDir.filePath(QStringLiteral("console.sqlite3"))));
    _h = std::make_unique<PatientHub>();
    // Born 17 May: the birth date is not 1 January of any age.
    _h->patients.records[QStringLiteral("p1")]["dob"] = "1990-05-17T00:00:00.000Z";
    _h->patients.records[QStringLiteral("p1")]["age"] = 36;
  }
  void cleanup() {
    // The window goes first, while the hub behind it is still alive.
    _section.reset();
    _h.reset();
    values().setSelectedScheduleView(PatientPanelValues::sessionsTab);
    // A test can end with the editor open. A guard left behind would carry over into the next
    // test, although its tab is gone.
    values().setPatientDetailsLeaveGuard(nullptr);
    SpotlightController::to().setCurrentTargetId(std::nullopt);
    KeyValueStore::instance().close();
  }

  void readViewShowsTheStoredRecord() {
    openDetails(QStringLiteral("p1"));
    QCOMPARE(readValue(QStringLiteral("First Name")), QStringLiteral("Ava"));
    QCOMPARE(readValue(QStringLiteral("Age")), QStringLiteral("36"));
    QCOMPARE(readValue(QStringLiteral("Sex")), QStringLiteral("Female"));
    // This record holds no e-mail, and an absent value reads as "-".
    QCOMPARE(readValue(QStringLiteral("Email")), QStringLiteral("-"));
    // The income is stored as a code and shown as words: underscores become spaces and only the
    // first letter of a word is a capital, so "between_1L_and_5L" reads "Between 1l And 5l".
    QCOMPARE(readValue(QStringLiteral("Monthly Income")), QStringLiteral("Between 5l And 10l"));
    QCOMPARE(readValue(QStringLiteral("Medical History")), QStringLiteral("Two prior depressive episodes."));
    QCOMPARE(readValue(QStringLiteral("Diagnosis")), QStringLiteral("F32.1 | Moderate depressive episode"));
    QCOMPARE(readValue(QStringLiteral("Comorbidity 1")), QStringLiteral("F41.1 | Generalized anxiety disorder"));
    QCOMPARE(readValue(QStringLiteral("Remarks")), QStringLiteral("since 2023"));
    QCOMPARE(readValue(QStringLiteral("Dosage")), QStringLiteral("50 mg"));
    QCOMPARE(readValue(QStringLiteral("Duration")), QStringLiteral("6 months"));
  }

  // Only the e-mail was edited: the body holds it alone, and the birth date of 17 May stays.
  void editedEmailAloneKeepsTheBirthDate() {
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("emailId"), QStringLiteral("ava@clinic.test"));
    QVERIFY(tab()->isDirty());
    submit();
    QTRY_COMPARE(patches(QStringLiteral("p1")).size(), 1);
    // The exact text proves that no other key was sent, which a check of the e-mail alone would
    // miss.
    QCOMPARE(QString::fromStdString(patches(QStringLiteral("p1")).first().dump()),
             QStringLiteral(R"({"emailId":"ava@clinic.test"})"));
    // An edited age is sent as a birth date of 1 January. Had the untouched age been sent along,
    // the stored 17 May would have been lost.
    QCOMPARE(_h->patients.records[QStringLiteral("p1")]["dob"], "1990-05-17T00:00:00.000Z");
    // The record reloads and the tab reads the stored result.
    QTRY_COMPARE(readValue(QStringLiteral("Email")), QStringLiteral("ava@clinic.test"));
    QVERIFY(!tab()->isEditing());
    QVERIFY(_h->api->snacks.lastText().endsWith(QStringLiteral("Patient details updated successfully.")));
    QCOMPARE(values().selectedScheduleView(), int(PatientPanelValues::detailsTab));
  }

  // Emptied fields, the untouched medication "6 months" and the phone never reach the body;
  // an empty body closes the editor without a request.
  void emptyBodySendsNothing() {
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("lastName"), QString());
    retype(QStringLiteral("medicalHistory"), QString());
    // Emptying these two fields does not count as a change, because nothing from them would be
    // sent.
    QVERIFY(!tab()->isDirty());
    QVERIFY(!tab()->findChild<NewAppTextField*>(QStringLiteral("details_phoneNumber"))->isEnabled());
    // The question is asked even though there is nothing to send; only after the "yes" does the
    // editor close without a request.
    submit();
    QTRY_VERIFY(!tab()->isEditing());
    // A request that never comes cannot be waited for. Timers and running requests get their turn
    // first, or the empty list might only mean that the check came too early.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_h->api->settled());
    QVERIFY(patches(QStringLiteral("p1")).isEmpty());
    // The emptied last name was not sent, so the stored one is shown again.
    QCOMPARE(readValue(QStringLiteral("Last Name")), QStringLiteral("Stone"));
  }

  // Every section edited at once; the read view afterwards shows exactly what was stored.
  void editedRecordReadsBackAsStored() {
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("firstName"), QStringLiteral("Avery"));
    retype(QStringLiteral("age"), QStringLiteral("40"));
    choose(QStringLiteral("details_handedness"), QStringLiteral("Left"));
    choose(QStringLiteral("details_monthlyIncome"), QStringLiteral("Between 1l And 5l"));
    retype(QStringLiteral("address"), QStringLiteral("2 Quay Street"));
    retype(QStringLiteral("_medDosage_0"), QStringLiteral("75"));
    // The new row takes the next index, so its fields end in "_1" while the stored Sertraline
    // keeps "_0".
    QTest::mouseClick(tab()->findChild<QPushButton*>(QStringLiteral("medication_add")), Qt::LeftButton);
    retype(QStringLiteral("_medName_1"), QStringLiteral("Lithium carbonate extended release"));
    retype(QStringLiteral("_medDosage_1"), QStringLiteral("300"));
    retype(QStringLiteral("_medDurNum_1"), QStringLiteral("3"));
    choose(QStringLiteral("_medUnit_1"), QStringLiteral("Months"));
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("comorbidity_delete_0")), Qt::LeftButton);
    submit();
    QTRY_COMPARE(patches(QStringLiteral("p1")).size(), 1);
    const nlohmann::ordered_json body = patches(QStringLiteral("p1")).first();
    // The age goes out as a birth date: 40 typed in 2026 gives "1986-01-01". The medication list
    // is sent whole, with the untouched "6 months" as stored and the new duration joined from "3"
    // and "Months". Removing the last comorbidity sends an empty list, whereas an emptied text
    // field is left out.
    QCOMPARE(QString::fromStdString(body.dump()),
             QStringLiteral(R"({"firstName":"Avery","dob":"%1-01-01","handedness":"left",)"
                            R"("monthlyIncome":"between_1L_and_5L","address":"2 Quay Street",)"
                            R"("currentMedication":[{"medicineName":"Sertraline","dosageInMG":75.0,"duration":"6 months"},)"
                            R"({"medicineName":"Lithium carbonate extended release","dosageInMG":300.0,"duration":"3 Months"}],)"
                            R"("comorbidities":[]})")
                 .arg(QDate::currentDate().year() - 40));
    QTRY_COMPARE(readValue(QStringLiteral("First Name")), QStringLiteral("Avery"));
    QCOMPARE(readValue(QStringLiteral("Age")), QStringLiteral("40"));
    QCOMPARE(readValue(QStringLiteral("Handedness")), QStringLiteral("Left"));
    QCOMPARE(readValue(QStringLiteral("Monthly Income")), QStringLiteral("Between 1l And 5l"));
    QCOMPARE(readValue(QStringLiteral("Comorbidity 1")), QStringLiteral("-"));
    const auto rows = tab()->findChildren<QWidget*>(QStringLiteral("medication_read_row"));
    QCOMPARE(rows.size(), 2);
    // Opening the editor again and submitting at once sends nothing: the form matches the store.
    edit();
    submit();
    QTRY_VERIFY(!tab()->isEditing());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_h->api->settled());
    // The one request is the first save; the second submit added none.
    QCOMPARE(patches(QStringLiteral("p1")).size(), 1);
  }

  void leavingWithChangesAsksFirst() {
    openDetails(QStringLiteral("p1"));
    edit();
    // Opening the editor sets the guard, which is what lets a tab switch ask before the edits are
    // lost.
    QVERIFY(values().patientDetailsLeaveGuard());
    retype(QStringLiteral("firstName"), QStringLiteral("Avery"));
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("patient_details_cancel")), Qt::LeftButton);
    answer(QStringLiteral("discard_changes_dialog"), QStringLiteral("_no"));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(tab()->isEditing());
    QCOMPARE(tab()->findChild<NewAppTextField*>(QStringLiteral("details_firstName"))->text(), QStringLiteral("Avery"));
    // A tab switch asks through the guard; Discard lets it go and drops the edits.
    QCoro::Task<bool> leaving = confirmLeaveIfEditingPatientDetails();
    // The coroutine is already running and waits at the question, so the card can be answered here
    // before its task is ready.
    answer(QStringLiteral("discard_changes_dialog"), QStringLiteral("_yes"));
    QTRY_VERIFY(leaving.isReady());
    QVERIFY(!tab()->isEditing());
    // The guard goes together with the editor; otherwise the next tab switch would ask about edits
    // that no longer exist.
    QVERIFY(!values().patientDetailsLeaveGuard());
    QCOMPARE(readValue(QStringLiteral("First Name")), QStringLiteral("Ava"));
  }

  // Enter on either question takes the answer that keeps the edits: nothing
  // is discarded or sent, and the question is the console's own, over a dimmed window.
  void enterKeepsTheEdits_data() {
    // Each row pairs a question with the bar button that raises it.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("button");
    QTest::newRow("discard changes") << "discard_changes_dialog" << "patient_details_cancel";
    QTest::newRow("submit changes") << "submit_changes_dialog" << "patient_details_submit";
  }
  void enterKeepsTheEdits() {
    QFETCH(QString, dialog);
    QFETCH(QString, button);
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("firstName"), QStringLiteral("Avery"));
    QTest::mouseClick(tab()->findChild<NewAppButton*>(button), Qt::LeftButton);
    ConfirmCard* card = nullptr;
    QTRY_VERIFY((card = confirmation(dialog)) != nullptr);
    // The card sits in a barrier inside the window, so it is not a separate system dialog.
    QVERIFY(qobject_cast<ModalBarrier*>(card->parentWidget()));
    QCOMPARE(card->title()->text(), dialog.startsWith(QLatin1String("discard")) ? QStringLiteral("Discard changes?")
                                                                                 : QStringLiteral("Submit changes?"));
    // The keyboard focus must be inside the card before Return is pressed, or the key would go to
    // the form and prove nothing about the default answer.
    QTRY_VERIFY(QApplication::focusWidget() && card->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(confirmation(dialog) == nullptr);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_h->api->settled());
    QVERIFY(tab()->isEditing());
    QVERIFY(tab()->isDirty());
    QCOMPARE(tab()->findChild<NewAppTextField*>(QStringLiteral("details_firstName"))->text(), QStringLiteral("Avery"));
    QVERIFY(patches(QStringLiteral("p1")).isEmpty());
  }

  // A refused submit brings the topmost field with a message into view, from
  // wherever the doctor had scrolled, and gives it the keyboard; nothing is asked.
  void refusedSubmitShowsTheFirstRefusedField_data() {
    // Each row has a text the form refuses and a starting end of the form from which that field is
    // out of sight: the first name is near the top, the address and dosage further down.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromBottom");
    QTest::newRow("first name, seen from the end") << "firstName" << "" << true;
    QTest::newRow("address, seen from the top") << "address" << "abc" << false;
    QTest::newRow("dosage, seen from the top") << "_medDosage_0" << "0" << false;
  }
  void refusedSubmitShowsTheFirstRefusedField() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, fromBottom);
    openDetails(QStringLiteral("p1"));
    edit();
    retype(key, text);
    auto* field = tab()->findChild<NewAppTextField*>(QStringLiteral("details_") + key);
    scrollTo(fromBottom);
    // Without this condition the test would pass even if the submit scrolled nothing.
    QTRY_VERIFY2(!wholeInView(field), "the field is in view before the submit");
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("patient_details_submit")), Qt::LeftButton);
    // The message is there as soon as the click returns, while the scrolling may take longer and
    // is awaited below.
    QVERIFY(field->errorText().has_value());
    QTRY_VERIFY2(wholeInView(field), qPrintable(QStringLiteral("field at y %1, viewport height %2")
                                                    .arg(inViewport(field).y())
                                                    .arg(scroll()->viewport()->height())));
    QCOMPARE(QApplication::focusWidget(), field->lineEdit());
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_h->api->settled());
    QCOMPARE(confirmation(QStringLiteral("submit_changes_dialog")), nullptr);
    QVERIFY(patches(QStringLiteral("p1")).isEmpty());
  }

  // The Cancel/Submit bar keeps a strip of its own at the lower right: at
  // either window size, however far the form is scrolled, no field lies under
  // it, and the last field can be scrolled whole into view above it.
  void theBarLeavesEveryFieldInSight_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("full HD") << QSize(1920, 1080);
    QTest::newRow("laptop") << QSize(1366, 768);
  }
  void theBarLeavesEveryFieldInSight() {
    QFETCH(QSize, size);
    DesignScale::setWindowSize(QSizeF(size));
    openDetails(QStringLiteral("p1"));
    _section->resize(size);
    edit();
    auto* bar = tab()->findChild<QWidget*>(QStringLiteral("patient_details_edit_bar"));
    QTRY_VERIFY(bar->isVisible() && scroll()->viewport()->height() > 0);
    // Both rectangles are taken in the tab's coordinates so that they can be compared. Rectangles
    // that only touch do not intersect: a viewport covering rows 0 to 599 is clear of a bar that
    // starts at 600.
    const QRect barInTab(bar->mapTo(tab(), QPoint(0, 0)), bar->size());
    const QRect viewportInTab(scroll()->viewport()->mapTo(tab(), QPoint(0, 0)), scroll()->viewport()->size());
    QVERIFY(!barInTab.intersects(viewportInTab));
    // At the lower right of the tab.
    QVERIFY(barInTab.right() > tab()->width() * 3 / 4);
    QVERIFY(barInTab.bottom() > viewportInTab.bottom());
    scrollTo(true);
    const auto fields = tab()->findChildren<FormFieldWidget*>();
    FormFieldWidget* last = nullptr;
    // The last field is found by its position, since the order of the children need not follow the
    // layout. Hidden fields are skipped, and of two on the same row the later one wins. Scrolling
    // shifts all of them alike, so it does not affect the comparison.
    for (FormFieldWidget* each : fields) {
      if (!each->isVisible()) continue;
      if (!last || each->mapTo(tab(), QPoint(0, 0)).y() >= last->mapTo(tab(), QPoint(0, 0)).y()) last = each;
    }
    QVERIFY(last);
    QTRY_VERIFY(wholeInView(last));
    const QRect lastInTab(last->mapTo(tab(), QPoint(0, 0)), last->size());
    QVERIFY(lastInTab.bottom() < barInTab.top());
  }

  // The messages under Age (a text field) and Sex (a drop-down), side by side, start at one offset.
  void messagesOfARowLineUp() {
    // Blanked before the tab opens, so that Sex starts without a choice and the submit puts a
    // message under both fields.
    _h->patients.records[QStringLiteral("p1")]["sex"] = "";
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("age"), QString());
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("patient_details_submit")), Qt::LeftButton);
    auto* age = tab()->findChild<NewAppTextField*>(QStringLiteral("details_age"));
    auto* sex = tab()->findChild<SelectionField*>(QStringLiteral("details_sex"));
    QCOMPARE(age->mapTo(tab(), QPoint(0, 0)).y(), sex->mapTo(tab(), QPoint(0, 0)).y());
    // Waits until the message has a real position; two messages not yet laid out could agree by
    // accident.
    QTRY_VERIFY(fieldErrorLeft(age) > 0);
    QCOMPARE(fieldErrorLeft(sex), fieldErrorLeft(age));
  }

  // A save keeps the panel, and the very tab, on screen: the record reloads
  // under it without the first-load placeholder ever coming up.
  void aSaveKeepsThePanelOnScreen() {
    openDetails(QStringLiteral("p1"));
    auto* right = _section->findChild<BuildPatientViewRightSection*>();
    auto* placeholder = right->findChild<QWidget*>(QStringLiteral("patient_details_loading"));
    QVERIFY(placeholder);
    // Created after the first load, so only showings during the save are counted.
    ShowCounter placeholderShows(placeholder);
    // Becomes null if the tab is deleted. A plain pointer could equal a new tab that happened to
    // get the same address.
    QPointer<PatientDetailsTabContent> sameTab(tab());
    edit();
    retype(QStringLiteral("emailId"), QStringLiteral("ava@clinic.test"));
    // Slow enough that the panel would have shown its placeholder on the way.
    _h->backend().slowDown("GET", QStringLiteral("/api/v3/patient/doc/p1"), 150);
    submit();
    // The new e-mail marks the end of the reload; counting the placeholder's showings any earlier
    // would miss some of it.
    QTRY_COMPARE(readValue(QStringLiteral("Email")), QStringLiteral("ava@clinic.test"));
    QCOMPARE(placeholderShows.count, 0);
    QCOMPARE(tab(), sameTab.data());
    QVERIFY(!sameTab->isEditing());
    QVERIFY(!right->isShowingLoading());
    QCOMPARE(values().selectedScheduleView(), int(PatientPanelValues::detailsTab));
  }

  // The save answers after another patient was opened meanwhile (as a patient
  // joining the live list does): that patient stays on screen, and the saved
  // one is not loaded back over them.
  void aSaveAnsweredAfterAnotherPatientOpenedLeavesThemOnScreen() {
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("emailId"), QStringLiteral("ava@clinic.test"));
    // The delay leaves time to open the second patient before the save is answered.
    _h->backend().slowDown("PATCH", QStringLiteral("/api/v3/patient/update/p1"), 200);
    submit();
    // Goes straight to the hub, as a change from outside the panel would, so no leave question is
    // raised.
    finish(hub().patientDetailsController(QStringLiteral("p2")));
    QTRY_COMPARE(patches(QStringLiteral("p1")).size(), 1);
    QTRY_VERIFY(_h->api->snacks.lastText().endsWith(QStringLiteral("Patient details updated successfully.")));
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY(_h->api->settled());
    // Checked only after all requests have settled, when a reload of the saved patient would
    // already have replaced this one.
    QCOMPARE(hub().selectedPatient()->data.id, QStringLiteral("p2"));
    QVERIFY(!hub().isPatientDetailsLoading());
    QVERIFY(!values().patientDetailsLeaveGuard());
  }

  // Submit pressed again while the first save waits for its answer asks
  // nothing and sends nothing more.
  void aSecondSubmitWhileTheFirstRunsIsDropped() {
    openDetails(QStringLiteral("p1"));
    edit();
    retype(QStringLiteral("emailId"), QStringLiteral("ava@clinic.test"));
    StandInBackend::Answer held = StandInBackend::failure(500, "Down");
    // The answer is kept back until release(), which holds the first save open for as long as the
    // test needs.
    held.held = true;
    _h->backend().script("PATCH", QStringLiteral("/api/v3/patient/update/p1"), held, 1);
    submit();
    QTRY_COMPARE(_h->backend().heldCount(), 1);
    // Clicked directly, because submit() would wait for a question that must not appear.
    QTest::mouseClick(tab()->findChild<NewAppButton*>(QStringLiteral("patient_details_submit")), Qt::LeftButton);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(50)));
    QCOMPARE(confirmation(QStringLiteral("submit_changes_dialog")), nullptr);
    // The count of 1 shows that just one save was waiting for its answer.
    QCOMPARE(_h->backend().release("PATCH", QStringLiteral("/api/v3/patient/update/p1")), 1);
    QTRY_VERIFY(_h->api->settled());
    QCOMPARE(patches(QStringLiteral("p1")).size(), 1);
  }

  void bannerOpensTheEditorAndGivesWayToTheTour() {
    PatientDetailsTabContent* details = openDetails(QStringLiteral("p1"));
    ProfileCompletionBanner* banner = details->banner();
    QVERIFY(banner->isVisible());
    // Stored: every personal item but the e-mail, diagnosis, comorbidity, medication, all other items.
    QCOMPARE(banner->ring()->percent(), 93);
    // The banner steps aside only while the tour points at the edit button; another target brings
    // it back.
    SpotlightController::to().setCurrentTargetId(QStringLiteral("spotlight_patient_edit_button"));
    QVERIFY(banner->isHidden());
    SpotlightController::to().setCurrentTargetId(QStringLiteral("spotlight_patient_kebab_menu"));
    QVERIFY(banner->isVisible());
    QTest::mouseClick(banner->findChild<NewAppButton*>(QStringLiteral("profile_completion_complete")), Qt::LeftButton);
    QTRY_VERIFY(tab()->isEditing());
    // The request to open the editor is used up once served, so a later visit to the tab does not
    // start in the editor.
    QVERIFY(!values().autoOpenEditOnDetailsTab());
    // Asked once this visit: the banner stays away while the tab is shown.
    QVERIFY(tab()->banner()->isHidden());
  }

  // Pictures for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the details tab");
    json& record = _h->patients.records[QStringLiteral("p1")];
    record["diagnosis"]["name"] = "Recurrent depressive disorder, current episode severe without psychotic symptoms";
    // Added to the stored Sertraline these make seven medications, from 12.5 mg for "2 Weeks" to
    // 75 mg for "7 Weeks". Long names and a long list show how the text wraps and the form
    // scrolls.
    for (int i = 0; i < 6; ++i) {
      record["currentMedication"].push_back({{"medicineName", "Extended-release lamotrigine titration pack " + std::to_string(i)},
                                             {"dosageInMG", 12.5 * (i + 1)},
                                             {"duration", std::to_string(i + 2) + " Weeks"}});
    }
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      // Dropping the window makes openDetails() build a new one under the scale set on the next
      // line.
      _section.reset();
      DesignScale::setWindowSize(QSizeF(size));
      openDetails(QStringLiteral("p1"));
      _section->resize(size);
      // Gives layout and painting time to finish, so that the picture does not catch a half-drawn
      // window.
      QTest::qWait(200);
      QVERIFY(_section->grab().save(dir + QStringLiteral("/details_read") + suffix));
      edit();
      QTest::qWait(200);
      QVERIFY(_section->grab().save(dir + QStringLiteral("/details_edit") + suffix));
      auto* scroll = tab()->findChild<QScrollArea*>(QStringLiteral("patient_details_scroll"));
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      QTest::qWait(100);
      QVERIFY(_section->grab().save(dir + QStringLiteral("/details_edit_end") + suffix));
      // The pass ends with the editor still open, so its guard is cleared before the next pass
      // destroys this window.
      values().setPatientDetailsLeaveGuard(nullptr);
    }
  }
};

// The method is named by a string that the compiler does not check, so a rename must be made here
// too.
OVRA_TEST_MAIN_WITH_PICTURES(TestPatientDetailsTab, "grabForReview")
#include "tst_patient_details_tab.moc"

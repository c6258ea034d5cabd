#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/console_presenters.h"
#include "features/patients/screens/patient_right_panel/build_patient_view_right_section.h"
#include "core/utils/link_opener.h"
#include "core/utils/responsive.h"
#include "core/utils/text_controller.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/confirm_box.h"
#include "support/patient_hub_fixture.h"
#include "state/patients/patient_panel_values.h"
#include "state/session_completion_service.h"
#include "state/session_report_controller.h"
#include "support/log_capture.h"
#include "support/timer_sentinel.h"

using namespace std::chrono_literals;
using nlohmann::json;
// Lets a json value be a column of test data, which QTest stores in a QVariant.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// The last values a finished session reported. Intensity is text while the duration is a number of
// minutes.
SessionData liveData(const QString& intensity, double minutes, bool eeg) {
  SessionData data;
  data.currentIntensity = intensity;
  data.sessionDuration = minutes;
  data.eegRequired = eeg;
  return data;
}

// The completion service over a shown window, on a signed-in patient hub
// whose session si-7 (of Ben Ortiz, p2) can take an observation and a report.
class Completion final {
 public:
  Completion() {
    hub.patients.sessionInstances.insert(QStringLiteral("si-7"), hub.sessions.sessionInstances["si-7"]);
    // si-8 starts as a copy of si-7's record in both places that hold records, so a test that has
    // to tell the two apart must change si-8's fields itself.
    hub.patients.sessionInstances.insert(QStringLiteral("si-8"), hub.sessions.sessionInstances["si-7"]);
    hub.sessions.sessionInstances["si-8"] = hub.sessions.sessionInstances["si-7"];
    // A report job answers "queued" and then "completed", so it is polled rather than done at
    // once; the 1 ms interval below keeps that short.
    hub.sessions.reportJobSteps = {"queued", "completed"};
    reports = Registry::instance().put(std::make_unique<SessionReportController>());
    reports->setPollInterval(1ms);
    window = std::make_unique<QWidget>();
    window->resize(1366, 768);
    window->show();
    // The service and its presenter are in place before any test can report a completion; without
    // a presenter it would announce the session instead of showing a dialog.
    service = Registry::instance().put(std::make_unique<SessionCompletionService>());
    SessionCompletionService::setPresenter(&presenter);
    // Records the link instead of starting a browser, and returns true so that the caller takes it
    // as opened.
    setUrlOpener([this](const QUrl& url) {
      opened << url.toString();
      return true;
    });
  }
  // The opener captures this, so it is removed first. The window goes, with the dialogs in it,
  // while the presenter is still set, and the presenter is unhooked before the member it points to
  // is destroyed.
  ~Completion() {
    setUrlOpener({});
    window.reset();
    SessionCompletionService::setPresenter(nullptr);
  }

  // Reports Ben Ortiz's session. patientId is the displayed id, such as PT-1002, while id is the
  // record id, such as p2; the service takes them in the opposite order. False means the
  // completion was ignored as a repeat.
  bool complete(const QString& patientId, const QString& id = QStringLiteral("p2"),
                const QString& sessionInstanceId = QStringLiteral("si-7")) {
    return service->showSessionCompletionDialogue(QStringLiteral("ben"), id, patientId, QStringLiteral("ORTIZ"),
                                                  liveData(QStringLiteral("1.5"), 20, true), sessionInstanceId);
  }
  // Null when no dialog is open, so box(), generate() and shown() may be called only while one is
  // up.
  SessionCompletionDialog* dialog() const { return qobject_cast<SessionCompletionDialog*>(service->dialog()); }
  QPlainTextEdit* box() const { return dialog()->observationPanel()->box(); }
  QAbstractButton* generate() const { return dialog()->observationPanel()->actionButton(); }
  // Finds a label by object name and returns its text. The name has to exist in the dialog, as a
  // missing label would be a null pointer here.
  QString shown(const char* key) const { return dialog()->findChild<QLabel*>(QString::fromLatin1(key))->text(); }
  // Hidden dialogs that are still children of the window are left out, so the count is what a user
  // would see.
  QList<SessionCompletionDialog*> dialogsOnScreen() const {
    QList<SessionCompletionDialog*> out;
    for (auto* d : window->findChildren<SessionCompletionDialog*>()) {
      if (d->isVisible()) out << d;
    }
    return out;
  }
  int requests(const QByteArray& method, const QString& path) const { return hub.requestCount(method, path); }

  // Declared first and so destroyed last, after the window and the presenter.
  PatientHub hub;
  // Not owned, like service below: the Registry holds both.
  SessionReportController* reports = nullptr;
  SessionCompletionService* service = nullptr;
  std::unique_ptr<QWidget> window;
  // The console's own dialogs, over this window.
  SessionCompletionDialogPresenter presenter{[this] { return window.get(); }};
  QStringList opened;
};
}  // namespace

class TestSessionCompletionService : public QObject {
  Q_OBJECT
  std::unique_ptr<Completion> _f;

 private slots:
  // A new fixture for every data row, so requests, snacks and opened links start empty.
  void init() { _f = std::make_unique<Completion>(); }
  void cleanup() { _f.reset(); }

  // The current is not read from the live data: see currentIsTheSessionsSetCurrent.
  void shownValues_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("displayedId");
    QTest::addColumn<bool>("hasLiveData");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QStringList>("expected");  // title, id, duration, eeg
    // Names are recased, BEN ORTIZ to Ben Ortiz, and the blanks around the displayed id are
    // trimmed for the label.
    QTest::newRow("both names in capitals") << "BEN" << "ORTIZ" << " PT-1002 " << true << 20.0
                                            << QStringList{"Ben Ortiz's Session Completed", "PT-1002", "20 min", "Yes"};
    // 19.5 minutes is shown rounded as 20 min, and an empty last name leaves no space before the
    // 's.
    QTest::newRow("no last name") << "chloe" << "" << "PT-1003" << true << 19.5
                                  << QStringList{"Chloe's Session Completed", "PT-1003", "20 min", "Yes"};
    // A duration of zero is shown as unknown, not as 0 min; the next row expects the same of a
    // negative one.
    QTest::newRow("no duration") << "Ava" << "Stone" << "PT-1001" << true << 0.0
                                 << QStringList{"Ava Stone's Session Completed", "PT-1001", "-", "Yes"};
    QTest::newRow("negative duration") << "Ava" << "Stone" << "PT-1001" << true << -3.0
                                       << QStringList{"Ava Stone's Session Completed", "PT-1001", "-", "Yes"};
    // Without live data the EEG field reads "-", not "No", because it is unknown whether EEG was
    // required.
    QTest::newRow("patient not in the list") << "" << "" << "" << false << 0.0
                                             << QStringList{"'s Session Completed", "-", "-", "-"};
  }
  void shownValues() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, displayedId);
    QFETCH(bool, hasLiveData);
    QFETCH(double, minutes);
    QFETCH(QStringList, expected);
    std::optional<SessionData> data;
    if (hasLiveData) data = liveData(QStringLiteral("1.5"), minutes, true);
    QVERIFY(_f->service->showSessionCompletionDialogue(first, QStringLiteral("p9"), displayedId, last, data,
                                                       QStringLiteral("si-7")));
    QCOMPARE(_f->shown("session_completion_title"), expected[0]);
    QCOMPARE(_f->shown("session_completion_patient_id"), expected[1]);
    QCOMPARE(_f->shown("session_completion_status"), QStringLiteral("Completed"));
    QCOMPARE(_f->shown("session_completion_duration"), expected[2]);
    QCOMPARE(_f->shown("session_completion_eeg"), expected[3]);
    // The service keeps the id exactly as given. In the first row that is " PT-1002 " with its
    // blanks, although the label shows it trimmed.
    QCOMPARE(_f->service->dialogPatientId(), displayedId);
    QVERIFY(_f->service->isDialogueOpen());
  }

  // The summary gives the current the session was set to run at, from its
  // calendar or its record, never the live value that reads 0 once
  // stimulation has stopped; a set current that is nowhere shows as unknown.
  void currentIsTheSessionsSetCurrent_data() {
    QTest::addColumn<bool>("patientOpen");
    QTest::addColumn<json>("recordCurrent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("from its record") << false << json(2) << "2.00 mA";
    // The calendar wins when both are known: 1.5 there against 2 in the record gives 1.50 mA.
    QTest::newRow("from the open patient's calendar") << true << json(2) << "1.50 mA";
    // A set current of 0 in the record counts as not known and is shown as "-".
    QTest::newRow("nowhere") << false << json(0) << "-";
  }
  void currentIsTheSessionsSetCurrent() {
    QFETCH(bool, patientOpen);
    QFETCH(json, recordCurrent);
    QFETCH(QString, shown);
    _f->hub.patients.sessionInstances[QStringLiteral("si-7")]["current"] = recordCurrent;
    // Opens the patient and then replaces the calendar with one session whose current differs from
    // the record's, so the shown number tells which source was used.
    if (patientOpen) {
      finish(_f->hub.hub().patientDetailsController(QStringLiteral("p2")));
      PatientCalendarNewSession session;
      session.sessionInstanceId = QStringLiteral("si-7");
      session.tdcsCurrent = 1.5;
      _f->hub.hub().setPatientSessionsV3({session});
    }
    const QString record = QStringLiteral("/api/v3/session-instance/doc/si-7");
    // Opening the patient may already have asked for this record, so requests are counted from
    // here on.
    const int before = _f->requests("GET", record);
    QVERIFY(_f->service->showSessionCompletionDialogue(QStringLiteral("ben"), QStringLiteral("p2"),
                                                       QStringLiteral("PT-1002"), QStringLiteral("ortiz"),
                                                       liveData(QStringLiteral("0"), 20, true), QStringLiteral("si-7")));
    // Never the live value, not even until the set current is known.
    QCOMPARE(_f->shown("session_completion_intensity"), patientOpen ? shown : QStringLiteral("-"));
    if (!patientOpen) QTRY_COMPARE(_f->requests("GET", record), before + 1);
    QTRY_COMPARE(_f->shown("session_completion_intensity"), shown);
    // A set current on hand needs no request.
    QCOMPARE(_f->requests("GET", record), before + (patientOpen ? 0 : 1));
  }

  // A set current asked for one dialog never lands in the next one.
  void aLateCurrentStaysWithItsDialog() {
    // The copy is given its own id and a current of 1, so a value from si-7's answer could not
    // pass for si-8's.
    _f->hub.patients.sessionInstances[QStringLiteral("si-8")]["_id"] = "si-8";
    _f->hub.patients.sessionInstances[QStringLiteral("si-8")]["current"] = 1;
    StandInBackend::Answer slow = StandInBackend::ok(_f->hub.patients.sessionInstances.value(QStringLiteral("si-7")));
    // Held back until release(), which lets the test move on to the second dialog while the first
    // one's request is still unanswered.
    slow.held = true;
    _f->hub.backend().script("GET", "/api/v3/session-instance/doc/si-7", slow, 1);
    QVERIFY(_f->complete(QStringLiteral("PT-1002")));
    QVERIFY(_f->service->showSessionCompletionDialogue(QStringLiteral("ava"), QStringLiteral("p1"),
                                                       QStringLiteral("PT-1001"), QString(),
                                                       liveData(QStringLiteral("0"), 20, true), QStringLiteral("si-8")));
    // Nothing has been typed, so the first dialog closes without a question and the queued one for
    // PT-1001 takes its place.
    _f->service->closeFromIcon();
    QCOMPARE(_f->service->dialogPatientId(), QStringLiteral("PT-1001"));
    QTRY_COMPARE(_f->shown("session_completion_intensity"), QStringLiteral("1.00 mA"));
    // The first dialog's answer comes late, and is handled.
    const QString late = QStringLiteral("/api/v3/session-instance/doc/si-7");
    QTRY_COMPARE(_f->hub.backend().heldCount(), 1);
    QCOMPARE(_f->hub.backend().release("GET", late), 1);
    // Waits until the late answer has actually been processed. Checking the label earlier would
    // prove nothing.
    QTRY_VERIFY(_f->hub.api->hasHandled(late));
    QCOMPARE(_f->shown("session_completion_intensity"), QStringLiteral("1.00 mA"));
  }

  void generateNeedsBothIds_data() {
    QTest::addColumn<QString>("recordId");
    QTest::addColumn<QString>("sessionInstanceId");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both") << "p2" << "si-7" << true;
    // A session id made of blanks counts as missing.
    QTest::newRow("no session instance") << "p2" << " " << false;
    QTest::newRow("no record id") << "" << "si-7" << false;
  }
  void generateNeedsBothIds() {
    QFETCH(QString, recordId);
    QFETCH(QString, sessionInstanceId);
    QFETCH(bool, enabled);
    _f->complete(QStringLiteral("PT-1002"), recordId, sessionInstanceId);
    QCOMPARE(_f->generate()->isEnabled(), enabled);
    QCOMPARE(_f->generate()->text(), QStringLiteral("Generate Report"));
  }

  void emptyIdsAreRefusedAndTheDialogStays_data() {
    QTest::addColumn<QString>("sessionInstanceId");
    QTest::addColumn<QString>("recordId");
    QTest::addColumn<QString>("message");
    QTest::newRow("session") << " " << "p2" << "Error! Session not available. Cannot generate report.";
    QTest::newRow("patient") << "si-7" << "" << "Error! Patient hash ID not available. Cannot generate report.";
  }
  void emptyIdsAreRefusedAndTheDialogStays() {
    QFETCH(QString, sessionInstanceId);
    QFETCH(QString, recordId);
    QFETCH(QString, message);
    _f->complete(QStringLiteral("PT-1002"));
    // Called directly, because with an id missing the dialog's own button is disabled and a click
    // could not get this far.
    finish(_f->service->_onGenerateReportTapped(sessionInstanceId, recordId, QStringLiteral("note")));
    QCOMPARE(_f->hub.api->snacks.texts(), QStringList{message});
    QVERIFY(_f->service->isDialogueOpen());
    // The ids are checked before any request goes out, so neither a save nor a report has been
    // started.
    QVERIFY(_f->hub.backend().requests().isEmpty());
  }

  // A repeat for the patient already on screen returns false, keeps the very same dialog object
  // with its text and adds nothing to the queue.
  void theSamePatientsRepeatIsIgnoredAndKeepsTheText() {
    QVERIFY(_f->complete(QStringLiteral("PT-1002")));
    QTest::keyClicks(_f->box(), QStringLiteral("Calmer"));
    SessionCompletionDialog* first = _f->dialog();
    QVERIFY(!_f->complete(QStringLiteral("PT-1002")));
    QCOMPARE(_f->dialog(), first);
    QCOMPARE(_f->box()->toPlainText(), QStringLiteral("Calmer"));
    QCOMPARE(_f->service->queued().size(), 0);
  }

  // A second patient's completion must not throw away what is being typed for the first.
  void completionsQueueAndKeepTheTypedText() {
    QVERIFY(_f->complete(QStringLiteral("PT-1002")));
    QTest::keyClicks(_f->box(), QStringLiteral("Slept better, less anxious"));
    // Returns true although no new dialog appears: a completion that is accepted into the queue
    // counts as taken.
    QVERIFY(_f->service->showSessionCompletionDialogue(QStringLiteral("Chloe"), QStringLiteral("p3"),
                                                       QStringLiteral("PT-1003"), QStringLiteral("Park"), std::nullopt,
                                                       QStringLiteral("si-8")));
    QCOMPARE(_f->dialogsOnScreen().size(), 1);
    QCOMPARE(_f->service->dialogPatientId(), QStringLiteral("PT-1002"));
    QCOMPARE(_f->box()->toPlainText(), QStringLiteral("Slept better, less anxious"));
    // Its repeat while waiting is no second entry.
    QVERIFY(!_f->service->showSessionCompletionDialogue(QStringLiteral("Chloe"), QStringLiteral("p3"),
                                                        QStringLiteral("PT-1003"), QStringLiteral("Park"),
                                                        std::nullopt, QStringLiteral("si-8")));
    QCOMPARE(_f->service->queued().size(), 1);

    // Saves the first text to si-7 and closes that dialog, which brings up the waiting one for
    // PT-1003 with an empty box.
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    QTRY_COMPARE(_f->service->dialogPatientId(), QStringLiteral("PT-1003"));
    QTRY_COMPARE(_f->dialogsOnScreen().size(), 1);
    QCOMPARE(_f->shown("session_completion_title"), QStringLiteral("Chloe Park's Session Completed"));
    QVERIFY(_f->box()->toPlainText().isEmpty());
    QCOMPARE(_f->hub.patients.sessionInstances.value(QStringLiteral("si-7"))["observation"],
             nlohmann::json("Slept better, less anxious"));
    // The report belongs to the first session although the second patient's dialog is on screen by
    // now.
    QTRY_COMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-7.pdf"});
  }

  // Generate on the first opens its patient's review; that patient's panel
  // going then must leave the second patient's dialog, just come up, alone.
  void aPatientsPanelGoingClosesOnlyItsOwnDialog() {
    PatientController& patients = _f->hub.hub();
    QVERIFY(finish(patients.reloadPatientRecord(QStringLiteral("p2"))));
    auto* panel = new BuildPatientViewRightSection(_f->window.get());
    panel->show();
    // The panel has to be showing p2 before it is deleted, since the patient it shows decides
    // which dialog goes with it.
    QTRY_COMPARE(panel->cardPatientId(), QStringLiteral("p2"));
    QVERIFY(_f->complete(QStringLiteral("PT-1002")));
    QVERIFY(_f->service->showSessionCompletionDialogue(QStringLiteral("Chloe"), QStringLiteral("p3"),
                                                       QStringLiteral("PT-1003"), QStringLiteral("Park"), std::nullopt,
                                                       QStringLiteral("si-8")));
    QTest::keyClicks(_f->box(), QStringLiteral("Improved focus"));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    QTRY_COMPARE(_f->service->dialogPatientId(), QStringLiteral("PT-1003"));
    QTest::keyClicks(_f->box(), QStringLiteral("Tired"));

    // The dialog now belongs to p3, so the end of p2's panel must leave both it and the typed text
    // alone.
    delete panel;
    QVERIFY(_f->service->isDialogueOpen());
    QCOMPARE(_f->service->dialogPatientId(), QStringLiteral("PT-1003"));
    QCOMPARE(_f->dialogsOnScreen().size(), 1);
    QCOMPARE(_f->box()->toPlainText(), QStringLiteral("Tired"));
    // Lets the first report finish before another patient is loaded.
    QTRY_COMPARE(_f->opened.size(), 1);

    // Its own patient's panel does take it along.
    QVERIFY(finish(patients.reloadPatientRecord(QStringLiteral("p3"))));
    auto* own = new BuildPatientViewRightSection(_f->window.get());
    own->show();
    QTRY_COMPARE(own->cardPatientId(), QStringLiteral("p3"));
    // Panel and dialog are now of the same patient, p3, so the dialog closes with the panel,
    // without asking about the typed text.
    delete own;
    QVERIFY(!_f->service->isDialogueOpen());
  }

  // Two empty displayed ids must not match as a repeat, or the second completion would be lost.
  // The record ids p-a and p-b show which one is up: the second waits in the queue and follows
  // when the first closes.
  void patientsWithoutADisplayedIdAreNeverTheSame() {
    QVERIFY(_f->service->showSessionCompletionDialogue({}, QStringLiteral("p-a"), {}, {}, std::nullopt,
                                                       QStringLiteral("si-7")));
    QVERIFY(_f->service->showSessionCompletionDialogue({}, QStringLiteral("p-b"), {}, {}, std::nullopt,
                                                       QStringLiteral("si-8")));
    QCOMPARE(_f->service->patientHashId(), QStringLiteral("p-a"));
    QCOMPARE(_f->service->queued().size(), 1);
    _f->service->_closeDialogue();
    QCOMPARE(_f->service->patientHashId(), QStringLiteral("p-b"));
  }

  void generateSavesTheObservationThenMakesTheReport() {
    _f->complete(QStringLiteral("PT-1002"));
    QTest::keyClicks(_f->box(), QStringLiteral("  Improved focus  "));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    // The text is being saved: the dialog shows it and takes no second tap.
    QCOMPARE(_f->dialog()->state(), SessionCompletionDialog::State::saving);
    QVERIFY(!_f->generate()->isEnabled());
    QTRY_VERIFY(!_f->service->isDialogueOpen());
    QTRY_COMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-7.pdf"});
    // The blanks around the typed text are trimmed before it is saved.
    QCOMPARE(_f->hub.patients.sessionInstances.value(QStringLiteral("si-7"))["observation"],
             nlohmann::json("Improved focus"));
    QCOMPARE(_f->requests("POST", QStringLiteral("/api/v3/session-report/generate")), 1);
    const auto posted = _f->hub.backend().requestsTo("POST", QStringLiteral("/api/v3/session-report/generate"));
    // The report is requested with the record id p2, not with the displayed id PT-1002.
    QCOMPARE(posted.first().json()["patientId"], nlohmann::json("p2"));
  }

  // The save opens the review on the saved session, showing what was saved,
  // only under that session's own patient and only when leaving loses
  // nothing typed; otherwise the doctor stays where they are.
  void theSaveOpensTheSavedSessionOnlyUnderItsPatient_data() {
    // openPatient decides whether the review may open at all; typedForm says whether a guard is
    // installed and what it answers.
    QTest::addColumn<QString>("openPatient");
    QTest::addColumn<QString>("typedForm");
    QTest::addColumn<bool>("opensReview");
    QTest::newRow("its patient open") << "p2" << "none" << true;
    QTest::newRow("another patient open") << "p1" << "none" << false;
    QTest::newRow("no patient open") << "" << "none" << false;
    QTest::newRow("its patient open, a typed form kept") << "p2" << "keep" << false;
    QTest::newRow("its patient open, a typed form discarded") << "p2" << "discard" << true;
  }
  void theSaveOpensTheSavedSessionOnlyUnderItsPatient() {
    QFETCH(QString, openPatient);
    QFETCH(QString, typedForm);
    QFETCH(bool, opensReview);
    PatientController& patients = _f->hub.hub();
    // Puts a different session under review first, so that a review which wrongly opens, or fails
    // to open, shows in the id compared at the end.
    finish(patients.fetchSessionInstance(QStringLiteral("si-301")));
    if (!openPatient.isEmpty()) QVERIFY(finish(patients.reloadPatientRecord(openPatient)));
    int asked = 0;
    if (typedForm != QLatin1String("none")) {
      const bool discard = typedForm == QLatin1String("discard");
      // Stands in for a half-typed form. It counts how often it is asked and answers true when the
      // form may be discarded.
      patientPanelValues().setTreatmentReportLeaveGuard([&asked, discard]() -> QCoro::Task<bool> {
        ++asked;
        co_return discard;
      });
    }
    // The guard refers to the local counter and is set on a shared object, so it has to be removed
    // on every way out of the test, failed checks included.
    auto clearGuard = qScopeGuard([] { patientPanelValues().setTreatmentReportLeaveGuard(nullptr); });

    _f->complete(QStringLiteral("PT-1002"));
    QTest::keyClicks(_f->box(), QStringLiteral("Improved focus"));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    // The report opens in every row; the patient on screen affects just the review.
    QTRY_COMPARE(_f->opened.size(), 1);
    if (opensReview) QTRY_COMPARE(patients.sessionInstanceData().data.id, QStringLiteral("si-7"));
    // With all requests answered, a review that has not opened by now is not merely late.
    QTRY_VERIFY(_f->hub.api->settled());

    // The form's guard is consulted once, whether it keeps or discards the form.
    QCOMPARE(asked, typedForm == QLatin1String("none") ? 0 : 1);
    QCOMPARE(patients.patientScreenPage(), opensReview ? 2 : 0);
    QCOMPARE(patients.sessionInstanceData().data.id, opensReview ? QStringLiteral("si-7") : QStringLiteral("si-301"));
    if (opensReview) QCOMPARE(patients.sessionInstanceData().data.observation, nlohmann::json("Improved focus"));
    QCOMPARE(patients.selectedPatient() ? patients.selectedPatient()->data.id : QString(), openPatient);
  }

  // A finished job refreshes the review page only when it shows its
  // session; a review of another session keeps its own record.
  void aFinishedReportRefreshesOnlyTheSessionUnderReview_data() {
    QTest::addColumn<QString>("reviewed");
    QTest::addColumn<int>("refetches");
    QTest::newRow("another session under review") << "si-301" << 0;
    QTest::newRow("its session under review") << "si-7" << 1;
  }
  void aFinishedReportRefreshesOnlyTheSessionUnderReview() {
    QFETCH(QString, reviewed);
    QFETCH(int, refetches);
    PatientController& patients = _f->hub.hub();
    finish(patients.patientDetailsController(QStringLiteral("p2")));
    // Being on the review page is not enough to cause a refresh: both rows are on it, and they
    // differ just in the session it shows.
    patients.changePatientScreenPage(PatientController::kSessionReviewPage, false);
    finish(patients.fetchSessionInstance(reviewed));
    QCOMPARE(patients.sessionInstanceData().data.id, reviewed);
    // Clears the requests made by the set-up, so the GET counted below can come only from the
    // finished job.
    _f->hub.backend().clearRequests();
    finish(_f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2")));
    QCOMPARE(_f->opened.size(), 1);
    // 1 when si-7 itself is under review, 0 when si-301 is; the ids below must stay as they were
    // either way.
    QCOMPARE(_f->requests("GET", QStringLiteral("/api/v3/session-instance/doc/si-7")), refetches);
    QCOMPARE(patients.sessionInstanceData().data.id, reviewed);
    QCOMPARE(patients.pastSessionData().id, reviewed);
  }

  void aFailedSaveIsShownAndTheReportStillProceeds() {
    // Makes the save fail with a server error. The report has its own requests and is not affected
    // by this script.
    _f->hub.backend().script("PATCH", QStringLiteral("/api/v3/session-instance/doc/:id"),
                             StandInBackend::failure(500, "Database unavailable"));
    _f->complete(QStringLiteral("PT-1002"));
    QTest::keyClicks(_f->box(), QStringLiteral("Tolerated 2 mA well"));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    // Also serves as the wait for the failed save: once the report has opened, the dialog's state
    // can be read directly.
    QTRY_COMPARE(_f->opened, QStringList{"https://reports.test/p2/rep-si-7.pdf"});
    // Still on screen with the text, for the doctor to keep.
    QVERIFY(_f->service->isDialogueOpen());
    QCOMPARE(_f->dialog()->state(), SessionCompletionDialog::State::saveFailed);
    QCOMPARE(_f->box()->toPlainText(), QStringLiteral("Tolerated 2 mA well"));
    QVERIFY(_f->dialog()->observationPanel()->statusLine()->isVisible());
    QVERIFY(_f->dialog()->observationPanel()->closeButton()->isEnabled());
    QTest::mouseClick(_f->dialog()->observationPanel()->closeButton(), Qt::LeftButton);
    // The unsaved text goes only once the doctor agrees.
    ConfirmCard* confirm = nullptr;
    // The confirmation may come up on a later turn, so it is polled for. The doubled parentheses
    // keep the assignment inside the condition as intended.
    QTRY_VERIFY((confirm = _f->window->findChild<ConfirmCard*>(QStringLiteral("discard_observation_confirm"))));
    QVERIFY(_f->service->isDialogueOpen());
    QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
    QTRY_VERIFY(!_f->service->isDialogueOpen());
  }

  // Blanks count as no text, so there is no save to wait for: the dialog is gone as soon as the
  // click returns, and no PATCH is sent.
  void aBlankObservationIsNotSavedButTheReportIsMade() {
    _f->complete(QStringLiteral("PT-1002"));
    QTest::keyClicks(_f->box(), QStringLiteral("   "));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    QVERIFY(!_f->service->isDialogueOpen());
    QTRY_COMPARE(_f->opened.size(), 1);
    QCOMPARE(_f->requests("PATCH", QStringLiteral("/api/v3/session-instance/doc/si-7")), 0);
  }

  void theSameSessionsRunningReportKeepsTheDialogOpen() {
    // Slower polling keeps the first job running while the dialog is opened, typed into and
    // clicked.
    _f->reports->setPollInterval(50ms);
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-7"), QStringLiteral("p2"));
    _f->complete(QStringLiteral("PT-1002"));
    QTest::keyClicks(_f->box(), QStringLiteral("note"));
    QTest::mouseClick(_f->generate(), Qt::LeftButton);
    // The refused tap must not cost the doctor anything: the dialog stays with its text, and a
    // snack gives the reason.
    QVERIFY(_f->service->isDialogueOpen());
    QVERIFY(_f->hub.api->snacks.texts().contains(QStringLiteral("Report is already being generated for this session.")));
    QCOMPARE(_f->box()->toPlainText(), QStringLiteral("note"));
    // Lets the running job end before the fixture, and the services it uses, are torn down.
    finish(std::move(running));
  }

  // The close icon drops a typed observation only once the doctor agrees;
  // the safe answer keeps the dialog and the text.
  void theCloseIconAsksBeforeDroppingTypedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("asks");
    QTest::newRow("nothing typed") << "" << false;
    // Typed blanks are not worth a question, so this row closes at once like the empty one.
    QTest::newRow("only blanks") << "   " << false;
    QTest::newRow("an observation") << "Calmer today" << true;
  }
  void theCloseIconAsksBeforeDroppingTypedText() {
    QFETCH(QString, typed);
    QFETCH(bool, asks);
    _f->complete(QStringLiteral("PT-1002"));
    if (!typed.isEmpty()) QTest::keyClicks(_f->box(), typed);
    QTest::mouseClick(_f->dialog()->observationPanel()->closeButton(), Qt::LeftButton);
    // Searches afresh at each call, because the confirmation is gone after the first answer and a
    // new one appears for the second click.
    const auto confirm = [this] {
      return _f->window->findChild<ConfirmCard*>(QStringLiteral("discard_observation_confirm"));
    };
    if (!asks) {
      QVERIFY(!_f->service->isDialogueOpen());
      QVERIFY(confirm() == nullptr);
      return;
    }
    QTRY_VERIFY(confirm() && confirm()->isVisible());
    QVERIFY(_f->service->isDialogueOpen());
    // Return takes the default answer, which here is the safe one: the confirmation goes, and the
    // dialog stays with its text.
    QTest::keyClick(confirm(), Qt::Key_Return);
    QTRY_VERIFY(confirm() == nullptr);
    QVERIFY(_f->service->isDialogueOpen());
    QCOMPARE(_f->box()->toPlainText(), typed);

    QTest::mouseClick(_f->dialog()->observationPanel()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(confirm() && confirm()->isVisible());
    // Agreeing closes the dialog and drops the text; the count below shows that nothing was sent
    // to be saved.
    QTest::mouseClick(confirm()->yesButton(), Qt::LeftButton);
    QTRY_VERIFY(!_f->service->isDialogueOpen());
    QCOMPARE(_f->requests("PATCH", QStringLiteral("/api/v3/session-instance/doc/si-7")), 0);
  }

  void theCloseIconSavesNothingAndReloads() {
    _f->complete(QStringLiteral("PT-1002"));
    QTest::mouseClick(_f->dialog()->observationPanel()->closeButton(), Qt::LeftButton);
    QVERIFY(!_f->service->isDialogueOpen());
    QVERIFY(_f->service->dialogPatientId().isEmpty());
    QVERIFY(_f->service->observationController() == nullptr);
    // The reload's other requests may come first.
    const auto scheduleAsked = [this] {
      const auto requests = _f->hub.backend().requests();
      return std::any_of(requests.cbegin(), requests.cend(), [](const auto& r) {
        return r.path.startsWith(QLatin1String("/api/v3/doctor/calender/"));
      });
    };
    QTRY_VERIFY(scheduleAsked());
    QTRY_COMPARE(_f->dialogsOnScreen().size(), 0);
    QCOMPARE(_f->requests("PATCH", QStringLiteral("/api/v3/session-instance/doc/si-7")), 0);
    QCOMPARE(_f->requests("POST", QStringLiteral("/api/v3/session-report/generate")), 0);
  }

  // Closing goes by the dialog's own handle: a window put up over it later stays.
  void closingLeavesWhatLaterCameOnTop() {
    _f->complete(QStringLiteral("PT-1002"));
    auto* later = new QWidget(_f->window.get());
    later->setGeometry(10, 10, 50, 50);
    later->show();
    later->raise();
    // Closes the dialog while another window lies above it. Closing whatever is topmost would take
    // the wrong one.
    _f->service->_closeDialogue();
    QTRY_COMPARE(_f->dialogsOnScreen().size(), 0);
    QVERIFY(later->isVisible());
    QCOMPARE(_f->window->findChildren<QWidget*>().contains(later), true);
  }

  // Every part of the card inside it, at the smallest window and the design size; pictures when asked for.
  void theCardFitsTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("state");
    // Two sizes by four states give eight rows, named like "1366x768 typed".
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      for (const char* state : {"empty", "typed", "saving", "failed"}) {
        QTest::addRow("%dx%d %s", size.width(), size.height(), state) << size << QString::fromLatin1(state);
      }
    }
  }
  void theCardFitsTheWindow() {
    QFETCH(QSize, size);
    QFETCH(QString, state);
    // Resized before the dialog is opened, so the card is laid out for this size from the start.
    _f->window->resize(size);
    _f->complete(QStringLiteral("PT-1002"));
    SessionCompletionDialog* card = _f->dialog();
    if (state != QLatin1String("empty")) {
      QTest::keyClicks(_f->box(), QStringLiteral("Tolerated the session well; reports better sleep and less "
                                                 "morning anxiety. Continue the current plan."));
    }
    // The state is set directly, so the look of saving and of a failed save can be checked without
    // any request.
    if (state == QLatin1String("saving")) card->setState(SessionCompletionDialog::State::saving);
    if (state == QLatin1String("failed")) card->setState(SessionCompletionDialog::State::saveFailed);
    // Lets pending layout work finish; the sizes and positions measured below would otherwise be
    // out of date.
    QCoreApplication::processEvents();
    // The limits below are design sizes, so each is multiplied by the window's scale and rounded
    // before it is compared.
    const double scale = Responsive::fromSize(size).scale;
    QVERIFY(card->width() <= qRound(SessionCompletionDialog::kMaxWidth * scale));
    QVERIFY(card->height() <= qRound(SessionCompletionDialog::kMaxHeight * scale));
    QVERIFY(QRect(QPoint(), size).contains(card->geometry()));
    QCOMPARE(_f->box()->height(), qRound(ClinicalObservationPanel::kBoxHeight * scale));
    const QRect inside = card->rect();
    // The casts give every element the same type, QWidget*, which the braced list needs.
    for (QWidget* part : {static_cast<QWidget*>(_f->generate()), static_cast<QWidget*>(_f->box()),
                          card->findChild<QWidget*>(QStringLiteral("session_completion_eeg")),
                          card->findChild<QWidget*>(QStringLiteral("session_completion_title"))}) {
      // Parts can be nested several widgets deep, so their origin is mapped into the card's
      // coordinates before the rectangles are compared.
      const QRect placed(part->mapTo(card, QPoint()), part->size());
      QVERIFY2(inside.contains(placed), qPrintable(part->objectName()));
    }
    // When the variable is unset or empty no pictures are written. Otherwise each row saves its
    // own, with size and state in the name, such as session_completed_1366x768_typed.png.
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (!grabDir.isEmpty()) {
      _f->window->grab().save(QStringLiteral("%1/session_completed_%2x%3_%4.png")
                                  .arg(grabDir)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(state));
    }
  }

  // Nothing could draw the dialog, nor ever close it: each completion is announced
  // and logged, and none is left open to hold the next behind it.
  void withoutAPresenterEachCompletionIsAnnounced() {
    SessionCompletionService::setPresenter(nullptr);
    LogCapture log;
    QVERIFY(_f->complete(QStringLiteral("PT-1002")));
    QVERIFY(_f->service->showSessionCompletionDialogue(QStringLiteral("Chloe"), QStringLiteral("p3"),
                                                       QStringLiteral("PT-1003"), QStringLiteral("Park"), std::nullopt,
                                                       QStringLiteral("si-8")));
    QCOMPARE(_f->hub.api->snacks.texts(),
             (QStringList{"Ben Ortiz's Session Completed", "Chloe Park's Session Completed"}));
    QVERIFY(!_f->service->isDialogueOpen());
    QVERIFY(_f->service->queued().isEmpty());
    // Both completions are still recorded as requests, although neither opened a dialog or was
    // queued.
    QCOMPARE(_f->service->requests().size(), 2);
    QVERIFY(_f->dialogsOnScreen().isEmpty());
    QVERIFY(log.lines().join('\n').contains(QStringLiteral("no presenter for the dialog: Ben Ortiz's Session Completed")));
  }

  void signOutEndsEverythingWithoutAWord() {
    _f->reports->setPollInterval(30ms);
    _f->complete(QStringLiteral("PT-1002"));
    // With this the service has one dialog open and one completion waiting, and the job below adds
    // a running report, so sign-out has all three to end.
    _f->service->showSessionCompletionDialogue(QStringLiteral("Chloe"), QStringLiteral("p3"), QStringLiteral("PT-1003"),
                                               {}, std::nullopt, QStringLiteral("si-8"));
    auto running = _f->reports->generateAndOpenReport(QStringLiteral("si-8"), QStringLiteral("p3"));
    _f->hub.hub().setPatientReports({ReportModel{}});
    // Taken just before signing out, as the baseline for showing that ending everything adds no
    // message.
    const int snacks = _f->hub.api->snacks.shown.size();
    cancelSessionReportsForSignOut();
    // The cancelled job has to complete for its caller rather than stay suspended, or this wait
    // would not end.
    finish(std::move(running));
    QVERIFY(!_f->service->isDialogueOpen());
    QVERIFY(_f->service->queued().isEmpty());
    // The names and ids of the leaving doctor's patients go too.
    QVERIFY(_f->service->requests().isEmpty());
    QVERIFY(!_f->reports->isGenerating());
    QVERIFY(_f->hub.hub().patientReports().isEmpty());
    // Past the next poll's time, with every answer in: not a word.
    QVERIFY(earlierTimersFired(30ms));
    QTRY_VERIFY(_f->hub.api->settled());
    QCOMPARE(_f->hub.api->snacks.shown.size(), snacks);
    QVERIFY(_f->opened.isEmpty());
  }
};

QTEST_MAIN(TestSessionCompletionService)
#include "tst_session_completion_service.moc"

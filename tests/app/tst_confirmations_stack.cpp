// Every question the console asks before a clinical act, answered the way a
// doctor answers it, in the whole console against the demo clinic on the
// stand-in backend, a real broker and the patient simulator: the real button
// (or Escape) on the real card, with the window's own snack host and covers.
// Yes does what it says, No and no answer leave everything as it was, and
// nothing crashes (this also runs under the address sanitizer). Where the
// question's caller waits on it, what the answer sets off starts only once
// the card and its dim are gone, never inside their destruction.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>

#include "core/utils/link_opener.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/registry.h"
#include "external/expandable_page_view/page_controller.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"
#include "features/patients/screens/patient_right_panel/session_month_view.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"
#include "features/protocols/screens/protocol_wizard.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_text_field.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/new_app_text_field.h"
#include "live/mqtt_client_service.h"
#include "state/api_client_controller.h"
#include "state/clinical_report_controller.h"
#include "state/controllers.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/protocols/protocol_controller.h"
#include "state/session_completion_service.h"
#include "support/console_stack_steps.h"
#include "support/request_log.h"
#include "support/timer_sentinel.h"
#include "support/whole_console.h"

namespace {
// Puts each confirmation question through three answers, Yes, No and Escape, with a console built
// anew for every row. A row brings the console up, steers it to the question and collects the card
// with its two buttons, then answers and compares requests, page state and simulator commands with
// what the answer promises. Some questions also carry a probe that tells whether Yes has begun its
// work; it is read during the card's teardown and right after the click. A Qt Test macro that
// fails returns from its own helper alone, so callers look at currentTestFailed() before going on.
constexpr int kWait = ConsoleStack::kWaitMs;
// Ava Stone: live today, with six finished sessions on her protocol.
const QString kReportPatient = QStringLiteral("PT-1001");
// Daniel Kim: on a protocol with sessions ahead, not live.
const QString kQuietPatient = QStringLiteral("PT-1004");
// Elena Rossi: on no protocol.
const QString kNewPatient = QStringLiteral("PT-1005");

QWidget* named(QWidget& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

using ConsoleStack::onCardOf;

// Lets a control handle the release of a click to its end, then reads what it
// set off, before the event loop turns again.
class AfterTheClick final : public QObject {
 public:
  // The filter has no parent: whoever creates it owns it, and Qt drops it from the control's
  // filters when it is destroyed. It has to outlive the click it is to observe.
  AfterTheClick(QWidget* control, std::function<void()> read) : _read(std::move(read)) {
    control->installEventFilter(this);
  }

 protected:
  // Sends the release on to the control itself, so that the control's handler and whatever it
  // calls directly have returned by the time _read runs. That nested send comes back through this
  // filter, where _inside lets it pass; without the flag it would recurse without end.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (_inside || event->type() != QEvent::MouseButtonRelease) return false;
    _inside = true;
    QCoreApplication::sendEvent(watched, event);
    _inside = false;
    _read();
    // The control has already had this release through the nested send. Returning false here would
    // deliver it a second time.
    return true;
  }

 private:
  std::function<void()> _read;
  bool _inside = false;
};
}  // namespace

// Holds one row's console and what is attached to it. The order is up(), ask(), the answer,
// checkOutcome(), and then cleanup(), which Qt Test runs after every row, failed ones included.
class TestConfirmationsStack : public QObject {
  Q_OBJECT

  std::unique_ptr<WholeConsole> _console;
  // Built on *_console, so it has to go first. It stays null in rows that name no scenario, and
  // just the two terminating questions read it in checkOutcome().
  std::unique_ptr<DemoLiveSessions> _live;
  // Watches the API client from after sign-in on; settle() asks it whether the requests are
  // answered.
  std::unique_ptr<RequestLog> _requests;
  // Borrowed from _console, which owns the window; cleanup() clears it before the console goes.
  OvraApp* _app = nullptr;
  // Links the console asked to open. The opener set in up() records them and returns true, so no
  // browser starts, and a treatment report that was opened shows up as one entry.
  QStringList _opened;

  // One question on screen: its card, its two answers, and what Yes sets off,
  // as far as it can be seen the moment it starts (null where that is a request
  // still on its way).
  struct Question {
    // Guarded pointers, because the answer may delete the card together with its buttons. They
    // then read as null, which the test accepts as the card being gone.
    QPointer<QWidget> card;
    QPointer<QWidget> yes;
    QPointer<QWidget> no;
    // Must not change anything, as it is called several times around the answer. When it is empty,
    // the checks on the click and on the card's destruction are skipped for that question.
    std::function<bool()> yesStarted;
  };

  // The clinic's first doctor, who has used the console before, signed in; with
  // the simulator playing that scenario's live session when one is named.
  void up(const char* scenario = nullptr, SimScenario as = SimScenario::normal) {
    _console = std::make_unique<WholeConsole>();
    QVERIFY(_console->serve());
    DemoClinicDoctor& doctor = _console->clinic.primary();
    // Marks the doctor as having used the console, along with the reports walkthrough for PT-1001,
    // the patient whose report openFilledReport() opens. The key is the prefix, a colon and the
    // patient's id.
    QVERIFY(_console->seenBefore(doctor.id(),
                                 {TreatmentReportsWalkthrough::kSeenPrefix + QLatin1Char(':') + kReportPatient}));
    QVERIFY(_console->wire() && _console->show());
    _app = _console->app.get();
    _opened.clear();
    // The opener captures this fixture and outlasts up(), which is why cleanup() replaces it with
    // an empty one.
    setUrlOpener([this](const QUrl& url) {
      _opened << url.toString();
      return true;
    });
    // Asks after a report job every 50 ms, so the Yes row, which waits for the finished report to
    // open, gets there quickly.
    ClinicalReportController::to().setPollInterval(std::chrono::milliseconds(50));
    ConsoleStack::signIn(*_app, doctor.doctor);
    if (QTest::currentTestFailed()) return;
    _requests = std::make_unique<RequestLog>(ApiClientController::to().client());
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
    if (scenario == nullptr) return;
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    _live = std::make_unique<DemoLiveSessions>(*_console, doctor);
    QVERIFY(_live->play(scenario, as) != nullptr);
  }

  // More than one header may exist in the widget tree, so the visible one is taken. Null means no
  // record is on screen yet, and openPatient() keeps waiting on that.
  PatientDetailsRightPanelHeader* header() {
    for (auto* each : _app->findChildren<PatientDetailsRightPanelHeader*>()) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }

  // That patient's record open at that tab.
  void openPatient(const QString& patientId, int tab) {
    DashboardController::to().changePage(DashboardController::patients);
    ConsoleStack::clickPatientRow(*_app, patientId);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(LoadingOverlay::pending() == 0 && header() != nullptr, kWait);
    QTest::mouseClick(header()->tab(tab), Qt::LeftButton);
    // The click counts once the shared panel state names the new tab. Loading is then awaited a
    // second time, since switching tabs can start requests of its own.
    QTRY_COMPARE_WITH_TIMEOUT(patientPanelValues().selectedScheduleView(), tab, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
  }

  // A calendar without its month view is passed over, because the caller goes straight on to ask
  // that view for a day's cell.
  CalendarViewPage* visibleCalendar() {
    for (auto* each : _app->findChildren<CalendarViewPage*>()) {
      if (each->isVisible() && each->monthView() != nullptr) return each;
    }
    return nullptr;
  }

  // Null when the screen is not visible, so checkOutcome() can use it as the sign that the report
  // page was left.
  ClinicalReportScreen* reportScreen() { return qobject_cast<ClinicalReportScreen*>(named(*_app, "clinical_report_screen")); }

  // The treatment report's form for the patient's protocol, its three required fields filled.
  void openFilledReport() {
    openPatient(kReportPatient, PatientPanelValues::reportsTab);
    if (QTest::currentTestFailed()) return;
    QWidget* generate = nullptr;
    // The assignment sits inside the condition, so each poll looks the button up again. If the
    // page is rebuilt while loading, the pointer used for the click is the one from the last
    // successful look.
    QTRY_VERIFY_WITH_TIMEOUT((generate = named(*_app, "report_generate")) != nullptr && generate->isEnabled(), kWait);
    windowClick(*_app, generate);
    QTRY_VERIFY_WITH_TIMEOUT(reportScreen() != nullptr && reportScreen()->isEligible(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
    // The fields are set through the controller rather than by clicks, as the question and not the
    // form is under test. "Low Mood" is what checkOutcome() later expects to find kept after No,
    // and cleared after leaving with Yes.
    auto& form = ClinicalReportController::to();
    form.toggleCoreSymptom(QStringLiteral("Low Mood"));
    form.toggleTreatmentTolerability(QStringLiteral("Good Tolerance"));
    form.setClinicalTrajectory(QStringLiteral("Improving"));
    QVERIFY(form.areMandatoryFieldsFilled());
  }

  PatientDetailsTabContent* detailsTab() { return _app->findChild<PatientDetailsTabContent*>(); }
  // Goes through detailsTab() without testing it for null, so the tab must exist. The wait in
  // editDetails() checks the tab first and calls this last for that reason.
  QLineEdit* emailField() {
    auto* field = detailsTab()->findChild<NewAppTextField*>(QStringLiteral("details_emailId"));
    return field != nullptr ? field->lineEdit() : nullptr;
  }

  // The patient's details in edit, the email typed over.
  void editDetails() {
    openPatient(kReportPatient, PatientPanelValues::detailsTab);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(named(*_app, "spotlight_patient_edit_button") != nullptr, kWait);
    windowClick(*_app, named(*_app, "spotlight_patient_edit_button"));
    QTRY_VERIFY(detailsTab() && detailsTab()->isEditing() && emailField() != nullptr);
    // With the old address selected, the first key replaces it; otherwise the typed text would be
    // mixed into it.
    emailField()->selectAll();
    QTest::keyClicks(emailField(), QStringLiteral("ava.new@mail.test"));
  }

  // The console's own question: the card of that name over the window.
  void askedCard(Question& out, const char* name, std::function<bool()> yesStarted) {
    // Looks the card up by object name. Three questions share "discard_changes_dialog", which
    // stays unambiguous because each row has its own console and raises one question. On a timeout
    // `out` stays empty and the caller's next check ends the row.
    ConfirmCard* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = _app->findChild<ConfirmCard*>(QLatin1String(name))) != nullptr, kWait);
    out.card = card;
    out.yes = card->yesButton();
    out.no = card->noButton();
    out.yesStarted = std::move(yesStarted);
  }

  // A question drawn in place, inside a page or a card.
  void inPlace(Question& out, const char* card, const char* yes, const char* no) {
    // Waits for the Yes button alone and then reads the card and the other button at once. One
    // that could not be found is null, which the test rejects before answering. yesStarted stays
    // empty for these questions.
    QTRY_VERIFY_WITH_TIMEOUT(named(*_app, yes) != nullptr, kWait);
    out.card = named(*_app, card);
    out.yes = named(*_app, yes);
    out.no = named(*_app, no);
  }

  // Brings the question of that kind up.
  void ask(const QString& kind, Question& out) {
    // The probes below run after ask() has returned. Capturing `panel` by reference works because
    // it names the shared panel state and not a local copy.
    auto& panel = patientPanelValues();
    if (kind == QLatin1String("treatment report")) {
      openFilledReport();
      if (QTest::currentTestFailed()) return;
      // Held as a guarded pointer and captured by value, since the probe may run after the page is
      // gone. A deleted button counts as generating having started, just like a disabled one.
      QPointer<QWidget> generate = named(*_app, "report_generate_button");
      windowClick(*_app, generate);
      // Generating marks the page's button at once.
      askedCard(out, "generate_report_confirm", [generate] { return generate.isNull() || !generate->isEnabled(); });
      return;
    }
    if (kind == QLatin1String("leaving the report")) {
      openFilledReport();
      if (QTest::currentTestFailed()) return;
      windowClick(*_app, named(*_app, "report_cancel"));
      askedCard(out, "discard_changes_dialog", [&panel] { return !panel.treatmentReportLeaveGuard(); });
      return;
    }
    if (kind == QLatin1String("submitting details")) {
      editDetails();
      if (QTest::currentTestFailed()) return;
      windowClick(*_app, named(*_app, "patient_details_submit"));
      askedCard(out, "submit_changes_dialog", {});
      return;
    }
    if (kind == QLatin1String("leaving details")) {
      editDetails();
      if (QTest::currentTestFailed()) return;
      windowClick(*_app, named(*_app, "patient_details_cancel"));
      QPointer<PatientDetailsTabContent> tab = detailsTab();
      askedCard(out, "discard_changes_dialog", [tab] { return tab.isNull() || !tab->isEditing(); });
      return;
    }
    if (kind == QLatin1String("deleting a session")) {
      openPatient(kQuietPatient, PatientPanelValues::sessionsTab);
      if (QTest::currentTestFailed()) return;
      CalendarViewPage* calendar = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((calendar = visibleCalendar()) != nullptr, kWait);
      // The patient's next session, ahead of them, on the month shown.
      QWidget* day = nullptr;
      // Tries tomorrow, then the two days after, and stops at the first date for which the month
      // view gives a cell.
      for (int ahead = 1; day == nullptr && ahead <= 3; ++ahead) {
        day = calendar->monthView()->cellFor(QDate::currentDate().addDays(ahead));
      }
      QVERIFY2(day != nullptr, "no day ahead is on the month shown");
      // A cell can exist before the layout has given it a size, and a click needs a real area to
      // land on.
      QTRY_VERIFY(day->isVisible() && day->width() > 0);
      windowClick(*_app, day);
      QTRY_VERIFY_WITH_TIMEOUT(named(*_app, "edit_session_button_0") != nullptr, kWait);
      windowClick(*_app, named(*_app, "edit_session_button_0"));
      QTRY_VERIFY_WITH_TIMEOUT(named(*_app, "delete_session_0") != nullptr, kWait);
      windowClick(*_app, named(*_app, "delete_session_0"));
      askedCard(out, "delete_session_dialog", {});
      return;
    }
    if (kind == QLatin1String("leaving the protocol plan")) {
      // On no protocol, the patient opens on the wizard.
      DashboardController::to().changePage(DashboardController::patients);
      ConsoleStack::clickPatientRow(*_app, kNewPatient);
      if (QTest::currentTestFailed()) return;
      // The wizard's first page may be built again as the record comes: the button on screen now.
      QWidget* entire = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(LoadingOverlay::pending() == 0 &&
                                   (entire = named(*_app, "set_entire_treatment_protocol")) != nullptr &&
                                   reachable(*_app, entire),
                               kWait);
      windowClick(*_app, entire);
      ProtocolWizard* wizard = nullptr;
      PatientDetailsSetEntireProtocolScreen* plan = nullptr;
      // The order of the conditions matters: the wizard is found before its page is asked for, and
      // the page is cast before its visibility is read. Each && stops the chain at a null pointer
      // until the next poll.
      QTRY_VERIFY_WITH_TIMEOUT(
          (wizard = qobject_cast<ProtocolWizard*>(named(*_app, "protocol_wizard"))) != nullptr &&
              (plan = qobject_cast<PatientDetailsSetEntireProtocolScreen*>(wizard->page(ProtocolWizard::kEntireProtocolPage))) !=
                  nullptr &&
              plan->isVisible(),
          kWait);
      QWidget* editor = plan->totalSessionsField()->editor();
      editor->setFocus();
      QTest::keyClicks(editor, QStringLiteral("4"));
      // The typed digit is a change not yet saved, and it sets the leave guard. Back is clicked
      // only once the guard is up; the same guard tells the probe and checkOutcome() whether the
      // plan was left.
      QTRY_VERIFY(panel.protocolPlanLeaveGuard());
      // Once the page has slid into place.
      QWidget* back = plan->findChild<QWidget*>(QStringLiteral("entire_protocol_back"));
      // page() is compared without rounding, so a position between two pages, as during the slide,
      // keeps the wait going. A click sent while the page moves could land beside the button.
      QTRY_VERIFY_WITH_TIMEOUT(protocolController().pageController().page() == ProtocolWizard::kEntireProtocolPage &&
                                   reachable(*_app, back),
                               kWait);
      windowClick(*_app, back);
      askedCard(out, "discard_changes_dialog", [&panel] { return !panel.protocolPlanLeaveGuard(); });
      return;
    }
    if (kind == QLatin1String("dropping an observation")) {
      auto& completion = SessionCompletionService::to();
      // No click leads here: the completion scenario played by the simulator ends the session, and
      // the dialog opens by itself.
      QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      QTRY_VERIFY_WITH_TIMEOUT(reachable(*_app, dialog->observationPanel()->box()), kWait);
      // This text is what would be lost. After No or Escape, checkOutcome() expects to read the
      // same words in the box.
      QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("Calmer today"));
      windowClick(*_app, dialog->findChild<QWidget*>(QStringLiteral("clinical_observation_close")));
      askedCard(out, "discard_observation_confirm", [&completion] { return !completion.isDialogueOpen(); });
      return;
    }
    if (kind == QLatin1String("logging out")) {
      DashboardController::to().changePage(DashboardController::settings);
      QTRY_VERIFY_WITH_TIMEOUT(named(*_app, "profile_logout") != nullptr, kWait);
      windowClick(*_app, named(*_app, "profile_logout"));
      inPlace(out, "logout_dialog", "logout_confirm", "logout_cancel");
      return;
    }
    if (kind == QLatin1String("resetting a protocol")) {
      openPatient(kQuietPatient, PatientPanelValues::sessionsTab);
      if (QTest::currentTestFailed()) return;
      // What the header's menu entry runs.
      _app->findChild<BuildPatientDetails*>()->onResetProtocol();
      inPlace(out, "reset_protocol_card", "reset_protocol_yes", "reset_protocol_cancel");
      return;
    }
    if (kind == QLatin1String("terminating a session")) {
      const QString patient = _console->live(_console->clinic.primary(), "normal")->patientId;
      ConsoleStack::showCardOf(*_app, patient);
      QWidget* terminate = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((terminate = onCardOf(*_app, patient, "session_card_terminate")) != nullptr &&
                                   reachable(*_app, terminate),
                               kWait);
      windowClick(*_app, terminate);
      inPlace(out, "session_card_confirm", "session_card_confirm_terminate", "session_card_confirm_cancel");
      return;
    }
    if (kind == QLatin1String("terminating at an error")) {
      // The failing session has to be reported to the console first; its card offers the error's
      // terminate button as a result.
      QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().patientNeedsAttention(), kWait);
      const DemoLiveSession* failing = _console->live(_console->clinic.primary(), "device-error");
      ConsoleStack::showCardOf(*_app, failing->patientId);
      QWidget* terminate = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((terminate = onCardOf(*_app, failing->patientId, "error_dialog_terminate")) != nullptr &&
                                   reachable(*_app, terminate),
                               kWait);
      windowClick(*_app, terminate);
      inPlace(out, "error_dialog_confirm", "error_dialog_confirm_terminate", "error_dialog_confirm_cancel");
      return;
    }
    // Stops a kind that no branch above knows. checkOutcome() relies on this, as its last branch
    // takes whatever is left to be one of the two terminating questions.
    QFAIL("no such question");
  }

  // Everything the question's answer set off has run, and its requests are answered.
  void settle() {
    // Lets work queued by the answer run first, so that its requests are on their way before they
    // are waited for; otherwise the log could look settled before anything was sent. The second
    // pass at the end does the same for what the replies queued.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QTRY_VERIFY_WITH_TIMEOUT(_requests->settled() && LoadingOverlay::pending() == 0, kWait);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
  }

  // Counts what the backend received over the console's whole life. The backend belongs to the
  // row's console, so an expected 1 means exactly one request in this row.
  int sent(const QString& method, const QString& path) {
    return int(_console->backend.requestsTo(method.toLatin1(), path).size());
  }
  // Counts by method whatever the path, for the session deletion, where the test asks only whether
  // some DELETE was sent.
  int sentOfMethod(const QByteArray& method) {
    const auto all = _console->backend.requests();
    return int(std::count_if(all.cbegin(), all.cend(), [&method](const auto& request) { return request.method == method; }));
  }

  // What the answer did: all of what Yes says, or nothing at all.
  void checkOutcome(const QString& kind, bool yes) {
    // No and Escape both arrive here as false and must leave the same state. Where the check is
    // that nothing was sent, settle() comes first, as a count of zero taken earlier would miss a
    // request still to come.
    auto& panel = patientPanelValues();
    if (kind == QLatin1String("treatment report")) {
      if (yes) {
        QTRY_COMPARE_WITH_TIMEOUT(sent("POST", QStringLiteral("/api/v3/session-report/multi/generate")), 1, kWait);
        // The job is followed to its end and its report opened.
        QTRY_COMPARE_WITH_TIMEOUT(_opened.size(), 1, kWait);
        QVERIFY(_opened.first().startsWith(_console->backend.baseUrl()));
        QCOMPARE(patientController().patientScreenPage(), 0);
      } else {
        settle();
        QCOMPARE(sent("POST", QStringLiteral("/api/v3/session-report/multi/generate")), 0);
        QVERIFY(reportScreen() != nullptr);
        QCOMPARE(ClinicalReportController::to().symptoms(), QStringList{QStringLiteral("Low Mood")});
        QVERIFY(named(*_app, "report_generate_button")->isEnabled());
      }
    } else if (kind == QLatin1String("leaving the report")) {
      settle();
      // One comparison covers both answers: with Yes the screen must be gone (true equals true),
      // with No it must still be there (false equals false). The lines below and several other
      // branches use the same form.
      QCOMPARE(reportScreen() == nullptr, yes);
      QCOMPARE(ClinicalReportController::to().symptoms().isEmpty(), yes);
      QCOMPARE(bool(panel.treatmentReportLeaveGuard()), !yes);
    } else if (kind == QLatin1String("submitting details") || kind == QLatin1String("leaving details")) {
      // Two questions share this branch. Submitting with Yes gives submitted = true: one PATCH,
      // and the record holds the new email. Leaving with Yes gives false: editing ends too, but
      // with no PATCH and the old email. After No to either, editing goes on with the typed
      // address still in the field.
      const bool submitted = yes && kind == QLatin1String("submitting details");
      if (submitted) QTRY_VERIFY_WITH_TIMEOUT(!detailsTab()->isEditing(), kWait);
      settle();
      QCOMPARE(detailsTab()->isEditing(), !yes);
      QCOMPARE(sent("PATCH", QStringLiteral("/api/v3/patient/update/p1")), submitted ? 1 : 0);
      QCOMPARE(patientController().selectedPatient()->emailId() == QLatin1String("ava.new@mail.test"), submitted);
      if (!yes) QCOMPARE(emailField()->text(), QStringLiteral("ava.new@mail.test"));
    } else if (kind == QLatin1String("deleting a session")) {
      // The dialog closes once the record is back.
      if (yes) QTRY_VERIFY_WITH_TIMEOUT(named(*_app, "session_details_dialog") == nullptr, kWait);
      settle();
      QCOMPARE(sentOfMethod("DELETE") > 0, yes);
      QCOMPARE(named(*_app, "session_details_dialog") == nullptr, yes);
    } else if (kind == QLatin1String("leaving the protocol plan")) {
      // The way back to the first page is a slide, so its arrival is awaited before the state is
      // compared.
      if (yes) QTRY_COMPARE_WITH_TIMEOUT(qRound(protocolController().pageController().page()), 0, kWait);
      settle();
      QCOMPARE(bool(panel.protocolPlanLeaveGuard()), !yes);
      QCOMPARE(qRound(protocolController().pageController().page()), yes ? 0 : int(ProtocolWizard::kEntireProtocolPage));
    } else if (kind == QLatin1String("dropping an observation")) {
      settle();
      auto& completion = SessionCompletionService::to();
      QCOMPARE(completion.isDialogueOpen(), !yes);
      if (!yes) {
        auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
        QCOMPARE(dialog->observationPanel()->box()->toPlainText(), QStringLiteral("Calmer today"));
      }
    } else if (kind == QLatin1String("logging out")) {
      if (yes) QTRY_COMPARE_WITH_TIMEOUT(ConsoleStack::topScreen(), QStringLiteral("LoginScreen"), kWait);
      settle();
      QCOMPARE(ConsoleStack::topScreen(), yes ? QStringLiteral("LoginScreen") : QStringLiteral("DashboardScreen"));
    } else if (kind == QLatin1String("resetting a protocol")) {
      if (yes) QTRY_COMPARE_WITH_TIMEOUT(sent("DELETE", QStringLiteral("/api/v3/protocol/p4")), 1, kWait);
      settle();
      QCOMPARE(sent("DELETE", QStringLiteral("/api/v3/protocol/p4")), yes ? 1 : 0);
      QVERIFY(!panel.showResetPopUpCalendar());
    } else {
      const QString patient = kind == QLatin1String("terminating a session")
                                  ? _console->live(_console->clinic.primary(), "normal")->patientId
                                  : _console->live(_console->clinic.primary(), "device-error")->patientId;
      if (yes) {
        // The command travels through the broker to the simulator and not as an HTTP request, so
        // settle() could not tell when it has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(_live->received(patient, "terminate"), kWait);
      } else {
        // A command would have reached the simulator by the time a later one does.
        QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(500)));
        QVERIFY(!_live->received(patient, "terminate"));
      }
    }
  }

 private slots:
  // Undoes up() from the outside in: what was built on the console goes before the console itself.
  // A row can fail before the live session exists, hence the null check ahead of stopping the
  // simulator.
  void cleanup() {
    setUrlOpener({});
    if (_live) _live->simulator.stop();
    _live.reset();
    _requests.reset();
    _app = nullptr;
    _console.reset();
  }

  void eachQuestionDoesWhatItsAnswerSays_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    // Eleven questions with three answers each make 33 rows, named like "logging out: escape". The
    // texts are keys: ask(), checkOutcome() and the choice of scenario compare against them
    // literally, so a renamed kind must change in all of them.
    for (const char* kind : {"treatment report", "leaving the report", "submitting details", "leaving details",
                             "deleting a session", "leaving the protocol plan", "dropping an observation",
                             "logging out", "resetting a protocol", "terminating a session",
                             "terminating at an error"}) {
      for (const char* answer : {"yes", "no", "escape"}) {
        QTest::addRow("%s: %s", kind, answer) << QString::fromLatin1(kind) << QString::fromLatin1(answer);
      }
    }
  }
  void eachQuestionDoesWhatItsAnswerSays() {
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    // These three questions need a session in progress. For the two terminating ones, the
    // scenario's name is also the key by which ask() and checkOutcome() find the patient again.
    if (kind == QLatin1String("dropping an observation")) {
      up("completion", SimScenario::completion);
    } else if (kind == QLatin1String("terminating a session")) {
      up("normal", SimScenario::normal);
    } else if (kind == QLatin1String("terminating at an error")) {
      up("device-error", SimScenario::deviceError);
    } else {
      up();
    }
    if (QTest::currentTestFailed()) return;
    Question question;
    ask(kind, question);
    if (QTest::currentTestFailed()) return;
    QVERIFY(question.card && question.yes && question.no);
    // A card can exist before its buttons can be clicked, so both must be reachable before either
    // is used.
    QTRY_VERIFY_WITH_TIMEOUT(reachable(*_app, question.yes) && reachable(*_app, question.no), kWait);

    // Its dim's destruction, from its start (a widget says it goes before its
    // children do) to its last child's going, the dim's cover: what the answer
    // sets off has not started inside it, or had started before it.
    std::optional<bool> startedAsItBegan;
    std::optional<bool> startedAsItEnded;
    // A plain pointer, unlike question.card: once the answer is given the card may be deleted, and
    // from then on it serves only as a flag for "this was a ConfirmCard" and is not dereferenced.
    const auto* card = qobject_cast<ConfirmCard*>(question.card.data());
    if (card != nullptr && question.yesStarted) {
      const auto started = question.yesStarted;
      auto* barrier = qobject_cast<ModalBarrier*>(card->parentWidget());
      QVERIFY(barrier != nullptr && barrier->findChild<LiveCover*>() != nullptr);
      // Qt deletes children in the order of this list. The cover's going marks the end of the
      // dim's destruction only if it is last; with another child behind it, the second reading
      // would come too early.
      QVERIFY(barrier->children().last() == barrier->findChild<LiveCover*>());
      connect(barrier, &QObject::destroyed, this, [&startedAsItBegan, started] { startedAsItBegan = started(); });
      connect(barrier->findChild<LiveCover*>(), &QObject::destroyed, this,
              [&startedAsItEnded, started] { startedAsItEnded = started(); });
    }

    const bool yes = answer == QLatin1String("yes");
    // The caller goes on in a later turn, not inside the click that answered.
    std::optional<bool> startedInTheClick;
    std::unique_ptr<AfterTheClick> afterTheClick;
    // Escape is a key press and gives no mouse release to hook on to, so that answer has no
    // reading here.
    if (card != nullptr && question.yesStarted && answer != QLatin1String("escape")) {
      const auto started = question.yesStarted;
      afterTheClick = std::make_unique<AfterTheClick>(yes ? question.yes.data() : question.no.data(),
                                                      [&startedInTheClick, started] { startedInTheClick = started(); });
    }
    if (answer == QLatin1String("escape")) {
      // The key goes to whatever has the focus, as a real one would. Until the focus has moved
      // into the card, Escape would reach the page behind it.
      QTRY_VERIFY(QApplication::focusWidget() != nullptr && question.card->isAncestorOf(QApplication::focusWidget()));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      windowClick(*_app, yes ? question.yes.data() : question.no.data());
    }
    checkOutcome(kind, yes);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(question.card.isNull() || !question.card->isVisible());
    if (card != nullptr && question.yesStarted) {
      // An empty optional means the dim or its cover was not destroyed, so the comparison below
      // would have nothing to go by.
      QVERIFY(startedAsItBegan.has_value() && startedAsItEnded.has_value());
      // Equal readings mean nothing began during the destruction. False and false passes, the work
      // coming later or, after No, not at all; true and true passes, as it had begun before; false
      // then true means it started inside.
      QCOMPARE(*startedAsItEnded, *startedAsItBegan);
      if (answer != QLatin1String("escape")) {
        QVERIFY(startedInTheClick.has_value());
        // Holds for both buttons: after Yes the work waits for a later turn of the event loop, and
        // after No there is none to start.
        QCOMPARE(*startedInTheClick, false);
      }
    }
  }
};

QTEST_MAIN(TestConfirmationsStack)
#include "tst_confirmations_stack.moc"

// The wizard as the right panel hosts it: the page view moved only by step
// requests, the type page with its menu and views, the assessment plan and
// review pages reached by a step request, and the instant session page.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QTest>

#include "external/expandable_page_view/expandable_page_view.h"
#include "external/expandable_page_view/page_controller.h"
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"
#include "features/protocols/screens/create_protocols/customise_each_session_screen.h"
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"
#include "features/protocols/screens/create_protocols/select_protocol_type.h"
#include "features/protocols/screens/create_protocols/skip_assessment_screen.h"
#include "features/protocols/screens/protocol_wizard.h"
#include "features/protocols/screens/review_protocol.h"
#include "features/protocols/screens/wizard_fixture.h"
#include "features/protocols/widgets/default_tdcs_settings_dialog.h"
#include "features/protocols/widgets/plan_day_cell.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/confirm_box.h"

using nlohmann::json;
// Registers json with Qt's meta-type system, which addColumn<json>() and QFETCH need. It has to
// stand at global scope and before the first use as a column.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {
// Makes a protocol with a single session dated before the test clock. The status is what the tests
// vary: "INPROGRESS" makes past protocols selectable in the menu, "COMPLETED" also fills the list,
// and "MISSED" does neither.
json pastProtocol(const char* id, const char* status) {
  return {{"_id", id},
          {"total_sessions", 1},
          {"totalDays", 1},
          {"session_plan",
           json::array({{{"date", "2025-01-13T10:00:00.000Z"},
                         {"status", status},
                         {"session_instance", nullptr}}})},
          {"sessionType", "ENTIRE"},
          {"setDate", "2025-01-10T07:45:00.000Z"},
          {"createdAt", "2025-01-10T07:45:00.000Z"}};
}
}  // namespace

// The tests prepare the patient's records, open the wizard, and then move it by button presses or
// by step requests on the shared controller. Pages are found by index: 0 type, 1 assessment plan,
// 2 review, 3 instant session, 4 entire protocol. A page exists only after it was asked for, so a
// test has to move first and look the page up afterwards.
class TestProtocolWizard : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  QPointer<ProtocolWizard> _wizard;
  ProtocolController& pc() { return protocolController(); }

  // Changes to the patient's records and past protocols have to be made before this call, because
  // the type page is built and filled from them here.
  void openWizard(const QString& patient) {
    _f->open(patient);
    _wizard = new ProtocolWizard(_f->window.get());
    _wizard->resize(_f->window->size());
    _wizard->show();
    _wizard->arriveAgain();
    wizard::settle();
  }
  // The page view keeps its position as a fraction while it moves, so it is rounded to the nearest
  // page.
  int shownPage() { return qRound(pc().pageController().page()); }
  // Gives null when the page hasn't been made yet or is of another type. A check for non-null
  // therefore also proves that the right page sits at that index.
  template <class T>
  T* pageAt(int index) {
    return qobject_cast<T*>(_wizard->page(index));
  }
  SelectProtocolTypeScreen* typePage() { return pageAt<SelectProtocolTypeScreen>(0); }
  void press(QWidget* in, const char* key) { wizard::press(in->findChild<QAbstractButton*>(QString::fromLatin1(key))); }
  // Reads one March 2025 date from the review page's calendar. A date without a cell gives a
  // default spec instead of a crash, so the review page must have been reached first.
  PlanDayCellSpec cell(int day) {
    auto* page = pageAt<ReviewProtocolScreen>(2);
    auto* widget = qobject_cast<PlanDayCell*>(page->calendar()->cellFor(QDate(2025, 3, day)));
    return widget ? widget->spec() : PlanDayCellSpec{};
  }
  // From the type page, as a caller asking for the assessment plan, to the review page.
  ReviewProtocolScreen* reviewWithAssessments() {
    openWizard(QStringLiteral("p3"));
    // Asks for page 1 through the controller, because the two buttons the tests press on the type
    // page lead to pages 3 and 4.
    pc().changeProtocolStepPatientDetails(1, 0);
    wizard::settle();
    auto* plan = pageAt<SkipAssessmentScreen>(1);
    // Turns the three assessments from skipped to wanted. theReviewPageSavesOrSaysWhy() relies on
    // this when it expects skip_assessment_day_0 to be false.
    for (AppSwitch* s : {plan->baselineSwitch(), plan->midlineSwitch(), plan->endlineSwitch()}) s->click();
    // Continuing leads to the review page, where the plan is already laid out: 20 sessions, two a
    // day, from 7 to 16 March.
    wizard::press(plan->continueButton());
    wizard::settle();
    return pageAt<ReviewProtocolScreen>(2);
  }

 private slots:
  void initTestCase() { ScheduleFixture::useZone(); }
  void init() { _f = std::make_unique<ScheduleFixture>(); }
  void cleanup() {
    // The wizard belongs to the fixture's window, so it is deleted first. Tests that build a panel
    // instead leave this pointer null, and deleting null does nothing.
    delete _wizard;
    _f.reset();
  }

  void onlyStepRequestsMoveThePages() {
    openWizard(QStringLiteral("p3"));
    QCOMPARE(shownPage(), 0);
    QVERIFY(typePage() != nullptr);
    // No page but the first is made before it is asked for.
    for (int i = 1; i < ProtocolWizard::kPageCount; ++i) QVERIFY(_wizard->page(i) == nullptr);
    // A drag of 500 pixels to the left would turn the page in a view that can be swiped. Here it
    // has to leave page 0 in place, or a user could get past the steps without choosing.
    QTest::mousePress(_wizard->pageView(), Qt::LeftButton, {}, QPoint(600, 300));
    QTest::mouseMove(_wizard->pageView(), QPoint(100, 300));
    QTest::mouseRelease(_wizard->pageView(), Qt::LeftButton, {}, QPoint(100, 300));
    QCOMPARE(shownPage(), 0);
    press(typePage(), "set_entire_treatment_protocol");
    QCOMPARE(shownPage(), 4);
    // The same press that moves the wizard also records the kind of protocol, which later goes
    // into the body as sessionType.
    QCOMPARE(pc().sessionType.value(), EnumSessionType::ENTIRE);
    QCOMPARE(pc().protocolSubStep.value(), 0);
  }

  // The instant-session and entire-protocol pages start afresh on each arrival.
  void theBuildingPagesStartAfresh() {
    openWizard(QStringLiteral("p3"));
    press(typePage(), "set_entire_treatment_protocol");
    wizard::settle();
    // Held in a QPointer because leaving the page may delete it. A raw pointer could then equal
    // the address of the new page by chance and spoil the comparison at the end.
    QPointer<PatientDetailsSetEntireProtocolScreen> first = pageAt<PatientDetailsSetEntireProtocolScreen>(4);
    // Text typed into one field is enough to make the back button ask. The totals don't have to be
    // saved for that.
    wizard::type(first->totalSessionsField(), QStringLiteral("4"));
    press(first, "entire_protocol_back");
    // Typed totals are only dropped once the doctor agrees.
    ConfirmCard* ask = nullptr;
    QTRY_VERIFY((ask = _f->window->findChild<ConfirmCard*>(QStringLiteral("discard_changes_dialog"))) != nullptr);
    // The wizard stays where it is while the question is open; the move comes after "yes".
    QCOMPARE(shownPage(), 4);
    ask->yesButton()->click();
    QTRY_COMPARE(shownPage(), 0);
    // After going back the sub step holds 4, the index of the page that was just left.
    QCOMPARE(pc().protocolSubStep.value(), 4);
    // Puts a value into the shared controller that a finished or abandoned protocol could leave
    // behind. Arriving on the instant session page has to set it back to 2.0.
    pc().current.set(1.0);
    press(typePage(), "add_single_session");
    wizard::settle();
    QCOMPARE(shownPage(), 3);
    QCOMPARE(pc().current.value(), 2.0);
    // Nothing was changed on this page, so going back asks no question and the next press can
    // follow at once.
    press(pageAt<CustomiseEachSessionScreen>(3), "instant_session_back");
    press(typePage(), "set_entire_treatment_protocol");
    wizard::settle();
    auto* second = pageAt<PatientDetailsSetEntireProtocolScreen>(4);
    QVERIFY(second != first.data());
    QVERIFY(second->totalSessionsController()->text().isEmpty());
    QVERIFY(!second->totalsSaved());
  }

  // An empty "protocol_id" shows the wizard, so it must not freeze it either.
  void anEmptyProtocolIdLeavesTheTypePageBothWays() {
    // Written into the record before the wizard opens. The test then walks to page 3, back to 0
    // and on to page 4, so a wizard that took the empty id for a protocol would fail at the first
    // step.
    _f->hub->patients.records[QStringLiteral("p3")]["meta"] = {{"protocol_id", ""}};
    openWizard(QStringLiteral("p3"));
    press(typePage(), "add_single_session");
    QCOMPARE(shownPage(), 3);
    wizard::settle();
    press(pageAt<CustomiseEachSessionScreen>(3), "instant_session_back");
    QCOMPARE(shownPage(), 0);
    press(typePage(), "set_entire_treatment_protocol");
    QCOMPARE(shownPage(), 4);
  }

  void theTypePageHeader_data() {
    // A row holds only the fields that matter to it. The test lays them over the stored record,
    // and the other fields keep their values.
    QTest::addColumn<json>("fields");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("diagnosis");
    // Names are trimmed and put into capital-first form, and an empty last name leaves no double
    // space. A diagnosis name made of blanks counts as missing, so the code stands alone without
    // the separator.
    QTest::newRow("trimmed first name only")
        << json{{"firstName", "  aNNa "}, {"lastName", ""}, {"sex", "female"}, {"age", 34},
                {"diagnosis", {{"_id", "d"}, {"code", "F32"}, {"name", "  "}}}}
        << "Anna's Sessions" << "34 yrs/F" << "F32";
    // Without a name the possessive goes too, leaving "Sessions". A sex other than male or female
    // turns the whole age line into a dash, although the age of 40 is valid.
    QTest::newRow("no names, other sex")
        << json{{"firstName", " "}, {"lastName", ""}, {"sex", "Other"}, {"age", 40},
                {"diagnosis", {{"_id", ""}, {"code", ""}, {"name", "Insomnia"}}}}
        << "Sessions" << "-" << "Insomnia";
    // An age of 0 counts as unknown and gives the dash even though the sex is known. With both
    // diagnosis parts present, the code is trimmed and joined to the name with a bar.
    QTest::newRow("age 0, both diagnosis parts")
        << json{{"firstName", "ben"}, {"lastName", "ORTIZ"}, {"sex", "male"}, {"age", 0},
                {"diagnosis", {{"_id", "d"}, {"code", " F32.1"}, {"name", "Moderate depressive episode"}}}}
        << "Ben Ortiz's Sessions" << "-" << "F32.1 | Moderate depressive episode";
    // The one-letter "m" is read like "male", and a null last name like an empty one. With both id
    // and name empty, the code X isn't shown, while the first row, which has an id, does show its
    // code.
    QTest::newRow("no diagnosis") << json{{"firstName", "c"}, {"lastName", nullptr}, {"sex", "m"}, {"age", 9},
                                          {"diagnosis", {{"_id", ""}, {"code", "X"}, {"name", ""}}}}
                                  << "C's Sessions" << "9 yrs/M" << "-";
  }
  void theTypePageHeader() {
    QFETCH(json, fields);
    QFETCH(QString, title);
    QFETCH(QString, age);
    QFETCH(QString, diagnosis);
    json& record = _f->hub->patients.records[QStringLiteral("p3")];
    // The fields are merged before the wizard opens, since the header is read from the record the
    // page is built with.
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    openWizard(QStringLiteral("p3"));
    QCOMPARE(typePage()->findChild<QLabel*>("protocol_type_title")->text(), title);
    QCOMPARE(typePage()->findChild<QLabel*>("protocol_type_age")->text(), QStringLiteral("Age/Sex: ") + age);
    QCOMPARE(typePage()->findChild<QLabel*>("protocol_type_diagnosis")->text(), QStringLiteral("Diagnosis: ") + diagnosis);
    // The two text functions also have to cope with no patient at all. They give the same neutral
    // texts as a patient without usable fields.
    QCOMPARE(SelectProtocolTypeScreen::titleText(std::nullopt), QStringLiteral("Sessions"));
    QCOMPARE(SelectProtocolTypeScreen::ageText(std::nullopt), QStringLiteral("-"));
  }

  void theMoreMenu_data() {
    // "past" and "reports" are what the patient has; "button" and "pastSelectable" are what the
    // page should make of it. Either kind of content is enough to show the button.
    QTest::addColumn<json>("past");
    QTest::addColumn<bool>("reports");
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("pastSelectable");
    QTest::newRow("neither: no menu") << json::array() << false << false << false;
    QTest::newRow("reports only: past dimmed") << json::array() << true << true << false;
    QTest::newRow("a protocol still running counts")
        << json::array({pastProtocol("proto-9", "INPROGRESS")}) << false << true << true;
    // The report keeps the button in place, so the row can show that a protocol with nothing but
    // missed sessions leaves the past entry disabled.
    QTest::newRow("only missed sessions do not")
        << json::array({pastProtocol("proto-9", "MISSED")}) << true << true << false;
  }
  void theMoreMenu() {
    QFETCH(json, past);
    QFETCH(bool, reports);
    QFETCH(bool, button);
    QFETCH(bool, pastSelectable);
    _f->hub->protocols.past[QStringLiteral("p3")] = past;
    if (reports) {
      _f->hub->sessions.reports["p3"] = json::array({{{"reportId", "rep-3"}, {"date", "2025-03-04T10:20:00.000Z"},
                                                      {"reportType", "Session Report"}, {"sessionsIncluded", 1}}});
    }
    openWizard(QStringLiteral("p3"));
    // Past protocols and reports arrive after the page is shown. Looking for the button before
    // they are loaded would find none, whatever the patient has.
    QTRY_VERIFY(typePage()->isLoaded());
    QCOMPARE(typePage()->moreButton() != nullptr, button);
    if (!button) return;
    QCOMPARE(typePage()->moreButton()->toolTip(), QStringLiteral("Past protocols and reports"));
    // The test triggers the menu's actions directly, so no popup has to be opened and clicked on
    // screen.
    QMenu* menu = typePage()->buildMoreMenu();
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("View Past Protocols"));
    QCOMPARE(menu->actions().first()->isEnabled(), pastSelectable);
    // The past entry is in the menu even when it is disabled, while the reports entry is added
    // when there are reports. That is why first() is the past entry and last() the reports.
    QCOMPARE(menu->actions().size(), reports ? 2 : 1);
    if (reports) {
      menu->actions().last()->trigger();
      wizard::settle();
      QVERIFY(typePage()->findChild<QWidget*>("protocol_type_reports_view") != nullptr);
      QCOMPARE(typePage()->findChild<QLabel*>("protocol_type_view_title")->text(), QStringLiteral("Patient Reports"));
      // Closing the view has to bring back the two protocol choices, or the user would be stuck
      // without a way to start a protocol.
      press(typePage(), "patient_reports_close");
      wizard::settle();
      QVERIFY(typePage()->findChild<QWidget*>("spotlight_protocol_choice_buttons") != nullptr);
    }
  }

  // Viewable past protocols with nothing exactly "COMPLETED" show only the empty text, with a way out.
  void pastProtocolsWithoutACompletedSession() {
    _f->hub->protocols.past[QStringLiteral("p3")] = json::array({pastProtocol("proto-9", "INPROGRESS")});
    openWizard(QStringLiteral("p3"));
    QTRY_VERIFY(typePage()->isLoaded());
    // The entry can be selected because a running protocol counts for the menu. The view's own
    // filter is stricter, which is how its empty state is reached.
    typePage()->buildMoreMenu()->actions().first()->trigger();
    wizard::settle();
    QVERIFY(typePage()->findChild<QLabel*>("past_protocols_empty") != nullptr);
    // The empty state has no title, unlike the filled view in pastProtocolsView(), so the close
    // button is looked up by its own name.
    QVERIFY(typePage()->findChild<QLabel*>("protocol_type_view_title") == nullptr);
    press(typePage(), "past_protocols_close");
    wizard::settle();
    QVERIFY(!typePage()->showPastProtocols());
  }

  void pastProtocolsView() {
    _f->hub->protocols.past[QStringLiteral("p3")] = json::array({pastProtocol("proto-9", "COMPLETED")});
    openWizard(QStringLiteral("p3"));
    QTRY_VERIFY(typePage()->isLoaded());
    typePage()->buildMoreMenu()->actions().first()->trigger();
    wizard::settle();
    QCOMPARE(typePage()->findChild<QLabel*>("protocol_type_view_title")->text(), QStringLiteral("Past Protocols"));
    QVERIFY(typePage()->findChild<PastSessionList*>() != nullptr);
  }

  void theReviewPageBeforeAnyTap() {
    ReviewProtocolScreen* page = reviewWithAssessments();
    QCOMPARE(shownPage(), 2);
    // Ten treatment days with two sessions each. The first is 7 March although the clock stands at
    // 6 March, so the last treatment day is the 16th.
    QCOMPARE(pc().sessionPlan.value().size(), 20);
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()).first(), QStringLiteral("2025-03-07"));
    // The duration is 25 on this path, not the 20 that the entire-protocol page starts from.
    QCOMPARE(pc().sessionPlan.value().last()->duration, qint64(25));
    QVERIFY(page->skipHint()->isVisible());
    QCOMPARE(cell(7).sessionCount, 2);
    // The first treatment day carries no baseline label or marker before a tap.
    // skippingADayAndTakingItBack() shows both on the same date after the plan was changed.
    QCOMPARE(cell(7).label, QString());
    QVERIFY(!cell(7).markerBefore);
    // The endline sits on the 17th, one day after the last treatment day, and is greyed because no
    // session takes place there.
    QCOMPARE(cell(17).label, QStringLiteral("Endline"));
    QVERIFY(cell(17).greyed);
  }

  void skippingADayAndTakingItBack() {
    ReviewProtocolScreen* page = reviewWithAssessments();
    // Skipping the 9th pushes the sessions from that date on by one day. The last treatment day
    // goes from the 16th to the 17th, and no session is lost.
    wizard::tapDay(page->calendar(), QDate(2025, 3, 9));
    wizard::settle();
    page = pageAt<ReviewProtocolScreen>(2);
    QCOMPARE(page->maxDate(), QDate(2025, 3, 17));
    QCOMPARE(cell(9).sessionCount, 0);
    QCOMPARE(cell(17).sessionCount, 2);
    // Days count treatment days and not calendar days, so the last session is still on day 10
    // although the plan now spans eleven dates.
    QCOMPARE(pc().sessionPlan.value().last()->day, 10);
    // The second tap on the emptied date works the other way: the sessions move back and the plan
    // ends on the 16th again.
    wizard::tapDay(page->calendar(), QDate(2025, 3, 9));
    wizard::settle();
    QCOMPARE(page->maxDate(), QDate(2025, 3, 16));
    const auto& plan = pc().sessionPlan.value();
    for (int i = 0; i < plan.size(); ++i) {
      QCOMPARE(plan[i]->number, i + 1);
      // Two sessions a day: entries 0 and 1 are on day 1, entries 2 and 3 on day 2, and entries 18
      // and 19 on day 10.
      QCOMPARE(plan[i]->day, i / 2 + 1);
    }
    // The two leading spaces are part of the label and have to match.
    QCOMPARE(cell(7).label, QStringLiteral("  Baseline"));
    QVERIFY(cell(7).markerBefore);
    // The 11th is the fifth treatment day, so the midline marker follows it and its label stands
    // on the 12th. In the same way the tenth day, the 16th, is marked and the endline is on the
    // 17th.
    QVERIFY(cell(11).markerAfter);
    QCOMPARE(cell(12).label, QStringLiteral("Midline"));
    QVERIFY(cell(16).markerAfter);
    QCOMPARE(cell(17).label, QStringLiteral("Endline"));
    QVERIFY(!cell(8).markerBefore && !cell(8).markerAfter && cell(8).label.isEmpty());
  }

  // The calendar offers today to the last treatment day: a tap outside moves nothing
  // (it used to bring the last day's sessions to the tapped day).
  void tapsOutsideTheOfferedDates_data() {
    QTest::addColumn<QDate>("day");
    // One day before today, which is 6 March on the fixture's clock.
    QTest::newRow("before the first date") << QDate(2025, 3, 5);
    // The last treatment day is the 16th, so this date lies past the end even if one day were
    // skipped.
    QTest::newRow("after the last date") << QDate(2025, 3, 20);
  }
  void tapsOutsideTheOfferedDates() {
    QFETCH(QDate, day);
    ReviewProtocolScreen* page = reviewWithAssessments();
    // The full list of dates is kept, so a shift of a single session would be noticed as well as a
    // change in length.
    const QStringList before = wizard::planDates(pc().sessionPlan.value());
    wizard::tapDay(page->calendar(), day);
    wizard::settle();
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), before);
  }

  void aCustomProtocolIgnoresTaps() {
    ReviewProtocolScreen* page = reviewWithAssessments();
    // The type is changed after the plan was laid out, so the page has to react to the new value
    // while it is open. It hides the hint and stops taking taps.
    pc().sessionType.set(EnumSessionType::CUSTOM);
    wizard::settle();
    QVERIFY(!page->skipHint()->isVisible());
    const auto before = wizard::planDates(pc().sessionPlan.value());
    wizard::tapDay(page->calendar(), QDate(2025, 3, 9));
    QCOMPARE(wizard::planDates(pc().sessionPlan.value()), before);
  }

  void theReviewPageSavesOrSaysWhy() {
    ReviewProtocolScreen* page = reviewWithAssessments();
    _f->backend().script("POST", QStringLiteral("/api/v3/protocol"), StandInBackend::failure(500, "Down"));
    wizard::press(page->saveButton());
    QTRY_COMPARE(_f->snacks().lastText(), QStringLiteral("Error! Failed to save protocol. Try again."));
    // Takes the scripted failure away, so the second press gets the backend's normal answer. It
    // also shows that a failed save leaves the button usable and the plan complete.
    _f->backend().clearScripts();
    wizard::press(page->saveButton());
    // The save counts as finished once the controller holds the 20 stored sessions, not when the
    // request has gone out.
    QTRY_COMPARE(_f->controller().patientSessionsV3().size(), 20);
    const json body = _f->sent("POST").last().json();
    QCOMPARE(body["skip_assessment_day_0"], json(false));
    // Ten typed or skipped-free days give the same figure twice here. On the entire-protocol page
    // the two can differ when sessions are moved onto fewer dates.
    QCOMPARE(body["total_days"], json(10));
    QCOMPARE(body["treatment_duration"], json(10));
    QCOMPARE(body["sessionType"], json("OVRA"));
    QCOMPARE(body["session_plan"][0]["protocol_duration"], json(25));
    // Saved before any tap numbered the plan: still the real numbers, two sessions a day.
    QCOMPARE(body["session_plan"][0]["session"], json(1));
    QCOMPARE(body["session_plan"][0]["session_day"], json(1));
    QCOMPARE(body["session_plan"][19]["session"], json(20));
    QCOMPARE(body["session_plan"][19]["session_day"], json(10));
  }

  // The review page's Save, or the instant session's Add, pressed again
  // while the save waits for its answer sends nothing more.
  void aSecondSaveWhileTheFirstRunsIsDropped_data() {
    // Both buttons send the same kind of request and need the same block, so one test body covers
    // them and the flag picks the way to the button.
    QTest::addColumn<bool>("review");
    QTest::newRow("review page, Save") << true;
    QTest::newRow("instant session, Add") << false;
  }
  void aSecondSaveWhileTheFirstRunsIsDropped() {
    QFETCH(bool, review);
    QAbstractButton* button = nullptr;
    if (review) {
      button = reviewWithAssessments()->saveButton();
    } else {
      openWizard(QStringLiteral("p3"));
      press(typePage(), "add_single_session");
      wizard::settle();
      button = pageAt<CustomiseEachSessionScreen>(3)->addSessionButton();
    }
    StandInBackend::Answer held = StandInBackend::failure(500, "Down");
    // The answer is kept back until release(), so the second press surely falls into the time in
    // which the first save is running.
    held.held = true;
    _f->backend().script("POST", QStringLiteral("/api/v3/protocol"), held, 1);
    wizard::press(button);
    QTRY_COMPARE(_f->backend().heldCount(), 1);
    wizard::press(button);
    // Exactly one request is waiting. If the second press had got through, the count would be
    // wrong here or after everything has settled.
    QCOMPARE(_f->backend().release("POST", QStringLiteral("/api/v3/protocol")), 1);
    // Only the start of the message is compared, so the two pages may word the failure
    // differently.
    QTRY_VERIFY(_f->snacks().lastText().startsWith(QStringLiteral("Error!")));
    QTRY_VERIFY(_f->hub->api->settled());
    QCOMPARE(_f->sent("POST").size(), 1);
  }

  void anInstantSessionForAPatientWithoutSessions() {
    openWizard(QStringLiteral("p3"));
    // A leftover from earlier work in the shared controller. The page has to switch it off on
    // arrival, which the unselected EEG box below proves.
    pc().prePostEeg.set(true);
    press(typePage(), "add_single_session");
    wizard::settle();
    auto* page = pageAt<CustomiseEachSessionScreen>(3);
    QVERIFY(!page->eegBox()->isSelected());
    QVERIFY(page->findChild<ProtocolOptionTile*>("instant_current_2.0")->showsRecommended());
    QVERIFY(!page->findChild<ProtocolOptionTile*>("instant_current_1.5")->showsRecommended());
    // These three choices all differ from the defaults, so the body shows that each one is really
    // carried over: current 1.5, duration 30 and EEG both before and after.
    wizard::tapWidget(page->findChild<ProtocolOptionTile*>("instant_current_1.5"));
    wizard::tapWidget(page->findChild<ProtocolOptionTile*>("instant_minutes_30"));
    wizard::tapWidget(page->eegBox());
    wizard::press(page->addSessionButton());
    QTRY_COMPARE(_f->sent("POST").size(), 1);
    // With no sessions known, the new one is number 1 on day 1, dated today, and it goes out as a
    // POST. An instant session skips the three assessments and is sent as "CUSTOM".
    const json expected = {{"userId", "p3"},
                           {"skip_assessment_day_0", true},
                           {"skip_assessment_day_5", true},
                           {"skip_assessment_day_10", true},
                           {"total_days", 1},
                           {"total_session", 1},
                           {"current", 1.5},
                           {"treatment_duration", 1},
                           {"protocol_duration", "1 day"},
                           {"sessionType", "CUSTOM"},
                           {"session_plan", json::array({{{"date", "2025-03-06"},
                                                          {"session", 1},
                                                          {"session_day", 1},
                                                          {"status", "SCHEDULED"},
                                                          {"current", 1.5},
                                                          {"preEEG", true},
                                                          {"postEEG", true},
                                                          {"protocol_duration", 30}}})}};
    QCOMPARE(_f->sent("POST").last().json(), expected);
    QTRY_COMPARE(_f->controller().patientSessionsV3().size(), 1);
  }

  void theInstantSessionDayFollowsTheLastSession_data() {
    QTest::addColumn<QString>("lastAt");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("newDate");
    // The clock stands at 6 March 12:00 CET (11:00 UTC); the last session is day 4, number 7.
    QTest::newRow("36 hours ahead") << "2025-03-07T23:00:00.000Z" << 5 << "2025-03-08";
    // The last session is on day 4: 36 hours ahead moves the new one to day 5, while 12 hours
    // ahead or a past session keeps day 4. In the three rows the new date is one day after the
    // last session's UTC date, so 6 March 23:00 UTC gives 7 March although that moment is already
    // 7 March in CET.
    QTest::newRow("12 hours ahead") << "2025-03-06T23:00:00.000Z" << 4 << "2025-03-07";
    QTest::newRow("in the past") << "2025-03-01T09:00:00.000Z" << 4 << "2025-03-02";
  }
  void theInstantSessionDayFollowsTheLastSession() {
    QFETCH(QString, lastAt);
    QFETCH(int, day);
    QFETCH(QString, newDate);
    openWizard(QStringLiteral("p3"));
    QList<PatientCalendarNewSession> known;
    // Seven sessions in order. The first six are old ones on day 1, and the seventh carries the
    // row's time and day 4, from which the new session's day is worked out.
    for (int i = 1; i <= 7; ++i) {
      PatientCalendarNewSession s = PatientCalendarNewSession::fromJson(
          scheduleSession("ps", i == 7 ? lastAt.toStdString().c_str() : "2025-02-20T09:00:00.000Z", "COMPLETED"));
      s.day = i == 7 ? 4 : 1;
      s.number = i;
      known << s;
    }
    // Known sessions would stop the wizard from moving: they arrive once the page is made.
    press(typePage(), "add_single_session");
    _f->controller().setPatientSessionsV3(known);
    wizard::settle();
    auto* page = pageAt<CustomiseEachSessionScreen>(3);
    QCOMPARE(page->sessionDay(), day);
    // One more than the last known number, 7. Unlike the day, it doesn't depend on how far away
    // the last session is.
    QCOMPARE(page->sessionNumber(), 8);
    // A patient with known sessions gets the protocol changed with PATCH instead of POST. The
    // scripted failure leaves the request recorded, and its body is all this test needs.
    _f->backend().script("PATCH", QStringLiteral("/api/v3/protocol"), StandInBackend::failure(500, "Down"));
    wizard::press(page->addSessionButton());
    QTRY_COMPARE(_f->snacks().lastText(), QStringLiteral("Error! Failed to save protocol. Please try again."));
    const json body = _f->sent("PATCH").last().json();
    // The total follows the new session's day, so it is 5 in the first row and 4 in the other two.
    QCOMPARE(body["total_days"], json(day));
    QCOMPARE(body["total_session"], json(8));
    // Index 7 is the new, eighth entry: the seven known sessions are sent along in front of it.
    QCOMPARE(body["session_plan"][7]["date"], json(newDate.toStdString()));
    // The known sessions keep their numbers; the new one carries its own.
    QCOMPARE(body["session_plan"][6]["session_day"], json(4));
    QCOMPARE(body["session_plan"][6]["session"], json(7));
    QCOMPARE(body["session_plan"][7]["session_day"], json(day));
    QCOMPARE(body["session_plan"][7]["session"], json(8));
  }

  void invalidNumbersRefuseTheSession() {
    openWizard(QStringLiteral("p3"));
    // Neither day nor number is set on this session, in contrast to the test above, so the page
    // has nothing valid to count on from.
    PatientCalendarNewSession s =
        PatientCalendarNewSession::fromJson(scheduleSession("ps", "2025-03-06T20:00:00.000Z", "SCHEDULED"));
    press(typePage(), "add_single_session");
    // Set after the move to the page, because known sessions would keep the wizard on the type
    // page.
    _f->controller().setPatientSessionsV3({s});
    wizard::settle();
    auto* page = pageAt<CustomiseEachSessionScreen>(3);
    // A day of 0 marks the missing number. Adding is refused because of it, and nothing may reach
    // the backend.
    QCOMPARE(page->sessionDay(), 0);
    wizard::press(page->addSessionButton());
    QCOMPARE(_f->snacks().lastText(), QStringLiteral("Error! Invalid day or session number"));
    QVERIFY(_f->sent("PATCH").isEmpty());
  }

  // The right panel: the wizard for a patient without a protocol, the schedule once
  // one is saved, and the wizard again, afresh, after the protocol is reset.
  void thePanelFollowsTheProtocol() {
    _f->open(QStringLiteral("p3"));
    auto* panel = new BuildScheduleDetails(_f->window.get());
    panel->resize(_f->window->size());
    panel->show();
    wizard::settle();
    QVERIFY(panel->showsWizard());
    // The panel makes its own wizard, so the pages are looked up through it. pageAt() would use
    // this class's pointer, which is null here.
    auto* type = qobject_cast<SelectProtocolTypeScreen*>(panel->wizard()->page(0));
    press(type, "set_entire_treatment_protocol");
    wizard::settle();
    auto* entire = qobject_cast<PatientDetailsSetEntireProtocolScreen*>(panel->wizard()->page(4));
    wizard::type(entire->totalSessionsField(), QStringLiteral("2"));
    wizard::type(entire->totalDaysField(), QStringLiteral("2"));
    wizard::press(entire->saveButton());
    wizard::press(_f->window->findChild<DefaultTdcsSettingsDialog*>()->submitButton());
    wizard::settle();
    wizard::press(entire->addProtocolButton());
    // The switch follows the stored protocol and comes after the answer to the save, so the test
    // has to wait for it.
    QTRY_VERIFY(!panel->showsWizard());
    QVERIFY(panel->isHidden());
    QVERIFY(finish(pc().deleteProtocol()));
    QTRY_VERIFY(panel->showsWizard());
    QVERIFY(!panel->isHidden());
    wizard::settle();
    // Back where building a protocol starts, not on the page the last one was made on.
    QCOMPARE(shownPage(), 0);
    // The controller and the wizard each report a page. Both have to be back at 0, or the wizard
    // could show one page while steps are counted from another.
    QCOMPARE(panel->wizard()->shownPage(), 0);
    QVERIFY(qobject_cast<SelectProtocolTypeScreen*>(panel->wizard()->page(0)) != nullptr);
    // Deleted here because cleanup() knows nothing of the panel, and it should be gone before the
    // fixture's parts are.
    delete panel;
  }

  // The next patient without a protocol starts on the type page, made for
  // them, whether the panel stays or is made afresh for them.
  void theNextPatientStartsOnTheTypePage_data() {
    QTest::addColumn<bool>("panelAfresh");
    QTest::newRow("the same panel") << false;
    QTest::newRow("a panel made afresh") << true;
  }
  void theNextPatientStartsOnTheTypePage() {
    QFETCH(bool, panelAfresh);
    // Emptying the meta object leaves this second patient without a protocol id, so the panel
    // shows the wizard for them.
    _f->hub->patients.records[QStringLiteral("p2")]["meta"] = json::object();
    _f->open(QStringLiteral("p3"));
    // Both data rows use this, once or twice, so the first panel and the remade one are set up
    // alike.
    auto makePanel = [this] {
      auto* made = new BuildScheduleDetails(_f->window.get());
      made->resize(_f->window->size());
      made->show();
      wizard::settle();
      return made;
    };
    BuildScheduleDetails* panel = makePanel();
    // Leaves the first patient on page 4. Without this move, page 0 at the end would prove
    // nothing, since the wizard starts there anyway.
    press(qobject_cast<SelectProtocolTypeScreen*>(panel->wizard()->page(0)), "set_entire_treatment_protocol");
    wizard::settle();
    QCOMPARE(shownPage(), 4);
    // The old panel has to go before the next patient is opened, so that it can't react to the
    // change. The pointer is invalid until makePanel() fills it again below.
    if (panelAfresh) delete panel;
    _f->open(QStringLiteral("p2"));
    if (panelAfresh) panel = makePanel();
    wizard::settle();

    QVERIFY(panel->showsWizard());
    QCOMPARE(shownPage(), 0);
    QCOMPARE(panel->wizard()->shownPage(), 0);
    auto* type = qobject_cast<SelectProtocolTypeScreen*>(panel->wizard()->page(0));
    QVERIFY(type != nullptr);
    // Page 0 alone could still be the one made for the first patient. The title proves that it was
    // built for the patient now selected.
    QCOMPARE(type->findChild<QLabel*>("protocol_type_title")->text(), QStringLiteral("Ben Ortiz's Sessions"));
    delete panel;
  }

  // A protocol is saved for the selected patient: every later page says who that is.
  void everyPageNamesThePatient_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("assessment plan") << 1;
    QTest::newRow("review") << 2;
    QTest::newRow("instant session") << ProtocolWizard::kInstantSessionPage;
    QTest::newRow("entire protocol") << ProtocolWizard::kEntireProtocolPage;
  }
  void everyPageNamesThePatient() {
    QFETCH(int, page);
    openWizard(QStringLiteral("p3"));
    // Goes straight to the page without the steps before it, so the name has to come from the
    // selected patient and not from something an earlier page filled in.
    pc().changeProtocolStepPatientDetails(page, 0);
    wizard::settle();
    QCOMPARE(shownPage(), page);
    QWidget* shown = _wizard->page(page);
    QVERIFY(shown != nullptr);
    auto* name = shown->findChild<QLabel*>(QStringLiteral("wizard_patient_name"));
    QVERIFY(name != nullptr);
    QCOMPARE(name->text(), QStringLiteral("Patient: Chloe Park (ID: PT-1003)"));
  }
};

QTEST_MAIN(TestProtocolWizard)
#include "tst_protocol_wizard.moc"

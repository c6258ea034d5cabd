// Page switches of the dashboard as start-up wires them: the patients page,
// the Patients item's reload and the leave guard of unsaved patient edits.
#include <QCoro/QCoroTask>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/home_patient_dashboard_screen.h"
#include "features/home/screens/home_section.h"
#include "features/home/screens/left_section.h"
#include "features/home/screens/ongoing_session/build_patient_item.h"
#include "features/home/screens/ongoing_session/ongoing_session_card.h"
#include "features/home/widgets/side_menu.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "features/patients/screens/patients_section.h"
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"
#include "features/patients/screens/patient_right_panel/calendar_view_page.h"
#include "core/utils/text_controller.h"
#include "external/expandable_page_view/page_controller.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_list_model.h"
#include "features/protocols/screens/create_protocols/patient_details_set_entire_protocol.h"
#include "features/protocols/screens/protocol_wizard.h"
#include "kit/widgets/app_text_field.h"
#include "state/protocols/protocol_controller.h"
#include "features/patients/screens/patient_right_panel/session_protocol_table.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"
#include "state/clinical_report_controller.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "kit/widgets/selection_field.h"
#include "state/profile/profile_controller.h"
#include "features/profile/screens/profile_screen.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "state/spotlight_controller.h"
#include "features/help/widgets/help_floating_button.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/session_legend_widget.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "support/backend_routes.h"
#include "support/fake_analytics.h"
#include "support/layout_checks.h"
#include "support/patient_routes.h"
#include "support/protocol_routes.h"
#include "support/stand_in_backend.h"
#include "support/console_stack_steps.h"
#include "support/pictures_main.h"

class TestDashboardWiring : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object. init() reopens the same store file in it, so what one test
  // stored is still there for the next.
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  DemoData _doctor = DemoData::standard();
  // The patient routes answer from this object as it stands when a request comes in. A test may
  // therefore change a row after init() and see it in the next list, and has to change it before
  // that list is asked for.
  PatientDemoData _patients = PatientDemoData::standard();
  ProtocolDemoData _protocols = ProtocolDemoData::standard();
  std::unique_ptr<FakeAnalytics> _analytics;
  // Empty between tests and during grabForReview(). openPatientRecordAt() replaces it, so pointers
  // to its children must be looked up again afterwards.
  std::unique_ptr<DashboardScreen> _screen;

  DashboardController& dashboard() { return DashboardController::to(); }
  PatientController& hub() { return patientController(); }

  // The "Discard changes?" card over the dashboard; null while none shows.
  ConfirmCard* shownDiscardCard() {
    // The search also returns cards that are hidden but not yet deleted, so visibility decides
    // which one counts.
    const auto cards = _screen->findChildren<ConfirmCard*>(QStringLiteral("discard_changes_dialog"));
    const auto shown = std::find_if(cards.cbegin(), cards.cend(), [](ConfirmCard* c) { return c->isVisible(); });
    return shown == cards.cend() ? nullptr : *shown;
  }
  // Waits for that card and answers it: "_no" keeps editing, "_yes" discards.
  void answerDiscard(const QString& answer) {
    ConfirmCard* card = nullptr;
    QTRY_VERIFY((card = shownDiscardCard()) != nullptr);
    QCOMPARE(card->title()->text(), QStringLiteral("Discard changes?"));
    // The buttons are named after the card: "_no" gives "discard_changes_dialog_no" and "_yes"
    // gives "discard_changes_dialog_yes".
    QTest::mouseClick(card->findChild<QAbstractButton*>(QStringLiteral("discard_changes_dialog") + answer),
                      Qt::LeftButton);
    // Waiting until the card is gone keeps a second call in the same test from finding and
    // answering the old one.
    QTRY_VERIFY(shownDiscardCard() == nullptr);
  }

  // The dashboard built afresh for a window of that size, on the patients page with p1's record.
  void openPatientRecordAt(const QSize& size) {
    // The first-run tours would stand over what the pictures are taken for.
    for (const QString& seen :
         {HomeWalkthrough::kCarouselShownKey, HomeWalkthrough::kSeenKey, PatientsWalkthrough::kSeenKey}) {
      // Marked before the new dashboard is built, so the tours count as seen from its first
      // moment.
      SpotlightController::to().markSeen(seen);
    }
    // The old screen goes before the scale changes and the new one is built after it, so that no
    // dashboard mixes sizes worked out for two different windows.
    _screen.reset();
    DesignScale::setWindowSize(QSizeF(size));
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(size);
    _screen->show();
    // Positions and sizes are compared afterwards, and they count only once the window is really
    // up.
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
    _screen->sideMenu()->patientsItem()->click();
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    // The list is complete before the record is asked for. The sessions are fetched last, for the
    // record that is now open, and the calendar and table are filled from them.
    QVERIFY(QCoro::waitFor(hub().reloadPatientRecord(QStringLiteral("p1"))));
    QCoro::waitFor(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
  }

  // "Add Patient" of the list, the dialog filled in through its fields and sent.
  void addPatientThroughTheList() {
    auto* list = _screen->findChild<BuildPatientViewLeftSection*>();
    list->findChild<QAbstractButton*>(QStringLiteral("spotlight_patients_section_add_patient_button"))->click();
    NewAddPatientDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = _screen->findChild<NewAddPatientDialog*>()) != nullptr && dialog->isVisible());
    // The name belongs to the whole field widget, while the keys must go to the line edit inside
    // it.
    const auto type = [dialog](const char* field, const QString& text) {
      QTest::keyClicks(dialog->findChild<NewAppTextField*>(QLatin1String(field))->lineEdit(), text);
    };
    // setCurrentIndex() from code does not emit activated(), which a choice made by hand does. It
    // is emitted here so that whatever listens for a user's choice hears of it.
    const auto choose = [dialog](const char* field, const QString& option) {
      QComboBox* box = dialog->findChild<SelectionField*>(QLatin1String(field))->comboBox();
      box->setCurrentIndex(box->findText(option));
      emit box->activated(box->currentIndex());
    };
    type("spotlight_patient_first_name", QStringLiteral("Ida"));
    // A number of its own each time: the backend refuses a second patient with the same one.
    const qsizetype posts = _backend->requestsTo("POST", QStringLiteral("/api/v3/patient")).size();
    // The count of posts so far becomes the last digit: the first call types 9550199000, and a
    // second call in the same test, with one post recorded, types 9550199001. Clearing the
    // backend's requests between two calls would bring the same number again.
    type("spotlight_patient_contact", QStringLiteral("955019900%1").arg(posts));
    type("spotlight_patient_age", QStringLiteral("30"));
    choose("spotlight_patient_sex", QStringLiteral("Female"));
    choose("spotlight_patient_handedness", QStringLiteral("Right"));
    // The first step's fields have to be filled by now, because this click moves the dialog on to
    // the diagnosis step, where the code system is chosen.
    QTest::mouseClick(dialog->findChild<NewAppButton*>(QStringLiteral("spotlight_patient_details_next")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QRadioButton*>(QStringLiteral("diagnosis_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* search = dialog->diagnosisForm()->primarySearch();
    search->input()->setFocus();
    QTest::keyClicks(search->input(), QStringLiteral("F32"));
    QListWidget* hits = search->list();
    // The search runs after a debounce, so the list opens some time after the last key. An open
    // but empty list does not count.
    QTRY_VERIFY(hits->isVisible() && hits->count() > 0);
    // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the list widget.
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualItemRect(hits->item(0)).center());
    // A disabled button would swallow the click, and the wait for the request below would then run
    // out.
    QTRY_VERIFY(dialog->addPatientButton()->isEnabled());
    QTest::mouseClick(dialog->addPatientButton(), Qt::LeftButton);
    // Exactly one more request than before: a dialog that sent the patient twice would not pass.
    QTRY_COMPARE(_backend->requestsTo("POST", QStringLiteral("/api/v3/patient")).size(), posts + 1);
  }

 private slots:
  // Runs before each test function and before each data row. The order matters: the backend's
  // address is in the environment and the fake analytics are installed before start-up registers
  // its singletons, and the token is set before the dashboard is built, because building it starts
  // loads that belong to a signed-in doctor.
  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    installDoctorRoutes(*_backend, _doctor);
    // A patient a test created is not there for the next.
    _patients = PatientDemoData::standard();
    installPatientRoutes(*_backend, _patients);
    installProtocolRoutes(*_backend, _protocols);
    // Set again for each test, since each one starts a backend of its own and the address comes
    // from that one.
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    Startup::registerSingletons();
    doctorController().setToken(QStringLiteral("Doctor ") + _doctor.token);
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
  }
  // Takes things down from the top: the screen goes before the controllers it shows, and the store
  // and the backend outlast both. The installer and the close handler are static, so they are
  // emptied here or they would reach into the next test.
  void cleanup() {
    _screen.reset();
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    _backend.reset();
  }

  void patientsItemOpensTheListAfresh() {
    QVERIFY(qobject_cast<PatientsSection*>(_screen->pages()->widget(DashboardController::patients)));
    // Opens a patient and sets the other filter first, so that the click has something to undo.
    // The recorder and the backend are cleared after that, which leaves just the click's own
    // traces to count.
    QCoro::waitFor(hub().patientDetailsController(QStringLiteral("p1")));
    hub().setCourseStatusFilter(PatientController::kCourseStatusInactive);
    _analytics->recorder.screens.clear();
    _analytics->recorder.events.clear();
    _backend->clearRequests();

    _screen->sideMenu()->patientsItem()->click();
    QCOMPARE(dashboard().pageIndex(), int(DashboardController::patients));
    QCOMPARE(_screen->pages()->currentIndex(), int(DashboardController::patients));
    QCOMPARE(hub().courseStatusFilter(), PatientController::kCourseStatusActive);
    // Opening the page by its menu item drops both the inactive filter and the open patient; the
    // list then loads in its own time, hence the wait below.
    QVERIFY(!hub().selectedPatient());
    // Once by the item, once by entering the page.
    QCOMPARE(_analytics->recorder.screens.count(QStringLiteral("patient_list")), 2);
    QCOMPARE(_analytics->recorder.events.count(QStringLiteral("patient_reset_selected_patient")), 2);
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    QVERIFY(!_backend->requestsTo("GET", QStringLiteral("/api/v3/patient/all")).isEmpty());
  }

  void settingsEntryOpensTheSettingsPageWithItsController() {
    // Registered by start-up already, before anything has opened the page.
    QVERIFY(Registry::instance().isRegistered<ProfileController>());
    QVERIFY(qobject_cast<ProfileScreen*>(_screen->pages()->widget(DashboardController::settings)));
    _screen->sideMenu()->chooseAssistanceEntry(DashboardController::settings);
    // Polled because a switch first asks the leave guards, and their answer may come later.
    QTRY_COMPARE(dashboard().pageIndex(), int(DashboardController::settings));
    QCOMPARE(_screen->pages()->currentIndex(), int(DashboardController::settings));
    QVERIFY(Registry::instance().find<ProfileController>() != nullptr);
    // The help button stands over the whole frame, on every page.
    auto* help = _screen->findChild<HelpFloatingButton*>();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->parentWidget(), static_cast<QWidget*>(_screen.get()));
  }

  void comingHomeSignedOutAsksForNoStatistics() {
    _screen->sideMenu()->chooseAssistanceEntry(DashboardController::settings);
    QTRY_COMPARE(dashboard().pageIndex(), int(DashboardController::settings));
    // The start's own loads settle first.
    QTRY_VERIFY(!_backend->requestsTo("GET", QStringLiteral("/api/v3/doctor/stats")).isEmpty());
    // A start-up load still under way would announce itself or send its request after the clearing
    // below, and be taken for one caused by coming home.
    QTRY_VERIFY(!HomeController::to().isLoading() && !doctorController().isStatsLoading());
    _backend->clearRequests();
    // Signing out comes before the spy is set up, so a change it reports itself is not counted.
    doctorController().setToken(QString());
    // Every statistics request starts by saying so.
    QSignalSpy statsAsked(&doctorController(), &DoctorController::statsChanged);
    dashboard().changePage(DashboardController::home);
    // What coming home queued has run.
    QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(0)));
    // Zero proves something only because the queued work has run by now; checked straight after
    // changePage(), it would pass even if a request were about to start.
    QCOMPARE(statsAsked.count(), 0);
    QVERIFY(_backend->requestsTo("GET", QStringLiteral("/api/v3/doctor/stats")).isEmpty());
  }

  void unsavedEditsHoldThePageUntilTheDoctorLetsGo() {
    _screen->sideMenu()->patientsItem()->click();
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    int asked = 0;
    bool discard = false;
    // Stands in for the real guard and answers with whatever discard holds when it is asked, so
    // the same guard serves both halves of the test. It refers to the two locals above, which must
    // therefore outlive its calls.
    patientPanelValues().setPatientDetailsLeaveGuard([&]() -> QCoro::Task<bool> {
      ++asked;
      co_return discard;
    });

    // "Keep editing": every guarded switch stays.
    _screen->sideMenu()->homeItem()->click();
    _screen->sideMenu()->resourcesItem()->click();
    _screen->sideMenu()->chooseAssistanceEntry(DashboardController::settings);
    // Three switches tried, three questions: a refused one does not keep the next from asking.
    QTRY_COMPARE(asked, 3);
    QCOMPARE(dashboard().pageIndex(), int(DashboardController::patients));
    QCOMPARE(hub().listPatientData().size(), 3);

    // Discarding goes home: the list is emptied and the home page shows its main view.
    HomeController::to().setHomeSubPage(1);
    discard = true;
    _screen->sideMenu()->homeItem()->click();
    QTRY_COMPARE(dashboard().pageIndex(), int(DashboardController::home));
    // The three refused tries and this one. The discarded switch asks once, not again on arriving.
    QCOMPARE(asked, 4);
    QCOMPARE(HomeController::to().homeSubPage(), 0);
  }

  // Every way out of the treatment-report page asks before a typed form is
  // emptied: "Keep editing" stays with the form as it was, "Discard" leaves
  // and nothing asks again on the way back. An untouched form asks nothing.
  void leavingTheTreatmentReport_data() {
    // Five exits with three answers each make fifteen rows. An empty answer means that nothing is
    // typed and no card is expected; otherwise it is the ending of the button's name that
    // answerDiscard() clicks.
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("answer");
    for (const char* exit : {"cancel", "home item", "patients item", "logo", "getting started"}) {
      QTest::addRow("%s, untouched", exit) << exit << "";
      QTest::addRow("%s, typed, kept", exit) << exit << "_no";
      QTest::addRow("%s, typed, discarded", exit) << exit << "_yes";
    }
  }
  void leavingTheTreatmentReport() {
    QFETCH(QString, exit);
    QFETCH(QString, answer);
    _screen->sideMenu()->patientsItem()->click();
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    QVERIFY(QCoro::waitFor(hub().reloadPatientRecord(QStringLiteral("p1"))));
    ClinicalReportController& form = ClinicalReportController::to();
    // The report needs a protocol to be about, so it is set before page 4, the treatment report,
    // is opened.
    form.setProtocolId(QStringLiteral("proto-p1-1"));
    hub().changePatientScreenPage(4, false);
    ClinicalReportScreen* page = nullptr;
    QTRY_VERIFY((page = _screen->findChild<ClinicalReportScreen*>()) != nullptr && page->isVisible());
    const bool typed = !answer.isEmpty();
    // One chosen symptom is enough to make the form count as typed. It is also the value that must
    // survive "Keep editing" and be gone after "Discard".
    if (typed) form.toggleCoreSymptom(QStringLiteral("Sleep"));

    SideMenu* menu = _screen->sideMenu();
    // The row's name matches exactly one of these lines, so one way out is taken per run.
    if (exit == QLatin1String("cancel")) page->findChild<QPushButton*>(QStringLiteral("report_cancel"))->click();
    if (exit == QLatin1String("home item")) menu->homeItem()->click();
    if (exit == QLatin1String("patients item")) menu->patientsItem()->click();
    if (exit == QLatin1String("logo")) menu->logo()->click();
    if (exit == QLatin1String("getting started")) menu->gettingStartedTile()->click();
    // An untouched form gets no answer here. If a card came up all the same, the switch would be
    // held and the waits below would run out.
    if (typed) answerDiscard(answer);

    if (answer == QLatin1String("_no")) {
      // What the answer queued has run.
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(0)));
      // All three must hold: the same dashboard page, the same page of the patients screen and the
      // form with just the symptom chosen above.
      QCOMPARE(dashboard().pageIndex(), int(DashboardController::patients));
      QCOMPARE(hub().patientScreenPage(), 4);
      QCOMPARE(form.symptoms(), QStringList{QStringLiteral("Sleep")});
      return;
    }
    // The side menu's other pages are left, and the doctor comes back to the form through Patients.
    if (exit != QLatin1String("cancel") && exit != QLatin1String("patients item")) {
      // The switch has to be through before Patients is clicked, or the click would not be a
      // return from another page. "Cancel" and the Patients item end on the patients page
      // themselves and skip this.
      QTRY_VERIFY(dashboard().pageIndex() != DashboardController::patients);
      menu->patientsItem()->click();
    }
    QTRY_VERIFY(hub().patientScreenPage() != 4);
    QTRY_VERIFY(form.symptoms().isEmpty());
    // With no guard left there is nothing that could ask on the next switch. This holds for
    // untouched forms as well as discarded ones.
    QVERIFY(!patientPanelValues().treatmentReportLeaveGuard());
    QVERIFY(shownDiscardCard() == nullptr);
  }

  // The help button stands over the window's bottom right on every page; the
  // treatment report keeps its "Cancel" and "Generate Report" out of its way.
  void theHelpButtonCoversNoReportAction_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void theHelpButtonCoversNoReportAction() {
    QFETCH(QSize, size);
    openPatientRecordAt(size);
    // As in the leaving test, the protocol comes first and then page 4, but here on a record
    // opened in a window of the row's size.
    ClinicalReportController::to().setProtocolId(QStringLiteral("proto-p1-1"));
    hub().changePatientScreenPage(4, false);
    ClinicalReportScreen* page = nullptr;
    QTRY_VERIFY((page = _screen->findChild<ClinicalReportScreen*>()) != nullptr && page->isVisible());
    auto* help = _screen->findChild<HelpFloatingButton*>();
    QVERIFY(help && help->isVisible());
    for (const char* action : {"report_generate_button", "report_cancel"}) {
      auto* button = page->findChild<QPushButton*>(QLatin1String(action));
      QVERIFY(button && button->isVisible());
      // Once laid out.
      QTRY_VERIFY2(!LayoutChecks::rectIn(button, _screen.get()).intersects(LayoutChecks::rectIn(help, _screen.get())),
                   action);
      // The label's full width must fit inside the button. Moving the buttons away from the help
      // button may not be paid for with a cut-off text.
      QTRY_VERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->contentsRect().width(), action);
    }
    LayoutChecks::grab(*_screen, QStringLiteral("treatment_report"));
    // The scale is not part of the screen and would keep the small window's size after this row.
    DesignScale::setWindowSize(QSizeF(LayoutChecks::kFullHd));
  }

  // The tabular tab's table reaches down the panel to the help button's
  // corner, instead of scrolling in a fixed box above an empty panel; the
  // calendar tab keeps its size.
  void theSessionTableTakesThePanelsHeight_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void theSessionTableTakesThePanelsHeight() {
    QFETCH(QSize, size);
    openPatientRecordAt(size);
    CalendarViewPage* page = nullptr;
    QTRY_VERIFY((page = _screen->findChild<CalendarViewPage*>()) != nullptr && page->isVisible());
    // The height is measured after loading, when the calendar itself stands in the block.
    QTRY_VERIFY(!page->isLoading());
    auto* block = page->findChild<QWidget*>(QStringLiteral("calendar_block"));
    // Checked before switching tabs: the calendar tab keeps its fixed design height, scaled to the
    // window, while the table is expected to outgrow it.
    QTRY_COMPARE(block->height(), qRound(design::h(CalendarViewPage::kBlockHeight)));
    LayoutChecks::grab(*_screen, QStringLiteral("session_calendar_tab"));
    // Tab 1 is the tabular one. The table is looked for only afterwards, and both finding it and
    // seeing it are waited for.
    page->setSelectedTab(1);
    SessionProtocolTable* table = nullptr;
    QTRY_VERIFY((table = page->findChild<SessionProtocolTable*>()) != nullptr && table->isVisible());
    // Once the table is laid out in the panel.
    QTRY_VERIFY(table->height() > qRound(design::h(CalendarViewPage::kContentHeight)));
    LayoutChecks::grab(*_screen, QStringLiteral("session_table_tab"));
    auto* card = _screen->findChild<QScrollArea*>(QStringLiteral("patient_details_card"));
    QVERIFY(card);
    // The viewport's bottom is where the visible panel ends, whatever the length of its content.
    // All rectangles here are taken in the screen's coordinates, so they can be compared directly.
    const int cardBottom = LayoutChecks::rectIn(card->viewport(), _screen.get()).bottom();
    // Down to the help button, which covers none of its rows.
    auto* help = _screen->findChild<HelpFloatingButton*>();
    const QRect helpRect = LayoutChecks::rectIn(help, _screen.get());
    const QRect tableRect = LayoutChecks::rectIn(table, _screen.get());
    QVERIFY(!tableRect.intersects(helpRect));
    // The room left below the table may be no more than the help button's height and 24 design
    // units. Together with the check above this holds the table from both sides: not under the
    // button, and not ending far short of it.
    QVERIFY2(cardBottom - tableRect.bottom() <= helpRect.height() + qRound(design::h(24)),
             qPrintable(QStringLiteral("the table ends at %1, the panel at %2")
                            .arg(tableRect.bottom())
                            .arg(cardBottom)));
    QVERIFY(table->height() > qRound(design::h(CalendarViewPage::kContentHeight)));
    auto* legend = page->findChild<SessionLegendWidget*>();
    QVERIFY(LayoutChecks::rectIn(legend, _screen.get()).bottom() <= cardBottom);
    // Every demo row fits in that room: nothing scrolls.
    QTRY_VERIFY(!table->body()->verticalScrollBar()->isVisible());
    // Equal heights mean that the rows' widget fills the viewport exactly, with neither hidden
    // rows nor a gap.
    QTRY_COMPARE(table->body()->widget()->height(), table->body()->viewport()->height());
    DesignScale::setWindowSize(QSizeF(LayoutChecks::kFullHd));
  }

  void goingHomeShowsTheListedLivePatientsAsCards() {
    auto* home = qobject_cast<HomeSection*>(_screen->pages()->widget(DashboardController::home));
    QVERIFY(home);
    _screen->sideMenu()->patientsItem()->click();
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    // Leaves home on its second view, so that the check after coming back shows the main view
    // being restored.
    HomeController::to().setHomeSubPage(1);
    QCOMPARE(home->views()->currentIndex(), 1);
    _backend->clearRequests();
    // Meanwhile the online patient's session has started; the other one stays merely online.
    const nlohmann::json listed = _patients.patients;
    // The failing checks below return from the function at once; the guard puts the rows back on
    // those ways out too.
    const auto restore = qScopeGuard([&] { _patients.patients = listed; });
    // Taken by reference, so the new status lands in the rows the backend answers with. Status 2
    // puts PT-1002 in a session, and status 1 has PT-1001 merely online. PT-1003 keeps the status
    // it had, which makes two cards in the end.
    for (auto& row : _patients.patients) {
      if (row["patientId"] == "PT-1002") row["patientStatus"] = 2;
      if (row["patientId"] == "PT-1001") row["patientStatus"] = 1;
    }

    _screen->sideMenu()->homeItem()->click();
    QTRY_COMPARE(dashboard().pageIndex(), int(DashboardController::home));
    QCOMPARE(_screen->pages()->currentWidget(), home);
    QCOMPARE(home->views()->currentWidget(), home->dashboardScreen());
    // The list is read afresh; the patients it names in a session become cards, the one merely online does not.
    QTRY_COMPARE(HomeController::to().activePatients().size(), 2);
    // The cards are read once the load has settled, so a list still being filled is not mistaken
    // for the result.
    QTRY_VERIFY(!HomeController::to().isLoading());
    QVERIFY(!_backend->requestsTo("GET", QStringLiteral("/api/v3/patient/all")).isEmpty());
    QVERIFY(!_backend->requestsTo("GET", QStringLiteral("/api/v3/doctor/stats")).isEmpty());
    LeftSection* left = home->dashboardScreen()->leftSection();
    QCOMPARE(left->pageCount(), 2);
    // isVisibleTo() asks whether the row would show when the screen does. With two cards there is
    // something to page through.
    QVERIFY(left->navigationRow()->isVisibleTo(_screen.get()));
    // The cards are expected in this order, PT-1002 on the first page and PT-1003 on the second,
    // and not merely both present.
    QCOMPARE(left->page(0)->card()->patient().patientId(), QStringLiteral("PT-1002"));
    QCOMPARE(left->page(1)->card()->patient().patientId(), QStringLiteral("PT-1003"));
  }

  void homeShortcutAddsAPatientOverThePatientsPage() {
    // Called while the dashboard is still on its home page: the shortcut has to change the page
    // and open the dialog by itself.
    HomeActions::onAddPatient();
    QTRY_COMPARE(dashboard().pageIndex(), int(DashboardController::patients));
    NewAddPatientDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = _screen->findChild<NewAddPatientDialog*>()) != nullptr);
    QVERIFY(dialog->isVisible());
    // Drawn inside the window it dims, never as a see-through window of its own.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->geometry(), _screen->rect());
    // The dialog must follow the window when it is resized while open, or part of the page would
    // stand undimmed beside it.
    _screen->resize(1366, 768);
    QCOMPARE(dialog->geometry(), _screen->rect());
    dialog->reject();
    // Polled because a closed dialog may be deleted a little later than it is rejected.
    QTRY_VERIFY(!_screen->findChild<NewAddPatientDialog*>());
  }

  // Pictures of the patients page for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the patients page");
    // The loop builds a dashboard of its own for each size, so the one from init() is not needed
    // and would share the controllers with it.
    _screen.reset();
    // A list long enough to scroll; the three demo patients stay on top by their live status.
    for (int i = 0; i < 40; ++i) {
      // A copy of one of the three demo rows in turn, so i = 4 starts from row 1. Its id, number
      // and name are then replaced, running from x0 and PT-3000 to x39 and PT-3039, which keeps
      // the rows distinct.
      nlohmann::json row = _patients.patients[i % 3];
      row["id"] = "x" + std::to_string(i);
      row["patientId"] = "PT-" + std::to_string(3000 + i);
      // One long name among the short ones shows how the list deals with it.
      row["firstName"] = i == 4 ? "maximiliana-josephine" : "patient" + std::to_string(i);
      row["patientStatus"] = 0;
      // True for i = 0, 7, 14, 21, 28 and 35, so six of the forty added rows are marked new.
      row["courseStatusReason"] = i % 7 == 0 ? nlohmann::json("new") : nlohmann::json(nullptr);
      _patients.patients.push_back(row);
    }
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(QSizeF(size));
      DashboardScreen screen;
      screen.resize(size);
      screen.show();
      QVERIFY(QTest::qWaitForWindowExposed(&screen));
      screen.sideMenu()->patientsItem()->click();
      // More than the three demo patients is enough; how many of the added rows the filter lets
      // through is left open.
      QTRY_VERIFY(hub().listPatientData().size() > 3);
      // Gives, for example, patients_1920x1080 inside the directory, to which _list.png,
      // _record.png and _wizard.png are added: six pictures for the two sizes.
      const QString name = QStringLiteral("%1/patients_%2x%3").arg(dir).arg(size.width()).arg(size.height());
      QTest::qWait(200);
      QVERIFY(screen.grab().save(name + QStringLiteral("_list.png")));
      QCoro::waitFor(hub().patientDetailsController(QStringLiteral("p1")));
      QCoro::waitFor(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
      QTest::qWait(300);
      QVERIFY(screen.grab().save(name + QStringLiteral("_record.png")));
      // p1 showed a record with a protocol; p3 is the patient for whom the panel offers the
      // protocol wizard.
      QCoro::waitFor(hub().patientDetailsController(QStringLiteral("p3")));
      QCoro::waitFor(hub().fetchPatientProtocolSessionsV3(QStringLiteral("p3")));
      QTest::qWait(300);
      QVERIFY(screen.grab().save(name + QStringLiteral("_wizard.png")));
    }
  }

  // A protocol plan being built is work like a typed form: every way out of
  // it asks first, "Keep editing" stays with the plan as it was, "Discard"
  // leaves. An untouched page asks nothing.
  void leavingABuiltPlan_data() {
    // Fourteen exits with three answers each make forty-two rows, read in the same way as those of
    // the treatment report.
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("answer");
    for (const char* exit : {"back arrow", "another patient", "all chip", "active chip", "inactive chip", "add patient",
                             "home item", "patients item", "resources item", "session logs", "settings", "what's new",
                             "getting started", "logo"}) {
      QTest::addRow("%s, untouched", exit) << exit << "";
      QTest::addRow("%s, typed, kept", exit) << exit << "_no";
      QTest::addRow("%s, typed, discarded", exit) << exit << "_yes";
    }
  }
  void leavingABuiltPlan() {
    QFETCH(QString, exit);
    QFETCH(QString, answer);
    // Shortens the wait of the diagnosis search, which the "add patient" exit goes through, twice
    // when the plan is kept.
    DiagnosisSearchField::kSearchDebounceMs = 10;
    _screen->sideMenu()->patientsItem()->click();
    QTRY_COMPARE(hub().listPatientData().size(), 3);
    // p3 is opened because its panel offers to set an entire treatment protocol, which is the way
    // into the plan.
    QVERIFY(QCoro::waitFor(hub().reloadPatientRecord(QStringLiteral("p3"))));
    BuildScheduleDetails* panel = nullptr;
    QTRY_VERIFY((panel = _screen->findChild<BuildScheduleDetails*>()) != nullptr && panel->isVisible());
    QAbstractButton* entire = nullptr;
    QTRY_VERIFY((entire = panel->findChild<QAbstractButton*>(QStringLiteral("set_entire_treatment_protocol"))) &&
                entire->isVisible());
    entire->click();
    PatientDetailsSetEntireProtocolScreen* page = nullptr;
    // Asked of the wizard by page number. The page must also be visible, since one that exists may
    // not be the one shown.
    QTRY_VERIFY((page = qobject_cast<PatientDetailsSetEntireProtocolScreen*>(
                     panel->wizard()->page(ProtocolWizard::kEntireProtocolPage))) != nullptr &&
                page->isVisible());
    const bool typed = !answer.isEmpty();
    if (typed) {
      // The keys go to the inner editor, and the controller is read back to make sure that they
      // arrived as the plan's value.
      QWidget* editor = page->totalSessionsField()->editor();
      editor->setFocus();
      QTest::keyClicks(editor, QStringLiteral("5"));
      QCOMPARE(page->totalSessionsController()->text(), QStringLiteral("5"));
    }

    SideMenu* menu = _screen->sideMenu();
    auto* list = _screen->findChild<BuildPatientViewLeftSection*>();
    // From the name of the exit to the filter its chip sets. The same map tells below whether an
    // exit is a chip at all.
    const QMap<QString, QString> chips{{QStringLiteral("all chip"), PatientController::kCourseStatusAll},
                                       {QStringLiteral("active chip"), PatientController::kCourseStatusActive},
                                       {QStringLiteral("inactive chip"), PatientController::kCourseStatusInactive}};
    // Kept from before the try, because a refused chip must leave the filter as it was.
    const QString filterBefore = hub().courseStatusFilter();
    // A function because a kept plan is left a second time by the same way. It has no effect of
    // its own beyond the one exit that the row names.
    auto leave = [&] {
      if (exit == QLatin1String("back arrow")) page->findChild<QAbstractButton*>(QStringLiteral("entire_protocol_back"))->click();
      // The row is looked up by patient number, as the list sorts its patients itself. PT-1001 is
      // the patient with the id p1, expected below.
      if (exit == QLatin1String("another patient")) list->tapRow(list->model()->rowOfPatient(QStringLiteral("PT-1001")));
      if (chips.contains(exit)) QTest::mouseClick(list->chip(chips.value(exit)), Qt::LeftButton);
      // The patient is created whatever the answer; only opening it leaves the plan.
      if (exit == QLatin1String("add patient")) addPatientThroughTheList();
      if (exit == QLatin1String("home item")) menu->homeItem()->click();
      if (exit == QLatin1String("patients item")) menu->patientsItem()->click();
      if (exit == QLatin1String("resources item")) menu->resourcesItem()->click();
      if (exit == QLatin1String("session logs")) menu->chooseAssistanceEntry(DashboardController::sessionLogs);
      if (exit == QLatin1String("settings")) menu->chooseAssistanceEntry(DashboardController::settings);
      if (exit == QLatin1String("what's new")) menu->whatsNewTile()->click();
      if (exit == QLatin1String("getting started")) menu->gettingStartedTile()->click();
      if (exit == QLatin1String("logo")) menu->logo()->click();
    };
    leave();
    if (typed) answerDiscard(answer);

    if (answer == QLatin1String("_no")) {
      // What the answer queued has run.
      QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(0)));
      QCOMPARE(dashboard().pageIndex(), int(DashboardController::patients));
      // The open patient, the wizard's page and the typed number must all be as before. Page and
      // number alone would not show that another patient had been opened.
      QVERIFY(hub().selectedPatient() && hub().selectedPatient()->data.id == QStringLiteral("p3"));
      QCOMPARE(panel->wizard()->shownPage(), int(ProtocolWizard::kEntireProtocolPage));
      QCOMPARE(page->totalSessionsController()->text(), QStringLiteral("5"));
      QCOMPARE(hub().courseStatusFilter(), filterBefore);
      // Just the chip of the old filter may look selected. A clicked chip that stayed highlighted
      // after "Keep editing" would contradict the list under it.
      for (const QString& status : chips) {
        QCOMPARE(list->chip(status)->property("selected").toBool(), status == filterBefore);
      }
      if (exit == QLatin1String("add patient")) {
        // The new patient is in the full list although p3 is still open: keeping the plan holds
        // back the opening, not the creation.
        QVERIFY(std::any_of(hub().allPatientData().cbegin(), hub().allPatientData().cend(),
                            [](const ShortPatientData& row) { return row.id == QStringLiteral("new-1"); }));
      }
      // Kept, the plan is still guarded: the next try asks again.
      leave();
      // Refused once more, so the run ends with the plan still unsaved. For "add patient" this
      // second try has created another patient, with the next number.
      answerDiscard(QStringLiteral("_no"));
      return;
    }
    if (exit == QLatin1String("back arrow")) {
      // The controller gives the page as a fraction while it slides, so it is rounded before it is
      // compared with the wizard's first page.
      QTRY_COMPARE(qRound(protocolController().pageController().page()), 0);
    } else if (exit == QLatin1String("another patient")) {
      QTRY_VERIFY(hub().selectedPatient() && hub().selectedPatient()->data.id == QStringLiteral("p1"));
    } else if (chips.contains(exit)) {
      // The patient is closed by the active chip too, even though the click on the Patients item
      // had already set that filter.
      QTRY_VERIFY(!hub().selectedPatient());
      QCOMPARE(hub().courseStatusFilter(), chips.value(exit));
    } else if (exit == QLatin1String("add patient")) {
      // Discarding lets the opening go through, so the patient just created replaces p3 in the
      // panel.
      QTRY_VERIFY(hub().selectedPatient() && hub().selectedPatient()->data.id == QStringLiteral("new-1"));
    } else {
      // The menu's exits end in one of two ways: the Patients item stays on the page and closes
      // the patient, the others change the dashboard page. Either one means that the plan was
      // left.
      QTRY_VERIFY(!hub().selectedPatient() || dashboard().pageIndex() != DashboardController::patients);
    }
    // Once the plan is left its guard must be gone as well, or a later switch would ask about a
    // plan that is no longer open.
    QVERIFY(!patientPanelValues().protocolPlanLeaveGuard());
    QVERIFY(shownDiscardCard() == nullptr);
  }
};

// The picture test is handed over by name as text, so renaming the slot means changing it here
// too.
OVRA_TEST_MAIN_WITH_PICTURES(TestDashboardWiring, "grabForReview")
#include "tst_dashboard_wiring.moc"

// The patient details form as a doctor meets it in the whole console, against
// the demo clinic on the stand-in backend and a real broker: at both window
// sizes the Cancel/Submit bar keeps clear of every field, and a save keeps the
// patient's panel on screen instead of its first-load placeholder.
#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "features/patients/widgets/patient_list_model.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/new_app_text_field.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/layout_checks.h"
#include "support/mqtt_broker_fixture.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
const QString kPatient = QStringLiteral("PT-1001");
}  // namespace

class TestPatientDetailsStack : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WholeConsole> _console;
  OvraApp* _app = nullptr;

  QWidget* find(const char* name) { return ConsoleStack::visibleNamed(*_app, name); }
  PatientDetailsTabContent* tab() { return _app->findChild<PatientDetailsTabContent*>(); }
  // The header on screen now: each change of the patient builds a new one.
  PatientDetailsRightPanelHeader* header() {
    for (auto* each : _app->findChildren<PatientDetailsRightPanelHeader*>()) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }

  // The clinic's first doctor, who has used the console before, signed in
  // in a window of that size with the patient's details form open.
  void upWithTheFormOpen(const QSize& window = QSize(1920, 1080)) {
    _console = std::make_unique<WholeConsole>();
    QVERIFY(_console->serve());
    DemoClinicDoctor& doctor = _console->clinic.primary();
    QVERIFY(_console->seenBefore(doctor.id(), {TreatmentReportsWalkthrough::kSeenPrefix + QLatin1Char(':') + kPatient}));
    QVERIFY(_console->wire() && _console->show(window));
    _app = _console->app.get();
    ConsoleStack::signIn(*_app, doctor.doctor);
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);

    DashboardController::to().changePage(DashboardController::patients);
    ConsoleStack::clickPatientRow(*_app, kPatient);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(LoadingOverlay::pending() == 0 && header() != nullptr, kWait);
    QTest::mouseClick(header()->tab(PatientPanelValues::detailsTab), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(find("spotlight_patient_edit_button") != nullptr, kWait);
    QTest::mouseClick(static_cast<QAbstractButton*>(find("spotlight_patient_edit_button")), Qt::LeftButton);
    QTRY_VERIFY(tab() && tab()->isEditing());
  }

 private slots:
  void cleanup() {
    _app = nullptr;
    _console.reset();
  }

  // In a window of either size the form fills the panel's height, the bar
  // sits below the form's viewport, and the form's end scrolls into view
  // above it.
  void theFormAtBothSizes_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("full HD") << LayoutChecks::kFullHd;
    QTest::newRow("laptop") << LayoutChecks::kLaptop;
  }
  void theFormAtBothSizes() {
    QFETCH(QSize, size);
    upWithTheFormOpen(size);
    if (QTest::currentTestFailed()) return;
    auto* scroll = tab()->findChild<QScrollArea*>(QStringLiteral("patient_details_scroll"));
    auto* bar = tab()->findChild<QWidget*>(QStringLiteral("patient_details_edit_bar"));
    // The form takes the panel's height down to its end, with no empty strip below it.
    auto* card = _app->findChild<QScrollArea*>(QStringLiteral("patient_details_card"));
    QVERIFY(card);
    const auto emptyBelow = [&] {
      return card->viewport()->height() - (LayoutChecks::rectIn(tab(), card->viewport()).bottom() + 1);
    };
    QTRY_VERIFY2(emptyBelow() <= qRound(24.0 * size.height() / 1080),
                 qPrintable(QStringLiteral("%1 px empty below the form").arg(emptyBelow())));
    QTRY_VERIFY(!LayoutChecks::rectIn(bar, tab()).intersects(LayoutChecks::rectIn(scroll->viewport(), tab())));
    QTRY_VERIFY(tab()->rect().contains(LayoutChecks::rectIn(bar, tab())));
    // Down at the window's foot, the help button stands clear of Cancel and Submit.
    auto* help = _app->findChild<HelpFloatingButton*>();
    QVERIFY(help && help->isVisible());
    QVERIFY2(!LayoutChecks::rectIn(bar, _app).intersects(LayoutChecks::rectIn(help, _app)),
             "the help button covers the form's Cancel/Submit bar");
    // The diagnosis card's actions and "Add Comorbidity" show their whole labels once in view.
    for (const char* name : {"primary_diagnosis_edit", "primary_diagnosis_delete", "comorbidity_edit_0",
                             "comorbidity_delete_0", "add_comorbidity"}) {
      auto* button = tab()->findChild<NewAppButton*>(QLatin1String(name));
      QVERIFY2(button && button->isVisible(), name);
      scroll->ensureWidgetVisible(button);
      QTRY_VERIFY2(LayoutChecks::clippedText(button->label(), tab()).isEmpty(),
                   qPrintable(LayoutChecks::clippedText(button->label(), tab())));
    }
    QScrollBar* position = scroll->verticalScrollBar();
    for (const auto& [name, value] : {std::pair{"top", 0}, std::pair{"middle", position->maximum() / 2},
                                      std::pair{"end", position->maximum()}}) {
      position->setValue(value);
      LayoutChecks::grab(*_app, QStringLiteral("details_form_") + QLatin1String(name));
    }
    auto* unit = tab()->findChild<QWidget*>(QStringLiteral("_medUnit_0"));
    QVERIFY(unit && unit->isVisible());
    QVERIFY(scroll->viewport()->rect().contains(LayoutChecks::rectIn(unit, scroll->viewport())));

    // The confirmation's two answers read whole.
    QTest::mouseClick(static_cast<QAbstractButton*>(find("patient_details_submit")), Qt::LeftButton);
    QTRY_VERIFY(find("submit_changes_dialog_yes") != nullptr);
    for (const char* name : {"submit_changes_dialog_no", "submit_changes_dialog_yes"}) {
      auto* answer = qobject_cast<AppButton*>(find(name));
      QVERIFY2(answer && answer->label(), name);
      const QString cut = LayoutChecks::clippedText(answer->label(), answer);
      QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
    LayoutChecks::grab(*_app, QStringLiteral("details_submit_question"));
    QTest::mouseClick(static_cast<QAbstractButton*>(find("submit_changes_dialog_no")), Qt::LeftButton);
    QTRY_VERIFY(find("submit_changes_dialog_no") == nullptr);
  }

  // A save through the whole console: the panel stays, with no "Fetching
  // Patient Details ..." on the way, and reads the stored value.
  void aSaveKeepsThePanelOnScreen() {
    upWithTheFormOpen();
    if (QTest::currentTestFailed()) return;
    ShowCounter placeholder(_app->findChild<QWidget*>(QStringLiteral("patient_details_loading")));
    auto* email = tab()->findChild<NewAppTextField*>(QStringLiteral("details_emailId"));
    email->lineEdit()->selectAll();
    QTest::keyClicks(email->lineEdit(), QStringLiteral("ava.stone@mail.test"));
    QTest::mouseClick(static_cast<QAbstractButton*>(find("patient_details_submit")), Qt::LeftButton);
    QTRY_VERIFY(find("submit_changes_dialog_yes") != nullptr);
    QTest::mouseClick(static_cast<QAbstractButton*>(find("submit_changes_dialog_yes")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab()->isEditing(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
    QCOMPARE(placeholder.count, 0);
    QCOMPARE(patientController().selectedPatient()->emailId(), QStringLiteral("ava.stone@mail.test"));
    ConsoleStack::grabAtBothSizes(*_app, QStringLiteral("details_after_save"), 300);
  }
};

QTEST_MAIN(TestPatientDetailsStack)
#include "tst_patient_details_stack.moc"

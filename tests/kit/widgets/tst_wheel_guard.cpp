// The wheel over a closed dropdown or spin box of any form changes nothing:
// it scrolls the page under it, as start-up installs the rule.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "features/patients/screens/patient_right_panel/reports/clinical_report_screen.h"
#include "features/patients/screens/patient_right_panel/session_details_dialog.h"
#include "features/patients/screens/patients_section.h"
#include "support/schedule_fixture.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "state/clinical_report_controller.h"
#include "state/patients/patient_panel_values.h"

namespace {
// What a control shows: the choice of a dropdown, the text of a spin box.
QString valueOf(QWidget* control) {
  // The index is compared rather than the text, so moving between two items with the same text
  // still counts as a change.
  if (auto* combo = qobject_cast<QComboBox*>(control)) return QString::number(combo->currentIndex());
  // The cast is unchecked: the caller has to pass a combo box or a spin box, as the filter in
  // changedByTheWheel() makes sure.
  return static_cast<QAbstractSpinBox*>(control)->text();
}

// Sends one synthetic wheel event at the centre of the control and returns once it has been
// handled, so the value can be read straight away. Qt counts 120 units of angle per notch: -1
// gives -120, which scrolls down, and 1 gives 120, which scrolls up.
void turnWheel(QWidget* control, int notches) {
  const QPoint at = control->rect().center();
  QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(control, &wheel);
}

// The visible dropdowns and spin boxes of the form whose value the wheel changed.
QStringList changedByTheWheel(QWidget* form, int* seen) {
  QList<QWidget*> controls;
  // findChildren() searches at every depth, and isVisible() is true only if the ancestors are
  // shown too, so controls on a hidden tab are left out.
  for (QWidget* widget : form->findChildren<QWidget*>()) {
    if ((qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) && widget->isVisible()) {
      controls << widget;
    }
  }
  *seen = static_cast<int>(controls.size());
  QStringList changed;
  for (QWidget* control : std::as_const(controls)) {
    const QString before = valueOf(control);
    // Two notches down and three up do not cancel out: a spin box at 20 with a step of 1 would go
    // to 18 and end at 21.
    for (const int notches : {-1, -1, 1, 1, 1}) turnWheel(control, notches);
    // A control without an object name adds an empty string, which still makes the list non-empty
    // and fails the test.
    if (valueOf(control) != before) changed << control->objectName();
  }
  return changed;
}
}  // namespace

class TestWheelGuard : public QObject {
  Q_OBJECT
  std::unique_ptr<ScheduleFixture> _f;
  std::unique_ptr<QWidget> _page;
  // Filled only by the add-patient branch of openForm(); the other rows leave it empty.
  std::optional<QCoro::Task<bool>> _addPatient;
  // Lives as long as the test object, so each test opens the same store file again.
  QTemporaryDir _storeDir;

  // Each form open for editing, as the doctor reaches it; the check says it holds no edit.
  QWidget* openForm(const QString& form, std::function<bool()>* isClean) {
    if (form == QLatin1String("session details dialog")) {
      SessionDetailsDialog::Params params;
      for (const auto& s : _f->controller().patientSessionsV3()) {
        if (s.scheduledDate() == QDate(2025, 3, 7)) params.sessions << s;
      }
      params.date = QDate(2025, 3, 7);
      auto* dialog = SessionDetailsDialog::showOver(_f->window.get(), std::move(params));
      dialog->findChild<QAbstractButton*>(QStringLiteral("edit_session_button_0"))->click();
      // A copy taken after the edit button was clicked. The check reads the session from the
      // dialog anew on each call and compares four fields with this copy.
      const PatientCalendarNewSession before = dialog->sortedSessions().first();
      *isClean = [dialog, before] {
        const PatientCalendarNewSession& now = dialog->sortedSessions().first();
        return now.tdcsCurrent == before.tdcsCurrent && now.duration == before.duration &&
               now.preEEG == before.preEEG && now.postEEG == before.postEEG;
      };
      return dialog;
    }
    if (form == QLatin1String("treatment report")) {
      // The five completed sessions are put in place before the controller is pointed at the
      // protocol and the screen is built, and the branch then waits for the screen to become
      // eligible.
      _f->hub->protocols.past[QStringLiteral("p1")][0]["session_plan"] = nlohmann::json::array(
          {scheduleSession("a", "2024-11-04T09:00:00.000Z", "COMPLETED"),
           scheduleSession("b", "2024-11-05T09:00:00.000Z", "COMPLETED"),
           scheduleSession("c", "2024-11-06T09:00:00.000Z", "COMPLETED"),
           scheduleSession("d", "2024-11-07T09:00:00.000Z", "COMPLETED"),
           scheduleSession("e", "2024-11-08T09:00:00.000Z", "COMPLETED")});
      ClinicalReportController::to().setProtocolId(QStringLiteral("proto-p1-1"));
      _f->controller().setPatientScreenPage(4);
      auto* screen = new ClinicalReportScreen(_page.get());
      _page->layout()->addWidget(screen);
      screen->show();
      // On failure QTRY_VERIFY runs a bare return, which a function returning a pointer does not
      // allow. The lambda called on the spot takes that return; the test is still marked as
      // failed.
      [&] { QTRY_VERIFY(screen->isEligible()); }();
      *isClean = [] {
        const auto& report = ClinicalReportController::to();
        return report.clinicalTrajectory().isEmpty() && report.planRecommendation().isEmpty();
      };
      return screen;
    }
    if (form == QLatin1String("details edit form")) {
      auto* section = new PatientsSection(_page.get());
      _page->layout()->addWidget(section);
      section->show();
      finish(_f->controller().fetchPatient());
      finish(_f->controller().patientDetailsController(QStringLiteral("p1")));
      finish(_f->controller().fetchPatientProtocolSessionsV3(QStringLiteral("p1")));
      patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
      PatientDetailsTabContent* tab = nullptr;
      // The tab may not exist yet, so each poll looks it up again and stores it, and the pointer
      // is set once the wait succeeds.
      [&] { QTRY_VERIFY((tab = section->findChild<PatientDetailsTabContent*>()) && tab->isVisible()); }();
      // After this click the check asks for editing as well as for no edits, so a tab that fell
      // out of edit mode would fail too.
      tab->findChild<QPushButton*>(QStringLiteral("spotlight_patient_edit_button"))->click();
      *isClean = [tab] { return tab->isEditing() && !tab->isDirty(); };
      return tab;
    }
    // Any name not matched above ends here. This form has no check of its own: only the values of
    // its controls tell whether the wheel did something.
    _addPatient.emplace(NewAddPatientDialog::show(_f->window.get()));
    auto* dialog = _f->window->findChild<NewAddPatientDialog*>();
    *isClean = [] { return true; };
    return dialog;
  }

 private slots:
  void initTestCase() {
    ScheduleFixture::useZone();
    Startup::installInputGuards();
  }
  void init() {
    QVERIFY(KeyValueStore::instance().open(_storeDir.filePath(QStringLiteral("console.sqlite3"))));
    _f = std::make_unique<ScheduleFixture>();
    _f->open(QStringLiteral("p1"));
    _page = std::make_unique<QWidget>();
    new QVBoxLayout(_page.get());
    _page->resize(1790, 1080);
    _page->show();
  }
  void cleanup() {
    // Taken down in the reverse order of init(): the widgets go before the fixture whose
    // controller they were opened with, and the store closes last.
    _addPatient.reset();
    _page.reset();
    // These values are shared between tests: the details row switches the view, and the next row
    // would otherwise start on that tab.
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::sessionsTab);
    patientPanelValues().setPatientDetailsLeaveGuard(nullptr);
    Registry::instance().remove<ClinicalReportController>(true);
    _f.reset();
    KeyValueStore::instance().close();
  }

  void theWheelLeavesEveryFormAlone_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("dropdowns");
    QTest::newRow("session details dialog") << "session details dialog" << 3;
    QTest::newRow("treatment report") << "treatment report" << 2;
    QTest::newRow("details edit form") << "details edit form" << 2;
    QTest::newRow("add-patient dialog") << "add-patient dialog" << 2;
  }
  void theWheelLeavesEveryFormAlone() {
    QFETCH(QString, form);
    QFETCH(int, dropdowns);
    std::function<bool()> isClean;
    QWidget* root = openForm(form, &isClean);
    QVERIFY(root);
    QVERIFY(isClean());
    int seen = 0;
    const QStringList changed = changedByTheWheel(root, &seen);
    // The expected number is a lower bound. It keeps the test from passing on a form where no
    // control was found, since nothing can change there.
    QVERIFY2(seen >= dropdowns, qPrintable(QString::number(seen)));
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char(' '))));
    // Asked again to catch an edit that reached the form's data although the controls show their
    // old values.
    QVERIFY(isClean());
  }

  // The wheel over a dropdown part way down a long page scrolls the page.
  void theWheelScrollsThePageUnderADropdown() {
    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addSpacing(600);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("1.0 mA"), QStringLiteral("1.5 mA"), QStringLiteral("2.0 mA")});
    // The middle of three items, so a wheel step either way would show.
    combo->setCurrentIndex(1);
    column->addWidget(combo);
    auto* spin = new QSpinBox;
    spin->setValue(20);
    column->addWidget(spin);
    column->addSpacing(1200);
    // The content gets its layout and children before this call, as QScrollArea requires, and
    // belongs to the area afterwards.
    area.setWidget(content);
    area.resize(300, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // With 600 pixels of space above the dropdown and 1200 below the spin box, a 400 pixel window
    // at position 400 can scroll both ways.
    area.verticalScrollBar()->setValue(400);
    turnWheel(combo, -1);
    QCOMPARE(combo->currentIndex(), 1);
    const int scrolled = area.verticalScrollBar()->value();
    QVERIFY2(scrolled > 400, qPrintable(QString::number(scrolled)));
    turnWheel(spin, 1);
    QCOMPARE(spin->value(), 20);
    // One notch up over the spin box must bring the page back above the position reached by the
    // notch down.
    QVERIFY(area.verticalScrollBar()->value() < scrolled);
  }
};

QTEST_MAIN(TestWheelGuard)
#include "tst_wheel_guard.moc"

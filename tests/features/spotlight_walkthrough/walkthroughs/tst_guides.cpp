// Guides on demand against the stand-in backend: the patient checks, the
// add-protocol choice, and the add-patient guide with its own dialog.
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "features/spotlight_walkthrough/walkthroughs/case1_new_doctor_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_action_guides.h"
#include "features/spotlight_walkthrough/walkthroughs/patient_scoped_guide.h"
#include "features/spotlight_walkthrough/walkthroughs/protocol_guides.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "state/home/dashboard_controller.h"
#include "support/patient_hub_fixture.h"
#include "state/protocols/protocol_controller.h"
#include "state/spotlight_controller.h"

namespace {
PatientInformationData patient(const QString& id, bool withProtocol) {
  PatientDetailModel::Data data;
  data.id = id;
  data.patientId = id;
  data.name = QStringLiteral("Test ") + id;
  if (withProtocol) data.meta.meta = nlohmann::json{{"protocol_id", "p-1"}};
  return PatientInformationData::fromData(data);
}

PatientCalendarNewSession session(const QString& status) {
  PatientCalendarNewSession s;
  s.status = status;
  return s;
}

QString currentTarget() { return SpotlightController::to().currentTargetId().value_or(QString()); }

GuideSnack* snackIn(QWidget* window) { return window->findChild<GuideSnack*>(); }
}  // namespace

class TestGuides : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<PatientHub> _h;
  std::unique_ptr<QWidget> _window;

  void addTarget(const QString& name, const QRect& geometry) {
    auto* widget = new QPushButton(name, _window.get());
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    widget->show();
  }
  // The doctor picks a patient while the selection step shows.
  void pick(const PatientInformationData& data, QList<PatientCalendarNewSession> sessions) {
    _h->hub().setPatientSessionsV3(std::move(sessions));
    _h->hub().setSelectedPatient(data);
  }

 private slots:
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    KeyValueStore::instance().defaultBox().clear();
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    SpotlightController::targetWaitLimit = std::chrono::milliseconds(3000);
    PatientScopedGuide::predicateDelay = std::chrono::milliseconds(30);
    Case1NewDoctorWalkthrough::diagnosisDelay = std::chrono::milliseconds(30);
    _h = std::make_unique<PatientHub>();
    _h->hub().setListPatientData({ShortPatientData{}});
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    addTarget(QStringLiteral("spotlight_patient_list_panel"), QRect(300, 150, 500, 800));
    addTarget(QStringLiteral("spotlight_reschedule_session_cta"), QRect(1200, 150, 200, 40));
    addTarget(QStringLiteral("spotlight_protocol_choice_buttons"), QRect(1200, 400, 300, 120));
    addTarget(QStringLiteral("spotlight_patients_section_add_patient_button"), QRect(600, 80, 200, 40));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    QCoro::waitFor(SpotlightController::to().cancel());
    PatientScopedGuide::disposeSelectionWatcher();
    ProtocolGuides::disposeChoiceWatcher();
    _window.reset();
    _h.reset();
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  void unsuitablePatientsKeepTheSelectionStep_data() {
    QTest::addColumn<int>("guide");
    QTest::addColumn<bool>("withProtocol");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("reschedule, all sessions completed")
        << 0 << true << "COMPLETED"
        << "This patient has no scheduled session to reschedule. Pick a patient with one to see this guide.";
    QTest::newRow("reschedule, status in other letters")
        << 0 << true << "scheduled"
        << "This patient has no scheduled session to reschedule. Pick a patient with one to see this guide.";
    QTest::newRow("add protocol, patient has one")
        << 1 << true << "SCHEDULED"
        << "This patient already has a current protocol. Pick a patient without one to see this guide.";
  }
  void unsuitablePatientsKeepTheSelectionStep() {
    QFETCH(int, guide);
    QFETCH(bool, withProtocol);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QCoro::waitFor(guide == 0 ? PatientActionGuides::startRescheduleSessionGuide()
                              : ProtocolGuides::startAddProtocolGuide());
    QCOMPARE(DashboardController::to().pageIndex(), int(DashboardController::patients));
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    pick(patient(QStringLiteral("P1"), withProtocol), {session(status)});
    QTRY_VERIFY(snackIn(_window.get()));
    QCOMPARE(snackIn(_window.get())->title(), QStringLiteral("Not Applicable"));
    QCOMPARE(snackIn(_window.get())->message(), message);
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patient_list_panel"));
    QVERIFY(PatientScopedGuide::hasSelectionWatcher());
  }

  void aScheduledSessionContinuesTheRescheduleGuide() {
    QCoro::waitFor(PatientActionGuides::startRescheduleSessionGuide());
    pick(patient(QStringLiteral("P2"), true), {session(QStringLiteral("COMPLETED")), session(QStringLiteral("SCHEDULED"))});
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_reschedule_session_cta"));
    const SpotlightStep* step = SpotlightController::to().currentStep();
    QCOMPARE(step->title, QStringLiteral("Reschedule a Session"));
    QVERIFY(!step->showSkip);
    QCOMPARE(step->nextLabel, QStringLiteral("Got it"));
  }

  void aChoiceInsideTheHoleEndsTheAddProtocolGuide() {
    QCoro::waitFor(ProtocolGuides::startAddProtocolGuide());
    pick(patient(QStringLiteral("P3"), false), {});
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_protocol_choice_buttons"));
    QVERIFY(SpotlightController::to().currentStep()->allowTargetInteraction);
    const auto before = protocolController().sessionType.value();
    protocolController().sessionType.set(before == EnumSessionType::OVRA ? EnumSessionType::ENTIRE : EnumSessionType::OVRA);
    QTRY_COMPARE(currentTarget(), QString());
    QVERIFY(!ProtocolGuides::hasChoiceWatcher());
    // No reset of the selection: the chosen patient stays open.
    QVERIFY(_h->hub().selectedPatient().has_value());
  }

  void noPatientsNoGuide() {
    _h->hub().setListPatientData({});
    QCoro::waitFor(PatientActionGuides::startScheduleSessionGuide());
    QCOMPARE(currentTarget(), QString());
    QTRY_VERIFY(snackIn(_window.get()));
    QCOMPARE(snackIn(_window.get())->title(), QStringLiteral("No Patients Yet"));
    QCOMPARE(snackIn(_window.get())->message(), QStringLiteral("You need at least one patient to see this guide."));
  }

  void theAddPatientGuideClosesOnlyItsOwnDialog() {
    QCoro::waitFor(Case1NewDoctorWalkthrough::startAddPatientGuide());
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_patients_section_add_patient_button"));
    QCoro::waitFor(SpotlightController::to().next());
    auto* dialog = _window->findChild<NewAddPatientDialog*>();
    QVERIFY(dialog);
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_patient_details_page"));
    // "Next" with every field empty still reaches the diagnosis step.
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(dialog->currentStep(), 1);
    QTRY_COMPARE(currentTarget(), QStringLiteral("spotlight_diagnosis_classification"));
    QTRY_VERIFY(SpotlightOverlay::of(SpotlightController::to()) && SpotlightOverlay::of(SpotlightController::to())->holeRect().has_value());

    // Something else opens above the dialog (a typed observation, say).
    auto* above = new QDialog(_window.get());
    above->setObjectName(QStringLiteral("dialog_above"));
    above->setWindowFlags(Qt::Widget);
    above->setGeometry(100, 100, 400, 300);
    above->show();
    QPointer<QDialog> aboveHandle = above;
    QCoro::waitFor(SpotlightController::to().next());
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(currentTarget(), QStringLiteral("spotlight_diagnosis_remarks"));
    QCoro::waitFor(SpotlightController::to().next());
    QCOMPARE(currentTarget(), QString());
    QTRY_VERIFY(!_window->findChild<NewAddPatientDialog*>() || !dialog->isVisible());
    QVERIFY(aboveHandle && aboveHandle->isVisible());
    QCOMPARE(_h->requestCount("POST", QStringLiteral("/api/v3/patient")), 0);
  }
};

QTEST_MAIN(TestGuides)
#include "tst_guides.moc"

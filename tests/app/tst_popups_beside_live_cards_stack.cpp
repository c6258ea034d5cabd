// The home page's popups next to the live cards, in the running console with
// the real broker, the patient simulator and the demo clinic: a click on a
// live patient's Resume while a popup is open acts every time.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWindow>

#include "core/utils/registry.h"
#include "live/mqtt_client_service.h"
#include "state/home/home_controller.h"
#include "state/spotlight_controller.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
// As many tries as the doctor made when one click in thirteen was lost.
constexpr int kRounds = 13;

QWidget* named(QWidget& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

// A press and its release at the control's centre as X11 delivers them under
// load: the open popup holds the pointer, so both go to its window; the
// release is read after the loop has turned once since the press.
void clickThroughThePopup(QWidget* popup, QWidget* control) {
  const QPointer<QWindow> held = popup->windowHandle();
  QVERIFY(held);
  const QPoint global = control->mapToGlobal(control->rect().center());
  static ulong stamp = 0;
  stamp += 10000;
  qt_handleMouseEvent(held, held->mapFromGlobal(QPointF(global)), global, Qt::LeftButton, Qt::LeftButton,
                      QEvent::MouseButtonPress, {}, stamp);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A window that is gone receives nothing: the window system's release is lost with it.
  if (held) {
    qt_handleMouseEvent(held, held->mapFromGlobal(QPointF(global)), global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, {}, stamp + 80);
  }
}
}  // namespace

class TestPopupsBesideLiveCardsStack : public QObject {
  Q_OBJECT

  // Signs the doctor in and closes the first-visit carousel and tour.
  void signIn(WholeConsole& stack, const DemoClinicDoctor& doctor) {
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, doctor.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(named(app, "app_onboarding_carousel") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    skipTheIntroduction(app);
    QTRY_COMPARE_WITH_TIMEOUT(SpotlightController::to().currentTargetId().value_or(QString()),
                              QStringLiteral("spotlight_home_nav_tab"), kWait);
    QCoro::waitFor(SpotlightController::to().cancel());
  }

 private slots:
  // A popup of the home page is open (the schedule's calendar, a schedule
  // row's ⋮ menu) when a patient's device fails, at 1366x768: each of the
  // doctor's clicks on Resume sends the command, also when the window system
  // hands the click to the popup's window and the loop turns in between.
  void everyClickOnResumeActsUnderAPopup_data() {
    QTest::addColumn<QString>("popup");
    QTest::newRow("calendar") << "schedule_calendar_popup";
    QTest::newRow("schedule menu") << "schedule_card_menu";
  }
  void everyClickOnResumeActsUnderAPopup() {
    QFETCH(QString, popup);
    WholeConsole stack;
    QVERIFY(stack.start(QSize(1366, 768)));
    OvraApp& app = *stack.app;
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* failing = stack.live(doctor, "device-error");
    QVERIFY(failing);
    signIn(stack, doctor);
    DemoLiveSessions patients(stack, doctor, std::chrono::milliseconds(50));
    // The patient runs on, and the device fails again soon after each resume.
    patients.simulator.setSessionTicks(100000);
    QVERIFY(patients.play(*failing, SimScenario::deviceError));
    // Added again, the patient keeps its place and takes this plan.
    patients.simulator.addPatient(failing->patientId, SimScenario::deviceError,
                                  {.sessionInstanceId = failing->sessionInstanceId,
                                   .sessionNumber = failing->sessionNumber,
                                   .totalSessions = failing->totalSessions,
                                   .repeatIncidentEvery = 10});
    const bool calendar = popup == QLatin1String("schedule_calendar_popup");
    for (int round = 1; round <= kRounds; ++round) {
      const QByteArray which = "round " + QByteArray::number(round);
      QTRY_VERIFY2_WITH_TIMEOUT(HomeController::to().indexOfPatient(failing->patientId) >= 0, which, kWait);
      ConsoleStack::showCardOf(app, failing->patientId);
      QWidget* resume = nullptr;
      QTRY_VERIFY2_WITH_TIMEOUT((resume = ConsoleStack::onCardOf(app, failing->patientId, "error_dialog_resume")) &&
                                    resume->isEnabled() && reachable(app, resume),
                                which, kWait);
      QWidget* opener = nullptr;
      QTRY_VERIFY2_WITH_TIMEOUT(
          [&] {
            for (QWidget* each : app.findChildren<QWidget*>(calendar ? "schedule_date_selector" : "schedule_card_more")) {
              if (reachable(app, each)) return (opener = each) != nullptr;
            }
            return false;
          }(),
          which, kWait);
      windowClick(app, opener);
      QWidget* open = nullptr;
      QTRY_VERIFY2((open = QApplication::activePopupWidget()) != nullptr, which);
      QCOMPARE(open->objectName(), popup);
      const qsizetype before = patients.commands.size();
      clickThroughThePopup(open, resume);
      QTRY_VERIFY2_WITH_TIMEOUT(patients.commands.size() == before + 1, which, kWait);
      QVERIFY2(patients.received(failing->patientId, "resume"), which);
      QCOMPARE(QApplication::activePopupWidget(), nullptr);
      // The patient side goes on: the card's error goes, until the next one.
      QTRY_VERIFY2_WITH_TIMEOUT(ConsoleStack::onCardOf(app, failing->patientId, "error_dialog_resume") == nullptr,
                                which, kWait);
    }
    patients.simulator.stop();
  }
};

QTEST_MAIN(TestPopupsBesideLiveCardsStack)
#include "tst_popups_beside_live_cards_stack.moc"

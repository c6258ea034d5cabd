// The home page's popups next to the live cards, in the running console with
// the real broker, the patient simulator and the demo clinic: the schedule's
// calendar stands clear of the live cards, and a click on a live patient's
// Resume while a popup is open acts every time.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QWindow>

#include "core/utils/registry.h"
#include "kit/widgets/live_cover.h"
#include "live/mqtt_client_service.h"
#include "state/home/home_controller.h"
#include "state/spotlight_controller.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
// As many tries as the doctor made when one click in thirteen was lost.
constexpr int kRounds = 13;

QWidget* named(QWidget& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

// The live cards on screen, in global coordinates.
QRegion liveCardsOnScreen(QWidget& app) { return LiveCover::liveCardsOf(app).translated(app.mapToGlobal(QPoint(0, 0))); }

QString rectText(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Empty when the popup stands whole in the window, clear of the live cards; otherwise where it stands.
QString clearOfTheLiveCards(QWidget& app, QWidget* popup) {
  if (popup == nullptr || !popup->isVisible()) return QStringLiteral("not shown");
  const QRegion live = liveCardsOnScreen(app);
  const QRect window(app.mapToGlobal(QPoint(0, 0)), app.size());
  if (!live.isEmpty() && !live.intersects(popup->geometry()) && window.contains(popup->geometry())) return {};
  return rectText(popup->geometry()) + QStringLiteral(" against the live cards ") + rectText(live.boundingRect()) +
         QStringLiteral(" in ") + rectText(window);
}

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

  // The calendar opened from the schedule's date pill, as the doctor opens it.
  void openCalendar(QWidget& app, QWidget*& popup) {
    QTRY_VERIFY_WITH_TIMEOUT(reachable(app, named(app, "schedule_date_selector")), kWait);
    windowClick(app, named(app, "schedule_date_selector"));
    QTRY_VERIFY((popup = QApplication::activePopupWidget()) != nullptr);
    QCOMPARE(popup->objectName(), QStringLiteral("schedule_calendar_popup"));
  }

 private slots:
  // The calendar opens beside the live cards at both window sizes, and moves
  // clear of a live card that comes while it is open; it stays open for the doctor.
  void theCalendarStandsClearOfTheLiveCards_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("cardComesLater");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
    QTest::newRow("1366x768") << QSize(1366, 768) << false;
    QTest::newRow("1920x1080, a live card comes while it is open") << QSize(1920, 1080) << true;
    QTest::newRow("1366x768, a live card comes while it is open") << QSize(1366, 768) << true;
  }
  void theCalendarStandsClearOfTheLiveCards() {
    QFETCH(QSize, size);
    QFETCH(bool, cardComesLater);
    WholeConsole stack;
    QVERIFY(stack.start(size));
    OvraApp& app = *stack.app;
    // The first doctor's sessions run from the start; the second has none until her patient starts one.
    DemoClinicDoctor& doctor = *stack.clinic.doctors[cardComesLater ? 1 : 0];
    signIn(stack, doctor);
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().liveListAnswered(), kWait);
    DemoLiveSessions patients(stack, doctor);
    // The session runs on while the test looks.
    patients.simulator.setSessionTicks(100000);
    const auto cardComes = [&] {
      const DemoLiveSession* steady = stack.live(doctor, "normal");
      const QString patientId =
          steady != nullptr ? steady->patientId
                            : QString::fromStdString(doctor.patients.patients.at(0).value("patientId", std::string()));
      DemoLiveSession session;
      session.patientId = patientId;
      QVERIFY(patients.play(steady != nullptr ? *steady : session, SimScenario::normal));
      QTRY_VERIFY_WITH_TIMEOUT(!liveCardsOnScreen(app).isEmpty(), kWait);
    };
    if (!cardComesLater) cardComes();
    if (QTest::currentTestFailed()) return;
    QWidget* popup = nullptr;
    openCalendar(app, popup);
    if (QTest::currentTestFailed()) return;
    if (cardComesLater) {
      QVERIFY(liveCardsOnScreen(app).isEmpty());
      cardComes();
      if (QTest::currentTestFailed()) return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(clearOfTheLiveCards(app, popup).isEmpty(), qPrintable(clearOfTheLiveCards(app, popup)),
                              kWait);
    QCOMPARE(QApplication::activePopupWidget(), popup);
    patients.simulator.stop();
  }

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

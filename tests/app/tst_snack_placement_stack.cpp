// Where the console's messages land over its pages, against the demo clinic on
// the stand-in backend and a real broker: at 1920x1080 and at 1366x768 a snack
// over the home page, the settings and session-logs pages, a patient's record,
// a session review and a task table covers none of the buttons on screen.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>

#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/loading_overlay.h"
#include "core/utils/snackbar.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_list_model.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/snack_host.h"
#include "state/home/home_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/patients/patient_controller.h"
#include "support/layout_checks.h"
#include "support/snack_window.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
const QString kPatient = QStringLiteral("PT-1001");

// What of the widget shows through its ancestors, in window coordinates.
QRect shownIn(const QWidget* widget, const QWidget& window) {
  QRect shown = LayoutChecks::rectIn(widget, &window);
  for (const QWidget* up = widget->parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
    shown &= LayoutChecks::rectIn(up, &window);
  }
  return shown;
}

bool insideASnack(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<const SnackBarFrame*>(widget) != nullptr) return true;
  }
  return false;
}

// The buttons on screen that the rectangle covers, named for a failure message.
QStringList buttonsUnder(const QRect& area, const QWidget& window) {
  QStringList out;
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || insideASnack(button)) continue;
    const QRect shown = shownIn(button, window);
    if (!shown.isEmpty() && shown.intersects(area)) {
      out << QStringLiteral("%1 \"%2\" at %3,%4")
                 .arg(button->objectName(), button->text())
                 .arg(shown.x())
                 .arg(shown.y());
    }
  }
  return out;
}

// What of the live cards shows in the window, each card on its own.
QList<QRect> liveCardsIn(const QWidget& window) {
  QList<QRect> out;
  for (const QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != &window) continue;
    const QRect shown = shownIn(live, window);
    if (!shown.isEmpty()) out << shown;
  }
  return out;
}

// Each message the console shows, up, as start-up installed its host.
QWidget* showMessage(const QString& kind) {
  auto* host = dynamic_cast<SnackHost*>(snackPresenter());
  if (host == nullptr) return nullptr;
  if (kind == QLatin1String("update ready")) {
    host->showActionSnack({600000, QStringLiteral("v1.1.0 ready — relaunch to install"), QStringLiteral("Relaunch Now"), {}});
    return host->current();
  }
  if (kind == QLatin1String("error")) {
    host->showSnack({SnackType::error, 600000, QStringLiteral("Failed to load session timeline")});
    return host->current();
  }
  if (kind == QLatin1String("plain")) {
    host->showPlainSnack(QStringLiteral("Issue submitted successfully"), 600000);
    return host->currentPlain();
  }
  if (kind == QLatin1String("alert")) {
    host->showAlertSnack(QStringLiteral("Wrong backend"), QStringLiteral("This console is pointed at another backend."), 600000);
    return host->currentPlain();
  }
  host->showTitledSnack({QStringLiteral("Command sent"), QStringLiteral("Resume command sent to patient."), 600000, {}, {}});
  return host->currentTitled();
}
}  // namespace

class TestSnackPlacementStack : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WholeConsole> _stack;

  QWidget* find(const char* name) { return ConsoleStack::visibleNamed(*_stack->app, name); }

  // At each size, with those buttons on screen, an error and then a success
  // message over the page: neither ends over a button.
  void checkSnacksAtBothSizes(const QString& page, const QList<const char*>& named) {
    OvraApp& app = *_stack->app;
    for (const QSize& size : {LayoutChecks::kFullHd, LayoutChecks::kLaptop}) {
      app.resize(size);
      for (const char* name : named) {
        QTRY_VERIFY2_WITH_TIMEOUT(find(name) != nullptr, qPrintable(page + QLatin1Char(' ') + QLatin1String(name)),
                                  kWait);
      }
      QTRY_COMPARE_WITH_TIMEOUT(LoadingOverlay::pending(), 0, kWait);
      // The snack is placed against the buttons as they stand after the resize.
      LayoutChecks::settle();
      for (const bool error : {true, false}) {
        if (error) showError(QStringLiteral("Failed to load session timeline"));
        else showSuccess(QStringLiteral("File saved to your downloads folder as task_final_output.csv"));
        const QList<SnackBarFrame*> shown = visibleSnackFrames(app);
        QCOMPARE(shown.size(), 1);
        const QRect target = shown.first()->targetGeometry();
        QVERIFY(app.rect().contains(target));
        const QStringList covered = buttonsUnder(target, app);
        QVERIFY2(covered.isEmpty(), qPrintable(QStringLiteral("%1 at %2x%3: the snack at %4,%5 covers %6")
                                                   .arg(page)
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(target.x())
                                                   .arg(target.y())
                                                   .arg(covered.join(QStringLiteral("; ")))));
      }
      // The picture shows the snack where it comes to rest, if it is still up by then.
      (void)QTest::qWaitFor(
          [&app] {
            const QList<SnackBarFrame*> frames = visibleSnackFrames(app);
            return frames.isEmpty() || frames.first()->pos() == frames.first()->targetGeometry().topLeft();
          },
          kWait);
      LayoutChecks::grab(app, QStringLiteral("snack_%1_%2").arg(page).arg(size.width()));
      hideSnack();
    }
  }

  static void hideSnack() {
    if (SnackPresenter* presenter = snackPresenter()) presenter->hideCurrentSnack();
  }

 private slots:
  void cleanup() {
    _stack.reset();
  }

  // A message already up since the sign-in screen (the update ready to
  // install, an error, a command's "sent"), then a patient goes live on Home:
  // the card that comes is never under the message, at either size.
  void aLiveCardThatComesIsNeverUnderAMessage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    // The messages along the top outlast a sign-in; those along the bottom come on Home.
    QTest::addColumn<bool>("onSignIn");
    for (const char* kind : {"update ready", "error", "plain", "alert", "titled"}) {
      const bool onSignIn = QByteArray(kind) == "update ready" || QByteArray(kind) == "error";
      QTest::addRow("%s at 1920", kind) << kind << LayoutChecks::kFullHd << onSignIn;
      QTest::addRow("%s at 1366", kind) << kind << LayoutChecks::kLaptop << onSignIn;
    }
  }
  void aLiveCardThatComesIsNeverUnderAMessage() {
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(bool, onSignIn);
    _stack = std::make_unique<WholeConsole>();
    QVERIFY(_stack->start(size));
    DemoClinicDoctor& doctor = _stack->clinic.primary();
    QVERIFY(_stack->seenBefore(doctor.id()));
    OvraApp& app = *_stack->app;
    QPointer<QWidget> message;
    if (onSignIn) {
      QTRY_COMPARE_WITH_TIMEOUT(ConsoleStack::topScreen(), QStringLiteral("LoginScreen"), kWait);
      message = showMessage(kind);
    }
    _stack->signIn(doctor.doctor);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(find("home_add_new_patient") != nullptr, kWait);
    if (!onSignIn) message = showMessage(kind);
    QVERIFY(message);
    QTRY_VERIFY(message && message->isVisible());

    DemoLiveSessions patients(*_stack, doctor);
    const DemoLiveSession* steady = patients.play("normal", SimScenario::normal);
    QVERIFY(steady);
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
    const auto clear = [&] {
      const QList<QRect> cards = liveCardsIn(app);
      return message && message->isVisible() &&
             std::none_of(cards.cbegin(), cards.cend(), [&](const QRect& card) { return card.intersects(message->geometry()); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(clear(), "the message stands over a live card", kWait);
    LayoutChecks::grab(app, QStringLiteral("message_over_live_%1_%2").arg(kind).arg(size.width()));
    // The cards keep moving as their values come: it stays clear for a while.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
      QVERIFY(clear());
      QTest::qWait(50);
    }
    patients.simulator.stop();
  }

  void noSnackCoversAButton() {
    _stack = std::make_unique<WholeConsole>();
    QVERIFY(_stack->start());
    DemoClinicDoctor& doctor = _stack->clinic.primary();
    for (const QString& seen : {HomeWalkthrough::kCarouselShownKey, HomeWalkthrough::kSeenKey,
                                PatientsWalkthrough::kSeenKey,
                                TreatmentReportsWalkthrough::kSeenPrefix + QLatin1Char(':') + kPatient}) {
      QVERIFY(KeyValueStore::instance().defaultBox().put(seen + QLatin1Char(':') + doctor.id(), "true"));
    }
    OvraApp& app = *_stack->app;
    ConsoleStack::signIn(app, doctor.doctor);

    checkSnacksAtBothSizes(QStringLiteral("home"), {"home_add_new_patient", "home_schedule_session"});
    if (QTest::currentTestFailed()) return;

    DashboardController::to().changePage(DashboardController::settings);
    checkSnacksAtBothSizes(QStringLiteral("settings"), {"assistance_pill_session_logs", "assistance_pill_settings"});
    if (QTest::currentTestFailed()) return;
    DashboardController::to().changePage(DashboardController::sessionLogs);
    checkSnacksAtBothSizes(QStringLiteral("session_logs"), {"exportButton"});
    if (QTest::currentTestFailed()) return;

    // The patient's record, with its tabs.
    DashboardController::to().changePage(DashboardController::patients);
    ConsoleStack::clickPatientRow(app, kPatient);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(LoadingOverlay::pending() == 0 && patientController().selectedPatient().has_value(),
                             kWait);
    checkSnacksAtBothSizes(QStringLiteral("record"), {"schedule_tab_sessions", "spotlight_treatment_reports_tab",
                                                       "schedule_tab_patient_details"});
    if (QTest::currentTestFailed()) return;

    // The review of one of the patient's completed sessions, then one of its task tables.
    const QString record = patientController().selectedPatient()->data.id;
    QString instance;
    QString task;
    for (const auto& [id, each] : doctor.sessions.sessionInstances.items()) {
      if (instance.isEmpty() && each.value("patientId", std::string()) == record.toStdString() &&
          each.value("status", std::string()) == "COMPLETED") {
        instance = QString::fromStdString(id);
        task = QString::fromStdString(each["tasks"][0]["sessionTaskId"]["_id"].get<std::string>());
      }
    }
    QVERIFY(!instance.isEmpty());
    QCoro::waitFor(patientController().fetchSessionInstance(instance));
    patientController().changePatientScreenPage(2, false);
    checkSnacksAtBothSizes(QStringLiteral("review"), {"view_session_timeline_button"});
    if (QTest::currentTestFailed()) return;

    const QByteArray eye = "task_eye_final_" + task.toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(find(eye.constData()) != nullptr, kWait);
    QTest::mouseClick(static_cast<QAbstractButton*>(find(eye.constData())), Qt::LeftButton);
    checkSnacksAtBothSizes(QStringLiteral("task_table"), {"csvDownloadButton"});
    if (QTest::currentTestFailed()) return;
  }
};

QTEST_MAIN(TestSnackPlacementStack)
#include "tst_snack_placement_stack.moc"

// Each layer that may cover a page of the running console, gone round with
// Tab and Shift+Tab as a doctor's keyboard does it: the keyboard stays in the
// layer and on the live cards beside it, reaches every control of the layer
// and the live cards too in either direction, each control it is on shows it,
// a text box passes Tab on rather than typing it, and neither those keys nor
// Space and Enter reach a control of the page behind.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "core/utils/registry.h"
#include "data/models/installer_version_data.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/sessions/screens/session_timeline_drawer.h"
#include "features/spotlight_walkthrough/walkthroughs/treatment_reports_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/forced_update_dialog.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "live/mqtt_client_service.h"
#include "state/api_client_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/network_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/session_completion_service.h"
#include "state/session_report_controller.h"
#include "core/utils/link_opener.h"
#include "state/spotlight_controller.h"
#include "support/display_keys.h"
#include "support/request_log.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;

QWidget* named(QWidget& app, const char* name) { return ConsoleStack::visibleNamed(app, name); }

QString target() { return SpotlightController::to().currentTargetId().value_or(QString()); }

// The live cards and their pager, as far as they show in the window.
QList<QWidget*> liveOnShow(QWidget& app) {
  QList<QWidget*> shown;
  for (QWidget* live : LoadingOverlayWidget::keptAboveWidgets()) {
    if (!live->isVisible() || live->window() != &app) continue;
    QRect area(live->mapTo(&app, QPoint(0, 0)), live->size());
    for (QWidget* up = live->parentWidget(); up != nullptr && up != &app; up = up->parentWidget()) {
      area &= QRect(up->mapTo(&app, QPoint(0, 0)), up->size());
    }
    if (!area.isEmpty()) shown << live;
  }
  return shown;
}

bool within(const QWidget* widget, const QWidget* root) { return widget == root || root->isAncestorOf(widget); }

bool onLive(const QWidget* widget, const QList<QWidget*>& live) {
  return std::any_of(live.cbegin(), live.cend(), [widget](const QWidget* card) { return within(widget, card); });
}

// What Tab stops on: shown, enabled and taking focus by Tab, itself or through its proxy.
bool tabStop(QWidget* widget) {
  QWidget* taker = widget;
  while (taker->focusProxy() != nullptr) taker = taker->focusProxy();
  return widget->isVisible() && widget->isEnabled() && (taker->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Counts what reaches the controls of the page behind: the keys they are
// sent and the focus they are told they have, once the console has let it through.
class PageWatch final : public QObject {
 public:
  // Every control of window outside layer, the live cards and the ancestors of either.
  PageWatch(QWidget& window, QWidget* layer, const QList<QWidget*>& live) : _window(window) {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (widget->isWindow() || within(widget, layer) || widget->isAncestorOf(layer) || onLive(widget, live)) continue;
      if (std::any_of(live.cbegin(), live.cend(), [widget](const QWidget* card) { return widget->isAncestorOf(card); })) {
        continue;
      }
      widget->installEventFilter(this);
    }
  }
  QStringList reached;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::FocusIn: {
        auto* widget = static_cast<QWidget*>(watched);
        // A live card's part that has come since (an error's overlay) is a live card too.
        if (widget->isVisible() && !onLive(widget, liveOnShow(_window))) {
          reached << QStringLiteral("%1 %2 (%3)").arg(QString::number(int(event->type())), widget->objectName(),
                                                     QLatin1String(widget->metaObject()->className()));
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QWidget& _window;
};

// What each text box of the layer holds.
QMap<QPlainTextEdit*, QString> textsIn(QWidget& layer) {
  QMap<QPlainTextEdit*, QString> texts;
  for (auto* box : layer.findChildren<QPlainTextEdit*>()) texts.insert(box, box->toPlainText());
  return texts;
}

QString nameOf(const QWidget* widget) {
  return widget == nullptr ? QStringLiteral("nothing")
                           : QStringLiteral("%1 (%2)").arg(widget->objectName(), QLatin1String(widget->metaObject()->className()));
}
}  // namespace

class TestLayerKeyboardStack : public QObject {
  Q_OBJECT

  // A finished session's review, from the patient's sessions table, as the doctor opens it.
  static void openReview(QWidget& app) {
    const RequestLog requests(ApiClientController::to().client());
    DashboardController::to().changePage(DashboardController::patients);
    ConsoleStack::clickPatientRow(app, QStringLiteral("PT-1001"));
    if (QTest::currentTestFailed()) return;
    PatientDetailsRightPanelHeader* header = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          header = nullptr;
          for (auto* each : app.findChildren<PatientDetailsRightPanelHeader*>()) {
            if (each->isVisible()) header = each;
          }
          return LoadingOverlay::pending() == 0 && header != nullptr;
        }(),
        kWait);
    QTest::mouseClick(header->tab(PatientPanelValues::sessionsTab), Qt::LeftButton);
    QWidget* tabular = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tabular = named(app, "capsule_tab_tabular")) != nullptr, kWait);
    QTest::mouseClick(tabular, Qt::LeftButton);
    QAbstractButton* eye = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          for (auto* each : app.findChildren<QAbstractButton*>()) {
            if (each->objectName().startsWith(QLatin1String("session_row_view_")) && each->isVisible() && each->isEnabled()) {
              eye = each;
              return LoadingOverlay::pending() == 0;
            }
          }
          return false;
        }(),
        kWait);
    QTRY_VERIFY(reachable(app, eye));
    windowClick(app, eye);
    QTRY_VERIFY_WITH_TIMEOUT(named(app, "tabular_view_protocol") != nullptr && LoadingOverlay::pending() == 0, kWait);
    // Its answers in and drawn: the page is built anew with each, and the keyboard on a
    // control it drops goes on to the next in the window.
    QTRY_VERIFY_WITH_TIMEOUT(requests.settled(), kWait);
    QVERIFY(ConsoleStack::afterDelayOf(std::chrono::milliseconds(100)));
  }

  // The support form of the help button, as the doctor opens it.
  static void openSupportForm(QWidget& app) {
    QWidget* help = nullptr;
    QTRY_VERIFY((help = named(app, "help_floating_button")) != nullptr);
    QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {},
                      help->mapTo(&app, QPoint(help->width() - help->height() / 2, help->height() / 2)));
    QTRY_VERIFY(reachable(app, named(app, "help_option_raise_issue")));
    windowClick(app, named(app, "help_option_raise_issue"));
    QTRY_VERIFY(reachable(app, named(app, "support_issue_message")));
  }

  // Puts the layer named `cover` up; layer: the widget it stands on in the window.
  static void openLayer(WholeConsole& stack, DemoLiveSessions& patients, const DemoLiveSession& finishing,
                        const QString& cover, QPointer<QWidget>& layer) {
    QWidget& app = *stack.app;
    QWidget* shown = nullptr;
    if (cover == QLatin1String("timeline drawer")) {
      openReview(app);
      if (QTest::currentTestFailed()) return;
      // Opened from the keyboard, as the doctor who found it with Tab does.
      QWidget* open = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((open = named(app, "view_session_timeline_button")) != nullptr && open->isEnabled(), kWait);
      open->setFocus(Qt::TabFocusReason);
      QVERIFY(open->hasFocus());
      QVERIFY(tapKey(app.windowHandle(), Qt::Key_Space));
      QTRY_VERIFY_WITH_TIMEOUT((shown = app.findChild<SessionTimelineDrawer*>()) != nullptr, kWait);
    } else if (cover == QLatin1String("carousel")) {
      shown = named(app, "app_onboarding_carousel");
    } else if (cover == QLatin1String("tour")) {
      skipTheIntroduction(app);
      QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
      QTRY_VERIFY(SpotlightOverlay::of(SpotlightController::to()) != nullptr);
      shown = SpotlightOverlay::of(SpotlightController::to());
    } else if (cover == QLatin1String("completion") || cover == QLatin1String("question")) {
      auto& completion = SessionCompletionService::to();
      QVERIFY(patients.play(finishing, SimScenario::completion));
      QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      QTRY_VERIFY(reachable(app, dialog->observationPanel()->box()));
      shown = dialog;
      if (cover == QLatin1String("question")) {
        // The question the dialog raises when its typed observation would go.
        QTest::keyClicks(dialog->observationPanel()->box(), QStringLiteral("Calmer today"));
        windowClick(app, dialog->findChild<QWidget*>(QStringLiteral("clinical_observation_close")));
        QTRY_VERIFY_WITH_TIMEOUT((shown = app.findChild<ConfirmCard*>(QStringLiteral("discard_observation_confirm"))) != nullptr,
                                 kWait);
      }
    } else if (cover == QLatin1String("document")) {
      QTRY_VERIFY(reachable(app, named(app, "protocol_banner_explore")));
      windowClick(app, named(app, "protocol_banner_explore"));
      QTRY_VERIFY_WITH_TIMEOUT((shown = named(app, "resource_pdf_dialog")) != nullptr, kWait);
      // Its pages in, with their controls.
      QTRY_VERIFY_WITH_TIMEOUT(named(app, "resource_pdf_next") != nullptr, kWait);
    } else if (cover == QLatin1String("support")) {
      openSupportForm(app);
      shown = named(app, "support_issue_overlay");
    } else if (cover == QLatin1String("no internet")) {
      HomeActions::runDetached(NetworkController::to().showNoInternetDialog());
      QTRY_VERIFY_WITH_TIMEOUT((shown = named(app, "no_internet_dialog")) != nullptr, kWait);
    } else if (cover == QLatin1String("forced update")) {
      InstallerVersionData data;
      data.version = QStringLiteral("9.0.0");
      data.forceUpdateBelow = QStringLiteral("9.0.0");
      shown = openForcedUpdateDialog(&app, data);
      QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == shown->windowHandle(), kWait);
    } else {
      QFAIL("no such layer");
    }
    QVERIFY(shown);
    // What covers the window: the shown part's ancestor among the window's own children.
    while (!shown->isWindow() && shown->parentWidget() != &app) shown = shown->parentWidget();
    layer = shown;
  }

 private slots:
  // A text box shows the keyboard by its caret: steady here, or a picture taken
  // in a blink's dark half, which a loaded machine makes likely, shows none.
  void initTestCase() { QApplication::setCursorFlashTime(0); }

  void theKeyboardStaysWithTheLayerAndTheLiveCards_data() {
    QTest::addColumn<QString>("cover");
    QTest::addColumn<bool>("overHome");
    QTest::newRow("timeline drawer") << "timeline drawer" << false;
    QTest::newRow("session completed") << "completion" << true;
    QTest::newRow("question over the session completed") << "question" << true;
    QTest::newRow("first-visit carousel") << "carousel" << true;
    QTest::newRow("tour step") << "tour" << true;
    QTest::newRow("support form") << "support" << true;
    QTest::newRow("protocol document") << "document" << true;
    QTest::newRow("no internet") << "no internet" << true;
    QTest::newRow("forced update") << "forced update" << true;
  }
  void theKeyboardStaysWithTheLayerAndTheLiveCards() {
    QFETCH(QString, cover);
    QFETCH(bool, overHome);
    WholeConsole stack;
    QVERIFY(stack.serve());
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(steady && finishing);
    // A doctor on a first visit meets the carousel and the tours; any other has seen them.
    const bool guidance = cover == QLatin1String("carousel") || cover == QLatin1String("tour");
    if (!guidance) {
      QVERIFY(stack.seenBefore(doctor.id(), {TreatmentReportsWalkthrough::kSeenPrefix + QStringLiteral(":PT-1001")}));
    }
    QVERIFY(stack.wire() && stack.show());
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, doctor.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    if (guidance) {
      QTRY_VERIFY_WITH_TIMEOUT(named(app, "app_onboarding_carousel") != nullptr, kWait);
    }
    DemoLiveSessions patients(stack, doctor);
    // A live card beside the layers over Home; none away from it, where a session that ends
    // would take the doctor Home to its summary.
    if (overHome) {
      QVERIFY(patients.play(*steady, SimScenario::normal));
      QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
      ConsoleStack::showCardOf(app, steady->patientId);
      QTRY_VERIFY_WITH_TIMEOUT(ConsoleStack::onCardOf(app, steady->patientId, "session_card_terminate") != nullptr, kWait);
    }

    QPointer<QWidget> layer;
    openLayer(stack, patients, *finishing, cover, layer);
    if (QTest::currentTestFailed()) return;
    QVERIFY(layer && layer->isVisible());
    const QString screen = ConsoleStack::topScreen();
    const int page = DashboardController::to().pageIndex();
    const int patientPage = patientController().patientScreenPage();
    const QList<QWidget*> live = layer->isWindow() ? QList<QWidget*>{} : liveOnShow(app);
    QCOMPARE(!live.isEmpty(), overHome && !layer->isWindow());
    PageWatch watch(app, layer, live);
    // The keyboard is taken into the layer as it comes (a window of its own has it whole).
    QTRY_VERIFY2(onLive(QApplication::focusWidget(), live) || within(QApplication::focusWidget(), layer) ||
                     (layer->isWindow() && QGuiApplication::focusWindow() == layer->windowHandle()),
                 qPrintable(nameOf(QApplication::focusWidget())));

    QSet<QWidget*> toReach;
    for (QWidget* widget : layer->findChildren<QWidget*>()) {
      if (tabStop(widget) && widget->focusProxy() == nullptr) toReach << widget;
    }
    QVERIFY(!toReach.isEmpty());
    const QMap<QPlainTextEdit*, QString> typed = textsIn(*layer);
    bool reachedLive = false;
    QStringList unmarked;
    const int presses = int(toReach.size()) + 12;
    for (const bool backward : {false, true}) {
      const QString key = backward ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab");
      QSet<QWidget*> reached;
      // The control the keyboard was on, drawn as it was then: it must look otherwise once the keyboard has left.
      QPointer<QWidget> left;
      QImage leftFocused;
      for (int i = 0; i < presses; ++i) {
        QVERIFY(tapKey(QGuiApplication::focusWindow(), backward ? Qt::Key_Backtab : Qt::Key_Tab,
                       backward ? Qt::ShiftModifier : Qt::NoModifier));
        QWidget* at = QApplication::focusWidget();
        const bool atLive = onLive(at, live) || onLive(at, liveOnShow(app));
        QVERIFY2(within(at, layer) || atLive,
                 qPrintable(QStringLiteral("%1 press %2 of %3 put the keyboard on %4").arg(key).arg(i + 1).arg(cover, nameOf(at))));
        if (left && left != at && left->isVisible() && left->grab().toImage() == leftFocused) {
          unmarked << nameOf(left);
        }
        left = within(at, layer) ? at : nullptr;
        if (left) leftFocused = left->grab().toImage();
        reached << at;
        reachedLive = reachedLive || atLive;
      }
      for (QWidget* control : std::as_const(toReach)) {
        QVERIFY2(reached.contains(control), qPrintable(QStringLiteral("%1 never reached %2").arg(key, nameOf(control))));
      }
    }
    QCOMPARE(reachedLive, !live.isEmpty());
    unmarked.removeDuplicates();
    QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no sign of the keyboard on ") + unmarked.join(QStringLiteral(", "))));
    // Tab moved the keyboard on and typed nothing.
    QCOMPARE(textsIn(*layer), typed);

    // Space and Enter where the layer has the keyboard act there, if anywhere.
    layer->setFocus(Qt::OtherFocusReason);
    QVERIFY(tapKey(QGuiApplication::focusWindow(), Qt::Key_Space));
    QVERIFY(tapKey(QGuiApplication::focusWindow(), Qt::Key_Return));
    QVERIFY2(watch.reached.isEmpty(), qPrintable(watch.reached.join(QLatin1Char('\n'))));
    QCOMPARE(ConsoleStack::topScreen(), screen);
    QCOMPARE(DashboardController::to().pageIndex(), page);
    QCOMPARE(patientController().patientScreenPage(), patientPage);
    QVERIFY(app.findChildren<SessionTimelineDrawer*>(Qt::FindDirectChildrenOnly).size() <= 1);
    if (auto* update = qobject_cast<QDialog*>(layer.data()); update != nullptr && update->isWindow()) {
      update->done(QDialog::Rejected);
    }
    patients.simulator.stop();
  }

  // A report asked for from the keyboard in the session-completed dialog: once
  // the dialog has gone the keyboard is where it was before the dialog came,
  // not on a control of the page the doctor never went to.
  void aReportRequestLeavesTheKeyboardWhereTheDoctorWas() {
    WholeConsole stack;
    QVERIFY(stack.serve());
    int opened = 0;
    setUrlOpener([&opened](const QUrl&) {
      ++opened;
      return true;
    });
    const auto noOpener = qScopeGuard([] { setUrlOpener({}); });
    DemoClinicDoctor& doctor = *stack.clinic.doctors[0];
    const DemoLiveSession* steady = stack.live(doctor, "normal");
    const DemoLiveSession* finishing = stack.live(doctor, "completion");
    QVERIFY(steady && finishing);
    QVERIFY(stack.seenBefore(doctor.id(), {TreatmentReportsWalkthrough::kSeenPrefix + QStringLiteral(":PT-1001")}));
    QVERIFY(stack.wire() && stack.show());
    SessionReportController::to().setPollInterval(std::chrono::milliseconds(50));
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, doctor.doctor);
    QTRY_VERIFY_WITH_TIMEOUT(Registry::instance().find<MqttClientService>()->status() == MqttBrokerStatus::connected,
                             kWait);
    DemoLiveSessions patients(stack, doctor);
    QVERIFY(patients.play(*steady, SimScenario::normal));
    QTRY_VERIFY_WITH_TIMEOUT(HomeController::to().indexOfPatient(steady->patientId) >= 0, kWait);
    ConsoleStack::showCardOf(app, steady->patientId);
    QTRY_VERIFY_WITH_TIMEOUT(ConsoleStack::onCardOf(app, steady->patientId, "session_card_terminate") != nullptr, kWait);
    const QPointer<QWidget> before = QApplication::focusWidget();

    auto& completion = SessionCompletionService::to();
    QVERIFY(patients.play(*finishing, SimScenario::completion));
    QTRY_VERIFY_WITH_TIMEOUT(completion.isDialogueOpen() && completion.dialog() != nullptr, kWait);
    auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
    QTRY_VERIFY(reachable(app, dialog->observationPanel()->box()));
    QTRY_VERIFY(dialog->observationPanel()->actionButton()->isEnabled());
    const QPointer<QWidget> action = dialog->observationPanel()->actionButton();
    for (int i = 0; i < 12 && QApplication::focusWidget() != action; ++i) {
      QVERIFY(tapKey(QGuiApplication::focusWindow(), Qt::Key_Tab));
    }
    QCOMPARE(QApplication::focusWidget(), action.data());
    QVERIFY(tapKey(QGuiApplication::focusWindow(), Qt::Key_Space));
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, kWait);
    QVERIFY(!completion.isDialogueOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!SessionReportController::to().isGenerating(), kWait);
    QVERIFY2(QApplication::focusWidget() == before.data(),
             qPrintable(QStringLiteral("the keyboard was on %1, and is on %2")
                            .arg(nameOf(before), nameOf(QApplication::focusWidget()))));
    patients.simulator.stop();
  }
};

QTEST_MAIN(TestLayerKeyboardStack)

#include "tst_layer_keyboard_stack.moc"

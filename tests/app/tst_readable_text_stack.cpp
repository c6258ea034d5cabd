// Text sizes as the doctor meets them, against the demo clinic on the stand-in
// backend with a real broker and the patient simulator: at the smallest window
// the console supports nothing that is read is drawn under 11 pixels (the
// live cockpit, the day's session dialog, the details form, the first-visit
// carousel and the tour card), and the carousel and the tour card keep their
// width in the window's own scale.
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/auth/auth_navigation.h"
#include "features/home/widgets/schedule_card.h"
#include "features/patients/widgets/patient_details_tab_content.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "live/mqtt_client_service.h"
#include "live/patient_telemetry_subscriber.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/home_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/spotlight_controller.h"
#include "support/auth_screen_harness.h"
#include "support/console_stack_steps.h"
#include "support/demo_clinic.h"
#include "support/fake_analytics.h"
#include "support/layout_checks.h"
#include "support/mqtt_broker_fixture.h"
#include "support/patient_simulator.h"
#include "support/readable_text.h"
#include "support/stand_in_backend.h"
#include "support/whole_console.h"

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
const QSize kLarge(1920, 1080);
const QSize kSmall(1366, 768);

// The console on the demo clinic; seenBefore: the doctor has had the carousel and the home and patients tours.
struct Stack : WholeConsole {
  bool start(QSize windowSize, bool seenBefore) {
    return serve() && (!seenBefore || this->seenBefore(clinic.primary().id())) && wire() && show(windowSize);
  }
};

QString target() { return SpotlightController::to().currentTargetId().value_or(QString()); }

// The visible schedule card of that patient on the home page.
ScheduleCard* scheduleCardOf(QWidget& window, const QString& name) {
  for (auto* card : window.findChildren<ScheduleCard*>()) {
    if (card->isVisible() && card->row().patientName.compare(name, Qt::CaseInsensitive) == 0) return card;
  }
  return nullptr;
}

#define VERIFY_READABLE(widget)                                                                   \
  do {                                                                                            \
    const QList<ReadableText::Finding> small = ReadableText::smallerThan(*(widget));              \
    QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("\n") + ReadableText::describe(small))); \
  } while (false)

// Once laid out after a change of size or page: readable as soon as the layout has settled.
#define TRY_VERIFY_READABLE(widget)                                                                                 \
  QTRY_VERIFY2(ReadableText::smallerThan(*(widget)).isEmpty(),                                                     \
               qPrintable(QStringLiteral("\n") + ReadableText::describe(ReadableText::smallerThan(*(widget)))))
}  // namespace

class TestReadableTextStack : public QObject {
  Q_OBJECT

 private:
  static QWidget* find(QWidget& window, const char* name) { return ConsoleStack::visibleNamed(window, name); }

  // Signs the primary doctor in and plays their live session of `scenario` as `as`.
  static void signInAndPlay(Stack& stack, const char* scenario, SimScenario as, DemoLiveSession& live,
                            std::unique_ptr<DemoLiveSessions>& sessions) {
    DemoClinicDoctor& doctor = stack.clinic.primary();
    stack.signIn(doctor.doctor);
    if (QTest::currentTestFailed()) return;
    sessions = std::make_unique<DemoLiveSessions>(stack, doctor);
    const DemoLiveSession* playing = sessions->play(scenario, as);
    QVERIFY(playing != nullptr);
    live = *playing;
  }

 private slots:

  // A new doctor's carousel, then the home tour's card, while the window goes
  // from full HD to the smallest size and back: both keep their width in the
  // window's own units, and their text stays readable.
  void carouselAndTourCardFollowTheWindow() {
    Stack stack;
    QVERIFY(stack.start(kLarge, false));
    OvraApp& app = *stack.app;
    ConsoleStack::signIn(app, stack.clinic.primary().doctor);

    struct Size {
      QSize window;
      double carousel;
      double card;
    };
    // 520 and 320 units of the window's width factor (its width over 1280, at most 1.5).
    const QList<Size> sizes{{kLarge, 780, 480}, {kSmall, 520 * 1366 / 1280.0, 320 * 1366 / 1280.0}};

    QTRY_VERIFY_WITH_TIMEOUT(find(app, "app_onboarding_carousel") != nullptr, kWait);
    auto* carousel = qobject_cast<OnboardingCarouselView*>(find(app, "app_onboarding_carousel"));
    QVERIFY(carousel);
    QWidget* card = find(app, "onboarding_carousel_card");
    QVERIFY(card);
    for (const Size& size : sizes) {
      app.resize(size.window);
      QTRY_VERIFY2(qAbs(card->width() - size.carousel) <= 1,
                   qPrintable(QStringLiteral("%1 wide at %2").arg(card->width()).arg(size.window.width())));
      VERIFY_READABLE(carousel);
      // The pictures' words too.
      QWidget* picture = find(app, "onboarding_carousel_page_0");
      const double words = ReadableText::smallestSvgText(AppOnboardingCarousel::images().first(), picture->width());
      QVERIFY2(words >= ReadableText::kMinPixels, qPrintable(QString::number(words)));
    }
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_carousel"), 120);
    AuthScreenHarness::click(carousel->nextButton());
    QTRY_COMPARE(carousel->currentIndex(), 1);
    app.resize(kSmall);
    TRY_VERIFY_READABLE(carousel);
    AuthScreenHarness::click(carousel->skipButton());

    QTRY_COMPARE_WITH_TIMEOUT(target(), QStringLiteral("spotlight_home_nav_tab"), kWait);
    SpotlightOverlay* overlay = SpotlightOverlay::of(SpotlightController::to());
    QVERIFY(overlay);
    SpotlightTooltipCard* tour = overlay->card();
    QTRY_VERIFY(tour->isVisible());
    for (const Size& size : {sizes[1], sizes[0], sizes[1]}) {
      app.resize(size.window);
      QTRY_VERIFY2(qAbs(tour->boxRect().width() - size.card) <= 1,
                   qPrintable(QStringLiteral("%1 wide at %2").arg(tour->boxRect().width()).arg(size.window.width())));
      VERIFY_READABLE(tour);
      // The card stays whole inside the window.
      QVERIFY(app.rect().contains(tour->geometry().marginsRemoved(QMargins(1, 1, 1, 1))));
    }
    QTRY_VERIFY(overlay->holeRect().has_value());
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_tour_card"), 120);
  }

  // A doctor who knows the console, at 1366 by 768 with a live session: the
  // cockpit, a day's session dialog in view and edit mode and with a report
  // pill, and the details form being edited.
  void everyScreenReadableAtTheSmallestWindow() {
    Stack stack;
    QVERIFY(stack.start(kSmall, true));
    OvraApp& app = *stack.app;
    DemoLiveSession live;
    std::unique_ptr<DemoLiveSessions> simulator;
    signInAndPlay(stack, "normal", SimScenario::normal, live, simulator);
    if (QTest::currentTestFailed()) return;

    // The cockpit with the live card, its electrodes and phases drawn.
    ConsoleStack::showCardOf(app, live.patientId);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "session_card_terminate") != nullptr, kWait);
    QWidget* electrodes = find(app, "brain_impedance_ui");
    QVERIFY(electrodes);
    QVERIFY(ReadableText::smallestPaintedBy(*electrodes) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(scheduleCardOf(app, QStringLiteral("Daniel Kim")) != nullptr, kWait);
    TRY_VERIFY_READABLE(&app);
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_cockpit"), 300);
    app.resize(kSmall);

    // Today's two sessions of a patient who is not live: the wide dialog, then its edit form.
    QTest::mouseClick(scheduleCardOf(app, QStringLiteral("Daniel Kim")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "session_details_dialog") != nullptr, kWait);
    QWidget* dialog = find(app, "session_details_dialog");
    QTRY_VERIFY(find(app, "edit_session_button_0") != nullptr);
    VERIFY_READABLE(dialog);
    AuthScreenHarness::click(find(app, "edit_session_button_0"));
    QTRY_VERIFY(find(app, "current_dropdown_0") != nullptr);
    VERIFY_READABLE(dialog);
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_session_edit"), 300);
    app.resize(kSmall);
    AuthScreenHarness::click(find(app, "session_details_close"));
    QTRY_VERIFY(find(app, "edit_session_button_0") != nullptr);
    AuthScreenHarness::click(find(app, "session_details_close"));
    QTRY_VERIFY(find(app, "session_details_dialog") == nullptr);

    // The same patient's details, being edited.
    patientPanelValues().setSelectedScheduleView(PatientPanelValues::detailsTab);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "spotlight_patient_edit_button") != nullptr, kWait);
    AuthScreenHarness::click(find(app, "spotlight_patient_edit_button"));
    auto* details = app.findChild<PatientDetailsTabContent*>();
    QTRY_VERIFY(details && details->isEditing());
    TRY_VERIFY_READABLE(details);
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_details_edit"), 300);
    app.resize(kSmall);

    // Yesterday's finished session: "Insights" beside the report pill, whose label fits inside it.
    AuthScreenHarness::click(find(app, "spotlight_home_nav_tab"));
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "schedule_previous_day") != nullptr, kWait);
    AuthScreenHarness::click(find(app, "schedule_previous_day"));
    QTRY_VERIFY_WITH_TIMEOUT(scheduleCardOf(app, QStringLiteral("Daniel Kim")) != nullptr, kWait);
    QTest::mouseClick(scheduleCardOf(app, QStringLiteral("Daniel Kim")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "session_report_0") != nullptr, kWait);
    dialog = find(app, "session_details_dialog");
    auto* pill = qobject_cast<SessionReportActionButton*>(find(app, "session_report_0"));
    QVERIFY(pill);
    TRY_VERIFY_READABLE(dialog);
    QTRY_VERIFY2(pill->height() >= pill->sizeHint().height(), qPrintable(QString::number(pill->height())));
    const double label = ReadableText::smallestPaintedBy(*pill);
    QVERIFY(label > 0);
    QVERIFY2(label * 1.3 <= pill->height(), qPrintable(QStringLiteral("%1 px in %2").arg(label).arg(pill->height())));
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("readable_session_report"), 300);
  }

  // The sign-in card and the forgotten-password steps at the smallest window
  // and at full HD, with every field filled so its label floats above it:
  // nothing read is under 11 pixels and no field's label is cut.
  void signInAndPasswordScreensReadable_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1366x768") << kSmall;
    QTest::newRow("1920x1080") << kLarge;
  }
  void signInAndPasswordScreensReadable() {
    QFETCH(QSize, size);
    AuthScreenHarness h(size);
    using H = AuthScreenHarness;
    const auto verifyScreen = [&h](const QList<const char*>& fields) {
      LayoutChecks::settle();
      for (const char* name : fields) {
        QWidget* field = h.find(name);
        QVERIFY2(field, name);
        QVERIFY2(!H::textOf(field).isEmpty(), name);
        const QList<ReadableText::Finding> cut = ReadableText::cutOff(*field);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + ReadableText::describe(cut)));
      }
      VERIFY_READABLE(h.app.get());
    };
    H::replaceText(h.find("login_email"), h.f.data().doctorEmail);
    H::type(h.find("login_password"), QStringLiteral("secret"));
    verifyScreen({"login_email", "login_password"});
    if (QTest::currentTestFailed()) return;
    ConsoleStack::grabAtBothSizes(*h.app, QStringLiteral("readable_sign_in"), 100);
    h.app->resize(size);

    H::click(h.find("login_forgot_password"));
    QTRY_VERIFY(h.showsOnlyForm(QStringLiteral("forgot-email")));
    verifyScreen({"forgot_email"});
    if (QTest::currentTestFailed()) return;
    H::click(h.find("forgot_send_otp"));
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-otp")), kWait);
    VERIFY_READABLE(h.app.get());
    H::type(h.find("otp_code_field"), h.f.data().otp);
    QTRY_VERIFY_WITH_TIMEOUT(h.showsOnlyForm(QStringLiteral("forgot-reset")), kWait);
    H::type(h.find("reset_new_password"), QStringLiteral("Aa1!aaaa"));
    H::type(h.find("reset_confirm_password"), QStringLiteral("Aa1!aaaa"));
    verifyScreen({"reset_new_password", "reset_confirm_password"});
    if (QTest::currentTestFailed()) return;
    ConsoleStack::grabAtBothSizes(*h.app, QStringLiteral("readable_password_reset"), 100);
  }

  // A device error on the live card while the window changes size under the
  // cockpit: the card, its error and the pager are laid out again in the new
  // window's units, so Resume and Terminate stay whole, uncovered and readable.
  void theCockpitFollowsAResizedWindow_data() {
    QTest::addColumn<QSize>("built");
    QTest::addColumn<QSize>("resized");
    QTest::newRow("shrunk") << kLarge << kSmall;
    QTest::newRow("grown") << kSmall << kLarge;
  }
  void theCockpitFollowsAResizedWindow() {
    QFETCH(QSize, built);
    QFETCH(QSize, resized);
    Stack stack;
    QVERIFY(stack.start(built, true));
    OvraApp& app = *stack.app;
    DemoLiveSession live;
    std::unique_ptr<DemoLiveSessions> simulator;
    signInAndPlay(stack, "device-error", SimScenario::deviceError, live, simulator);
    if (QTest::currentTestFailed()) return;
    ConsoleStack::showCardOf(app, live.patientId);
    QTRY_VERIFY_WITH_TIMEOUT(find(app, "error_dialog_resume") != nullptr, kWait);

    app.resize(resized);
    const double unitsHigh = resized.height() / 1080.0;
    QWidget* pager = find(app, "home_session_pager");
    QVERIFY(pager);
    QTRY_COMPARE(pager->height(), qRound(448 * unitsHigh));
    for (const char* name : {"error_dialog_resume", "error_dialog_terminate"}) {
      QWidget* command = find(app, name);
      QVERIFY2(command, name);
      QTRY_VERIFY2(qAbs(command->height() - 44 * unitsHigh) <= 1, qPrintable(QString::number(command->height())));
      QTRY_VERIFY2(pager->rect().contains(QRect(command->mapTo(pager, QPoint(0, 0)), command->size())),
                   qPrintable(QStringLiteral("%1 outside the card").arg(name)));
      // Nothing lies over any part of it: each corner is the command's own.
      const auto coveredBy = [&app, command]() -> std::optional<QString> {
        for (const QPoint corner : {QPoint(1, 1), QPoint(command->width() - 2, 1), QPoint(1, command->height() - 2),
                                    QPoint(command->width() - 2, command->height() - 2)}) {
          QWidget* hit = app.childAt(command->mapTo(&app, corner));
          if (hit != command && !command->isAncestorOf(hit)) return hit ? hit->objectName() : QStringLiteral("nothing");
        }
        return std::nullopt;
      };
      QTRY_VERIFY2(!coveredBy(), qPrintable(QStringLiteral("%1 covered by %2").arg(name, coveredBy().value_or(QString()))));
    }
    QWidget* cockpit = find(app, "home_patient_dashboard_screen");
    QVERIFY(cockpit);
    VERIFY_READABLE(cockpit);
    ConsoleStack::grabAtBothSizes(app, QStringLiteral("cockpit_resized"), 300);
  }
};

QTEST_MAIN(TestReadableTextStack)
#include "tst_readable_text_stack.moc"

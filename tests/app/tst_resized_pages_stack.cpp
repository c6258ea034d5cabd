// Every page of the console, against the demo clinic, follows a window that is
// resized under it: built at one of the two supported sizes and resized to the
// other, it draws its text at the sizes and lays out its named parts at the
// places the same page built at that other size has. Shrunk from 1920x1080 to
// 1366x768, no page keeps the big window's fonts or cuts what it no longer fits.
#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "features/patients/screens/patient_right_panel/add_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/add_multi_session_dialog.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/reschedule_sessions_dialog.h"
#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/past_protocols_table_page.h"
#include "state/home/home_actions.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/components/clinical_observation_panel.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "features/help/widgets/help_floating_button.h"
#include "features/help/widgets/support_issue_dialog.h"
#include "kit/components/session_completion_dialog.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/live_cover.h"
#include "state/spotlight_controller.h"
#include "core/utils/design_scale.h"
#include "external/expandable_page_view/page_controller.h"
#include "features/protocols/screens/protocol_wizard.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "state/home/dashboard_controller.h"
#include "state/patients/patient_controller.h"
#include "state/patients/patient_panel_values.h"
#include "state/protocols/protocol_controller.h"
#include "state/session_completion_service.h"
#include "support/layout_checks.h"
#include "support/readable_text.h"
#include "core/services/key_value_store.h"
#include "state/api_client_controller.h"
#include "state/home/home_controller.h"
#include "support/request_log.h"
#include "support/whole_console.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <optional>

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
constexpr int kSignInPage = -1;
// Layers that may cover the whole window.
enum CoverLayer { loadingLayer, question, sidePanel, tour };
// The dialogs of a patient's sessions, the session-completed dialog, and the
// line a layer stepped aside for a patient leaves at the bottom of the window.
enum SessionDialog {
  addSession,
  addSessions,
  addSessionsSettings,
  rescheduleSessions,
  sessionCompleted,
  generateReport,
  waitNote,
  discardQuestion,
  supportForm
};

// What a page shows at one window size: the size of every run of text (by
// where it is drawn and what it says) and the box of every named part.
struct PageShot {
  QMap<QString, QList<double>> text;
  QMap<QString, QRect> parts;
  bool operator==(const PageShot&) const = default;
};

bool visibleUnder(const QWidget* widget, const QWidget* root) {
  for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
    if (!up->isVisible()) return false;
    if (up == root) return true;
  }
  return false;
}

// A named part is compared by its size where a scroll area may move it, by its
// place and size otherwise.
bool scrolls(const QWidget* widget, const QWidget* root) {
  for (const QWidget* up = widget->parentWidget(); up != nullptr && up != root; up = up->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
  }
  return false;
}

PageShot shoot(QWidget& root) {
  PageShot shot;
  // Drawing a part sends it the resize it has pending, which may make another part anew.
  QList<QPointer<QWidget>> widgets{&root};
  for (QWidget* each : root.findChildren<QWidget*>()) widgets << each;
  QMap<QString, int> names;
  for (QWidget* widget : widgets) {
    if (widget == nullptr || !visibleUnder(widget, &root)) continue;
    for (const ReadableText::Finding& run : ReadableText::paintedBy(*widget)) {
      shot.text[run.widget + QStringLiteral(" \"") + run.text + QLatin1Char('"')].append(run.pixels);
    }
    if (!widget->objectName().isEmpty() && widget != &root) ++names[widget->objectName()];
  }
  for (QWidget* widget : widgets) {
    if (widget == nullptr || widget == &root || !visibleUnder(widget, &root) || names.value(widget->objectName()) != 1) {
      continue;
    }
    const QRect box = LayoutChecks::rectIn(widget, &root);
    shot.parts.insert(widget->objectName(), scrolls(widget, &root) ? QRect(QPoint(), box.size()) : box);
  }
  for (QList<double>& sizes : shot.text) std::sort(sizes.begin(), sizes.end());
  return shot;
}

// The page once its answers are in and its layout stands: every request is
// answered and handled, nothing waits under the loading layer, it shows text, and two shots with a layout pass
// between them agree.
// What the console under test asked of the backend and has handled.
std::unique_ptr<RequestLog> g_requests;

// A page that moves to its new size (a wizard's page view growing or
// shrinking to its page) is not standing until the move is over; spinners
// turn for ever and are not waited for.
bool moving(const QWidget& root) {
  const auto animations = root.findChildren<QAbstractAnimation*>();
  return std::any_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation* animation) {
    return animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1;
  });
}

bool steadyShot(QWidget& root, PageShot& shot) {
  std::optional<PageShot> last;
  return QTest::qWaitFor(
      [&] {
        if (LoadingOverlay::pending() != 0 || (g_requests && !g_requests->settled()) || moving(root)) return false;
        LayoutChecks::settle();
        PageShot now = shoot(root);
        const bool same = !now.text.isEmpty() && last && *last == now;
        last = std::move(now);
        if (same) shot = *last;
        return same;
      },
      kWait);
}

// What differs between the page resized and the page built at that size;
// empty when they agree. Parts and texts only one of them shows (a clock, a
// name cut to the width) are left out, but most must be common to both.
QString differences(const PageShot& resized, const PageShot& built) {
  QStringList found;
  int texts = 0;
  for (auto it = built.text.cbegin(); it != built.text.cend(); ++it) {
    if (!resized.text.contains(it.key())) continue;
    ++texts;
    if (resized.text.value(it.key()) != it.value()) {
      QStringList was;
      QStringList is;
      for (double px : resized.text.value(it.key())) was << QString::number(px);
      for (double px : it.value()) is << QString::number(px);
      found << QStringLiteral("text %1: %2 px resized, %3 px built").arg(it.key().left(90), was.join(','), is.join(','));
    }
  }
  int parts = 0;
  for (auto it = built.parts.cbegin(); it != built.parts.cend(); ++it) {
    if (!resized.parts.contains(it.key())) continue;
    ++parts;
    const QRect a = resized.parts.value(it.key());
    const QRect b = it.value();
    // A pixel either way: the two layouts round their design units apart.
    const bool same = qAbs(a.x() - b.x()) <= 2 && qAbs(a.y() - b.y()) <= 2 && qAbs(a.width() - b.width()) <= 2 &&
                      qAbs(a.height() - b.height()) <= 2;
    if (!same) {
      found << QStringLiteral("part %1: %2,%3 %4x%5 resized, %6,%7 %8x%9 built")
                   .arg(it.key())
                   .arg(a.x())
                   .arg(a.y())
                   .arg(a.width())
                   .arg(a.height())
                   .arg(b.x())
                   .arg(b.y())
                   .arg(b.width())
                   .arg(b.height());
    }
  }
  if (texts * 2 < built.text.size()) {
    found << QStringLiteral("only %1 of %2 texts are common to both").arg(texts).arg(built.text.size());
  }
  if (parts * 2 < built.parts.size()) {
    found << QStringLiteral("only %1 of %2 parts are common to both").arg(parts).arg(built.parts.size());
  }
  return found.join(QLatin1Char('\n'));
}
}  // namespace

class TestResizedPagesStack : public QObject {
  Q_OBJECT

  // The console started at size and, but for the sign-in page, signed in with
  // the first-visit guidance already seen, showing page (on the patients page,
  // a patient's record at that view).
  static QWidget* open(WholeConsole& stack, QSize size, int page, const QString& view) {
    if (!stack.start()) return nullptr;
    g_requests = std::make_unique<RequestLog>(ApiClientController::to().client());
    const QString id = stack.clinic.primary().id();
    for (const QString& seen : {HomeWalkthrough::kCarouselShownKey, HomeWalkthrough::kSeenKey, PatientsWalkthrough::kSeenKey}) {
      if (!KeyValueStore::instance().defaultBox().put(seen + QLatin1Char(':') + id, "true")) return nullptr;
    }
    stack.app->resize(size);
    if (page == kSignInPage) {
      if (!QTest::qWaitFor([] { return ConsoleStack::topScreen() == QLatin1String("LoginScreen"); }, kWait)) return nullptr;
      return stack.app.get();
    }
    ConsoleStack::signIn(*stack.app, stack.clinic.primary().doctor);
    if (QTest::currentTestFailed()) return nullptr;
    // The doctor's live sessions are listed, so the home page shows their cards; it is
    // shot once they are all in, not before the list's records have come.
    const auto live = std::count_if(stack.clinic.live.cbegin(), stack.clinic.live.cend(),
                                    [&id](const DemoLiveSession& session) { return session.doctorId == id; });
    if (!QTest::qWaitFor([live] { return HomeController::to().activePatients().size() == live; }, kWait)) return nullptr;
    DashboardController::to().changePage(page);
    if (page == DashboardController::patients && !openPatientView(*stack.app, view)) return nullptr;
    QWidget* shown = nullptr;
    const QString name = QString::fromLatin1(page == DashboardController::home ? "home_page"
                                             : page == DashboardController::patients ? "patients_page"
                                             : page == DashboardController::resources ? "resources_page"
                                             : page == DashboardController::sessionLogs ? "session_logs_page"
                                             : page == DashboardController::settings ? "settings_page"
                                             : page == DashboardController::gettingStarted ? "getting_started_page"
                                                                                           : "whats_new_page");
    if (!QTest::qWaitFor(
            [&] {
              shown = ConsoleStack::visibleNamed(*stack.app, name.toLatin1().constData());
              return shown != nullptr;
            },
            kWait)) {
      return nullptr;
    }
    return shown;
  }

  // A patient's record at that view: a tab of a patient on a protocol
  // ("details", "sessions", "sessions table", "reports"), a session review
  // opened from the table ("review"), or a step of the protocol wizard of a
  // patient on none ("wizard types", "wizard assessments", "wizard review",
  // "wizard instant", "wizard entire").
  static bool openPatientView(QWidget& window, const QString& view) {
    const bool wizard = view.startsWith(QLatin1String("wizard"));
    ConsoleStack::clickPatientRow(window, wizard ? QStringLiteral("PT-1005") : QStringLiteral("PT-1001"));
    if (QTest::currentTestFailed()) return false;
    if (wizard) return openWizardStep(window, view);
    PatientDetailsRightPanelHeader* header = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              header = nullptr;
              for (auto* each : window.findChildren<PatientDetailsRightPanelHeader*>()) {
                if (each->isVisible()) header = each;
              }
              return LoadingOverlay::pending() == 0 && header != nullptr;
            },
            kWait)) {
      return false;
    }
    const int tab = view == QLatin1String("details")   ? PatientPanelValues::detailsTab
                    : view == QLatin1String("reports") ? PatientPanelValues::reportsTab
                                                       : PatientPanelValues::sessionsTab;
    QTest::mouseClick(header->tab(tab), Qt::LeftButton);
    if (!view.startsWith(QLatin1String("sessions")) && view != QLatin1String("review") &&
        view != QLatin1String("past protocols")) {
      return true;
    }
    QWidget* tabular = nullptr;
    if (!QTest::qWaitFor([&] { return (tabular = ConsoleStack::visibleNamed(window, "capsule_tab_tabular")) != nullptr; },
                         kWait)) {
      return false;
    }
    if (view == QLatin1String("sessions")) return true;
    if (view == QLatin1String("past protocols")) {
      auto* details = window.findChild<BuildPatientDetails*>();
      if (details == nullptr) return false;
      HomeActions::runDetached(details->onViewPastProtocols());
      return QTest::qWaitFor(
          [&] {
            for (auto* each : window.findChildren<PastProtocolsTablePage*>()) {
              if (each->isVisible() && each->body() != nullptr) return LoadingOverlay::pending() == 0;
            }
            return false;
          },
          kWait);
    }
    QTest::mouseClick(tabular, Qt::LeftButton);
    if (view == QLatin1String("sessions table")) return true;
    // The first past session that can be viewed, once the table has its rows.
    QAbstractButton* eye = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              for (auto* each : window.findChildren<QAbstractButton*>()) {
                if (each->objectName().startsWith(QLatin1String("session_row_view_")) && each->isVisible() &&
                    each->isEnabled()) {
                  eye = each;
                  return LoadingOverlay::pending() == 0;
                }
              }
              return false;
            },
            kWait)) {
      return false;
    }
    eye->click();
    return QTest::qWaitFor([&] { return ConsoleStack::visibleNamed(window, "tabular_view_protocol") != nullptr; }, kWait);
  }

  // The wizard of a patient on no protocol, moved to the step named by view.
  static bool openWizardStep(QWidget& window, const QString& view) {
    auto* wizard = qobject_cast<ProtocolWizard*>(ConsoleStack::visibleNamed(window, "protocol_wizard"));
    if (!QTest::qWaitFor(
            [&] {
              wizard = qobject_cast<ProtocolWizard*>(ConsoleStack::visibleNamed(window, "protocol_wizard"));
              return LoadingOverlay::pending() == 0 && wizard != nullptr && wizard->page(0) != nullptr;
            },
            kWait)) {
      return false;
    }
    const auto press = [&](int onPage, const char* key) {
      QWidget* page = wizard->page(onPage);
      auto* button = page ? page->findChild<QAbstractButton*>(QString::fromLatin1(key)) : nullptr;
      if (button == nullptr) return false;
      button->click();
      return true;
    };
    const auto shown = [&](int index) {
      return QTest::qWaitFor(
          [&] {
            return qRound(protocolController().pageController().page()) == index && wizard->page(index) != nullptr &&
                   wizard->page(index)->isVisible();
          },
          kWait);
    };
    if (view == QLatin1String("wizard types")) return true;
    if (view == QLatin1String("wizard instant")) return press(0, "add_single_session") && shown(ProtocolWizard::kInstantSessionPage);
    if (view == QLatin1String("wizard entire")) {
      return press(0, "set_entire_treatment_protocol") && shown(ProtocolWizard::kEntireProtocolPage);
    }
    protocolController().changeProtocolStepPatientDetails(1, 0);
    if (!shown(1)) return false;
    if (view == QLatin1String("wizard assessments")) return true;
    return press(1, "skip_assessment_continue") && shown(2);
  }

  // Types an observation and puts the cursor back over part of it, as a doctor
  // who is still writing leaves it.
  static void typeObservation(QPlainTextEdit* box, const QString& text) {
    QTest::keyClicks(box, text);
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(7);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
  }

  // A dialog of the patient's sessions, opened over the record as its menu and
  // button open it; the session-completed dialog as a live session's end opens
  // it, and the observation of a session's report, each with an observation
  // typed and the cursor put back into it; the wait line of a window-wide
  // layer stepped aside.
  static QWidget* openSessionDialog(QWidget& window, int which) {
    if (which == sessionCompleted) {
      SessionData data;
      data.sessionDuration = 20;
      data.eegRequired = true;
      auto& completion = SessionCompletionService::to();
      if (!completion.showSessionCompletionDialogue(QStringLiteral("chloe"), QStringLiteral("p-1003"),
                                                    QStringLiteral("PT-1003"), QStringLiteral("park"), data,
                                                    QStringLiteral("instance-1003"))) {
        return nullptr;
      }
      auto* dialog = qobject_cast<SessionCompletionDialog*>(completion.dialog());
      if (dialog == nullptr) return nullptr;
      typeObservation(dialog->observationPanel()->box(), QStringLiteral("Calmer today; slept well after the session"));
      return dialog;
    }
    if (which == discardQuestion) {
      // The question the session-completed dialog raises when its typed observation would go.
      auto* dialog = qobject_cast<SessionCompletionDialog*>(openSessionDialog(window, sessionCompleted));
      if (dialog == nullptr) return nullptr;
      dialog->observationPanel()->closeButton()->click();
      QWidget* card = nullptr;
      const auto asked = [&] {
        return (card = window.findChild<QWidget*>(QStringLiteral("discard_observation_confirm"))) != nullptr;
      };
      return QTest::qWaitFor(asked, kWait) ? card : nullptr;
    }
    if (which == supportForm) {
      openRaiseAnIssueDialog(&window);
      return window.findChild<SupportIssueDialog*>();
    }
    if (which == generateReport) {
      auto* dialog = GenerateSessionReportDialog::showOver(&window, QString());
      typeObservation(dialog->observationPanel()->box(), QStringLiteral("Slept well; no headache after the session"));
      return dialog;
    }
    if (which == waitNote) {
      auto* cover = new QWidget(&window);
      cover->setGeometry(window.rect());
      cover->show();
      (new LiveCover(cover, nullptr))
          ->setSteppedAside(true, QStringLiteral("The introduction waits while a patient on Home needs your attention."));
      return window.findChild<QLabel*>(QStringLiteral("cover_wait_note"), Qt::FindDirectChildrenOnly);
    }
    if (which == addSession) {
      return AddSessionDialog::showOver(&window, {patientController().patientSessionsV3(),
                                                  [](double, int, bool, QDateTime) -> QCoro::Task<bool> { co_return true; }});
    }
    if (which == rescheduleSessions) {
      return RescheduleSessionsDialog::showOver(
          &window, {patientController().patientSessionsV3(), [](QList<CreateSessionPlanDTO>) -> QCoro::Task<> { co_return; }});
    }
    auto* dialog = AddMultiSessionDialog::showOver(
        &window, {patientController().patientSessionsV3(), [](QList<CreateSessionPlanDTO>) -> QCoro::Task<bool> {
                    co_return true;
                  }});
    if (which == addSessionsSettings) {
      auto* count = dialog->findChild<QLineEdit*>(QStringLiteral("sessions_count_field"));
      if (count == nullptr) return nullptr;
      count->setText(QStringLiteral("3"));
      dialog->_nextFromTotal();
      if (dialog->currentStep() != 1) return nullptr;
    }
    return dialog;
  }

  // What a doctor would see wrong in a dialog: text cut by the edge of what
  // draws it, two of its controls one over the other, or the dialog against the
  // window's edge.
  static QString dialogFaults(QWidget& window, QWidget& dialog) {
    QStringList faults;
    const QString cut = ReadableText::describe(ReadableText::cutOff(dialog, 1.0));
    if (!cut.isEmpty()) faults << cut;
    QList<QWidget*> controls;
    for (auto* control : dialog.findChildren<QAbstractButton*>()) {
      if (visibleUnder(control, &dialog)) controls << control;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i])) continue;
        const QRect a = LayoutChecks::rectIn(controls[i], &dialog);
        const QRect b = LayoutChecks::rectIn(controls[j], &dialog);
        if (a.intersects(b)) {
          faults << QStringLiteral("%1 and %2 overlap").arg(controls[i]->objectName(), controls[j]->objectName());
        }
      }
    }
    const QRect box = LayoutChecks::rectIn(&dialog, &window);
    const int margin = qRound(16 * DesignScale::scaleRadius());
    if (box.right() > window.width() - 1 - margin || box.top() < 0 || box.bottom() >= window.height()) {
      faults << QStringLiteral("dialog at %1,%2 %3x%4 against the edge of the %5x%6 window")
                    .arg(box.x())
                    .arg(box.y())
                    .arg(box.width())
                    .arg(box.height())
                    .arg(window.width())
                    .arg(window.height());
    }
    return faults.join(QLatin1Char('\n'));
  }

  // What the doctor entered in a dialog's text boxes and where the cursor and
  // focus stand: a dialog that follows a resize keeps them as they were.
  static QString entered(QWidget& dialog) {
    QStringList out;
    for (auto* box : dialog.findChildren<QPlainTextEdit*>()) {
      out << QStringLiteral("%1 \"%2\" cursor %3-%4%5")
                 .arg(box->objectName(), box->toPlainText())
                 .arg(box->textCursor().anchor())
                 .arg(box->textCursor().position())
                 .arg(dialog.window()->focusWidget() == box ? QStringLiteral(" focused") : QString());
    }
    return out.join(QLatin1Char('\n'));
  }

  // The dialog opened at `built`, then the window resized to `other` and back.
  static bool shootDialog(QSize built, QSize other, int which, PageShot& atBuilt, PageShot& resized, PageShot& back,
                          QStringList& faults, const QString& name) {
    WholeConsole stack;
    if (open(stack, built, DashboardController::patients, QStringLiteral("sessions")) == nullptr) return false;
    QPointer<QWidget> dialog = openSessionDialog(*stack.app, which);
    // Where it stands in the window is compared too: a line along the bottom is placed, not laid out.
    const auto placed = [&](PageShot& shot) {
      shot.parts.insert(QStringLiteral("(the dialog in the window)"), LayoutChecks::rectIn(dialog, stack.app.get()));
    };
    if (dialog == nullptr || !steadyShot(*dialog, atBuilt)) return false;
    placed(atBuilt);
    faults << dialogFaults(*stack.app, *dialog);
    const QString typed = entered(*dialog);
    LayoutChecks::grab(*stack.app, name + QStringLiteral("_built"));
    stack.app->resize(other);
    if (!steadyShot(*dialog, resized)) return false;
    placed(resized);
    faults << dialogFaults(*stack.app, *dialog);
    if (entered(*dialog) != typed) {
      faults << QStringLiteral("entered before the resize:\n%1\nafter it:\n%2").arg(typed, entered(*dialog));
    }
    LayoutChecks::grab(*stack.app, name + QStringLiteral("_resized"));
    stack.app->resize(built);
    if (!steadyShot(*dialog, back)) return false;
    placed(back);
    LayoutChecks::grab(*stack.app, name + QStringLiteral("_back"));
    stack.app->hide();
    return true;
  }

  // The page built at `built`, then the window resized to `other`.
  static bool shootBoth(QSize built, QSize other, int page, const QString& view, PageShot& atBuilt, PageShot& resized,
                        const QString& name) {
    WholeConsole stack;
    QWidget* root = open(stack, built, page, view);
    if (root == nullptr) return false;
    // The page's own answers (schedule, sessions, documents) arrive and are drawn first.
    if (!steadyShot(*root, atBuilt)) return false;
    LayoutChecks::grab(*stack.app, name + QStringLiteral("_built"));
    stack.app->resize(other);
    if (!steadyShot(*root, resized)) return false;
    LayoutChecks::grab(*stack.app, name + QStringLiteral("_resized"));
    // Out of sight before it goes: a page that rebuilds itself when hidden must not do so mid-teardown.
    stack.app->hide();
    return true;
  }

 private slots:

  void aResizedPageMatchesThePageBuiltAtThatSize_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("view");
    QTest::newRow("sign-in") << kSignInPage << QString();
    QTest::newRow("home schedule") << int(DashboardController::home) << QString();
    QTest::newRow("getting started") << int(DashboardController::gettingStarted) << QString();
    QTest::newRow("settings") << int(DashboardController::settings) << QString();
    QTest::newRow("session logs") << int(DashboardController::sessionLogs) << QString();
    QTest::newRow("resources") << int(DashboardController::resources) << QString();
    QTest::newRow("what's new") << int(DashboardController::whatsNew) << QString();
    for (const char* view : {"details", "sessions", "past protocols", "sessions table", "reports", "review", "wizard types",
                             "wizard assessments", "wizard review", "wizard instant", "wizard entire"}) {
      QTest::newRow(qPrintable(QStringLiteral("patient ") + QString::fromLatin1(view)))
          << int(DashboardController::patients) << QString::fromLatin1(view);
    }
  }
  void aResizedPageMatchesThePageBuiltAtThatSize() {
    QFETCH(int, page);
    QFETCH(QString, view);
    const QString name = QStringLiteral("resized_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    PageShot large;
    PageShot largeToSmall;
    QVERIFY(shootBoth(LayoutChecks::kFullHd, LayoutChecks::kLaptop, page, view, large, largeToSmall, name + "_large"));
    PageShot small;
    PageShot smallToLarge;
    QVERIFY(shootBoth(LayoutChecks::kLaptop, LayoutChecks::kFullHd, page, view, small, smallToLarge, name + "_small"));
    QVERIFY(!large.text.isEmpty() && !small.text.isEmpty());
    const QString shrunk = differences(largeToSmall, small);
    const QString grown = differences(smallToLarge, large);
    QVERIFY2(shrunk.isEmpty(), qPrintable(QStringLiteral("shrunk from 1920x1080:\n") + shrunk));
    QVERIFY2(grown.isEmpty(), qPrintable(QStringLiteral("grown from 1366x768:\n") + grown));
  }

  // A layer that covers the window (the loading layer, a question's dim, a
  // side panel's dim, a tour) covers all of it, and keeps its card inside it
  // (a tour, its hole around its target), however the window is resized
  // while it is up.
  void aCoveringLayerCoversTheResizedWindow_data() {
    QTest::addColumn<int>("layer");
    QTest::newRow("loading layer") << int(loadingLayer);
    QTest::newRow("question") << int(question);
    QTest::newRow("add-session panel") << int(sidePanel);
    QTest::newRow("tour") << int(tour);
  }
  void aCoveringLayerCoversTheResizedWindow() {
    QFETCH(int, layer);
    WholeConsole stack;
    // A patient with enough sessions is offered the treatment-reports tour on the record.
    QVERIFY(open(stack, LayoutChecks::kFullHd, layer == tour ? DashboardController::patients : DashboardController::home,
                 layer == tour ? QStringLiteral("sessions") : QString()));
    auto& spotlight = SpotlightController::to();
    std::optional<QCoro::Task<std::optional<bool>>> asked;
    QWidget* card = nullptr;
    QWidget* cover = nullptr;
    if (layer == question) {
      asked.emplace(askConfirm(stack.app.get(), QStringLiteral("resize_question"), QStringLiteral("Leave?"),
                               QStringLiteral("Nothing is lost."), QStringLiteral("No"), QStringLiteral("Yes")));
      QTRY_VERIFY((card = stack.app->findChild<QWidget*>(QStringLiteral("resize_question"))) != nullptr);
      cover = card->parentWidget();
    } else if (layer == tour) {
      QTRY_VERIFY_WITH_TIMEOUT(SpotlightOverlay::of(spotlight) && SpotlightOverlay::of(spotlight)->holeRect(), kWait);
      cover = SpotlightOverlay::of(spotlight);
    } else if (layer == sidePanel) {
      card = AddSessionDialog::showOver(stack.app.get(), {{}, [](double, int, bool, QDateTime) -> QCoro::Task<bool> {
                                          co_return true;
                                        }});
      cover = card->parentWidget();
    } else {
      LoadingOverlay::show();
      cover = stack.app->findChild<QWidget*>(QStringLiteral("loading_overlay"));
    }
    // The loading layer outlives this console: a failed check must not leave it up for the next.
    const auto lifted = qScopeGuard([layer] {
      if (layer == loadingLayer) LoadingOverlay::dismissAll();
    });
    QVERIFY(cover != nullptr && cover->isVisible());
    for (const QSize size : {LayoutChecks::kLaptop, LayoutChecks::kFullHd, LayoutChecks::kLaptop}) {
      stack.app->resize(size);
      QTRY_COMPARE(stack.app->size(), size);
      QTRY_COMPARE(LayoutChecks::rectIn(cover, stack.app.get()), stack.app->rect());
      if (card != nullptr) QTRY_VERIFY(stack.app->rect().contains(LayoutChecks::rectIn(card, stack.app.get())));
      if (layer == tour) {
        // The hole is cut around the target where the resized window has put it.
        const auto hole = [&spotlight]() -> QRect {
          const std::optional<QRectF>& cut = SpotlightOverlay::of(spotlight)->holeRect();
          return cut ? cut->toAlignedRect() : QRect();
        };
        const auto aroundTarget = [&stack, &spotlight]() -> QRect {
          QWidget* target = SpotlightController::findTarget(spotlight.currentTargetId().value_or(QString()));
          if (target == nullptr) return QRect(-1, -1, 0, 0);
          const double grow = 8 * DesignScale::scaleRadius();
          return QRectF(LayoutChecks::rectIn(target, stack.app.get())).adjusted(-grow, -grow, grow, grow).toAlignedRect();
        };
        QTRY_COMPARE(hole(), aroundTarget());
      }
    }
    if (layer == question) {
      QTest::mouseClick(stack.app->findChild<QAbstractButton*>(QStringLiteral("resize_question_no")), Qt::LeftButton);
      QTRY_VERIFY(asked->isReady());
    }
    stack.app->hide();
  }

  // A dialog open while the window is resized looks as the same dialog opened
  // at that size does, at either size, and as it was once the window is back
  // at the size it opened at: nothing in it cut or one control over another,
  // it keeps clear of the window's edge, and what the doctor typed stays, with
  // the cursor and the focus where they were.
  void aDialogFollowsTheResizedWindow_data() {
    QTest::addColumn<int>("dialog");
    QTest::newRow("add session") << int(addSession);
    QTest::newRow("add sessions: count") << int(addSessions);
    QTest::newRow("add sessions: settings") << int(addSessionsSettings);
    QTest::newRow("reschedule sessions") << int(rescheduleSessions);
    QTest::newRow("session completed") << int(sessionCompleted);
    QTest::newRow("generate report") << int(generateReport);
    QTest::newRow("wait note") << int(waitNote);
    QTest::newRow("question over the session completed") << int(discardQuestion);
    QTest::newRow("support form") << int(supportForm);
  }
  void aDialogFollowsTheResizedWindow() {
    QFETCH(int, dialog);
    const QString name = QStringLiteral("dialog_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    PageShot large;
    PageShot largeToSmall;
    PageShot largeAgain;
    QStringList faults;
    QVERIFY(shootDialog(LayoutChecks::kFullHd, LayoutChecks::kLaptop, dialog, large, largeToSmall, largeAgain, faults,
                        name + QStringLiteral("_large")));
    PageShot small;
    PageShot smallToLarge;
    PageShot smallAgain;
    QVERIFY(shootDialog(LayoutChecks::kLaptop, LayoutChecks::kFullHd, dialog, small, smallToLarge, smallAgain, faults,
                        name + QStringLiteral("_small")));
    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    const QString shrunk = differences(largeToSmall, small);
    const QString grown = differences(smallToLarge, large);
    QVERIFY2(shrunk.isEmpty(), qPrintable(QStringLiteral("shrunk from 1920x1080:\n") + shrunk));
    QVERIFY2(grown.isEmpty(), qPrintable(QStringLiteral("grown from 1366x768:\n") + grown));
    // Back at the size it opened at, it is the dialog it was.
    const QString largeTrip = differences(largeAgain, large);
    const QString smallTrip = differences(smallAgain, small);
    QVERIFY2(largeTrip.isEmpty(), qPrintable(QStringLiteral("1920x1080 to 1366x768 and back:\n") + largeTrip));
    QVERIFY2(smallTrip.isEmpty(), qPrintable(QStringLiteral("1366x768 to 1920x1080 and back:\n") + smallTrip));
  }

  // The past protocols list takes the record's card down to its bottom, at
  // either size, rather than a short scrolling box above an empty card.
  void thePastProtocolsListReachesTheBottomOfTheRecord_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void thePastProtocolsListReachesTheBottomOfTheRecord() {
    QFETCH(QSize, size);
    WholeConsole stack;
    QVERIFY(open(stack, size, DashboardController::patients, QStringLiteral("past protocols")));
    QWidget* list = nullptr;
    QWidget* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = ConsoleStack::visibleNamed(*stack.app, "past_session_list")) != nullptr &&
                                 (card = ConsoleStack::visibleNamed(*stack.app, "patient_details_card")) != nullptr,
                             kWait);
    LayoutChecks::settle();
    const QRect shown = LayoutChecks::rectIn(list, stack.app.get());
    const QRect holder = LayoutChecks::rectIn(card, stack.app.get());
    LayoutChecks::grab(*stack.app, QStringLiteral("past_protocols_list"));
    QVERIFY2(holder.bottom() - shown.bottom() <= 2,
             qPrintable(QStringLiteral("list ends at %1, the card at %2").arg(shown.bottom()).arg(holder.bottom())));
  }

  // The session-logs and settings pages share one header: switching between
  // them moves nothing of it, at either size.
  void theAssistancePagesShareTheirHeader_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void theAssistancePagesShareTheirHeader() {
    QFETCH(QSize, size);
    WholeConsole stack;
    QWidget* logs = open(stack, size, DashboardController::sessionLogs, QString());
    QVERIFY(logs);
    PageShot standing;
    QVERIFY(steadyShot(*logs, standing));
    struct Header {
      QRect title;
      QRect pills;
      int titlePx = 0;
      int groupPx = 0;
    };
    const auto headerOf = [&stack](QWidget* page) {
      Header header;
      QWidget* title = nullptr;
      QWidget* pills = nullptr;
      QWidget* group = nullptr;
      for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (widget->objectName() == QLatin1String("assistance_header_title")) title = widget;
        if (widget->objectName() == QLatin1String("assistance_page_pills")) pills = widget;
        if (widget->objectName() == QLatin1String("assistance_header_group")) group = widget;
      }
      if (title == nullptr || pills == nullptr || group == nullptr) return header;
      header.title = LayoutChecks::rectIn(title, stack.app.get());
      header.pills = LayoutChecks::rectIn(pills, stack.app.get());
      header.titlePx = title->font().pixelSize();
      header.groupPx = group->font().pixelSize();
      return header;
    };
    const Header onLogs = headerOf(logs);
    QVERIFY(onLogs.titlePx > 0);
    DashboardController::to().changePage(DashboardController::settings);
    QWidget* settings = nullptr;
    QTRY_VERIFY((settings = ConsoleStack::visibleNamed(*stack.app, "settings_page")) != nullptr);
    QVERIFY(steadyShot(*settings, standing));
    const Header onSettings = headerOf(settings);
    QCOMPARE(onSettings.titlePx, onLogs.titlePx);
    QCOMPARE(onSettings.groupPx, onLogs.groupPx);
    QCOMPARE(onSettings.title.topLeft(), onLogs.title.topLeft());
    QCOMPARE(onSettings.title.height(), onLogs.title.height());
    QCOMPARE(onSettings.pills, onLogs.pills);
  }
};

QTEST_MAIN(TestResizedPagesStack)
#include "tst_resized_pages_stack.moc"

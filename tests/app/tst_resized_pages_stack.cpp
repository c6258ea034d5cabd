// Every page of the console, against the demo clinic, follows a window that is
// resized under it: built at one of the two supported sizes and resized to the
// other, it draws its text at the sizes and lays out its named parts at the
// places the same page built at that other size has. Shrunk from 1920x1080 to
// 1366x768, no page keeps the big window's fonts or cuts what it no longer fits.
#include <QAbstractScrollArea>
#include <QListView>
#include <QMap>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "features/patients/widgets/build_patient_view_left_section.h"
#include "features/patients/widgets/patient_details_right_panel_header.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/walkthroughs/patients_walkthrough.h"
#include "state/home/dashboard_controller.h"
#include "state/patients/patient_panel_values.h"
#include "support/layout_checks.h"
#include "support/readable_text.h"
#include "core/services/key_value_store.h"
#include "state/api_client_controller.h"
#include "state/home/home_controller.h"
#include "support/request_log.h"
#include "support/whole_console.h"

#include <algorithm>
#include <optional>

namespace {
constexpr int kWait = ConsoleStack::kWaitMs;
constexpr int kSignInPage = -1;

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
  QList<QWidget*> widgets{&root};
  widgets += root.findChildren<QWidget*>();
  QMap<QString, int> names;
  for (QWidget* widget : widgets) {
    if (!visibleUnder(widget, &root)) continue;
    for (const ReadableText::Finding& run : ReadableText::paintedBy(*widget)) {
      shot.text[run.widget + QStringLiteral(" \"") + run.text + QLatin1Char('"')].append(run.pixels);
    }
    if (!widget->objectName().isEmpty() && widget != &root) ++names[widget->objectName()];
  }
  for (QWidget* widget : widgets) {
    if (widget == &root || !visibleUnder(widget, &root) || names.value(widget->objectName()) != 1) continue;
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

bool steadyShot(QWidget& root, PageShot& shot) {
  std::optional<PageShot> last;
  return QTest::qWaitFor(
      [&] {
        if (LoadingOverlay::pending() != 0 || (g_requests && !g_requests->settled())) return false;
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
  // the first-visit guidance already seen, showing page.
  static QWidget* open(WholeConsole& stack, QSize size, int page) {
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
    if (page == DashboardController::patients && !openFirstPatientDetails(*stack.app)) return nullptr;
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

  // The first patient of the list, on the record's details tab.
  static bool openFirstPatientDetails(QWidget& window) {
    auto* left = window.findChild<BuildPatientViewLeftSection*>();
    if (left == nullptr) return false;
    QListView* view = left->listView();
    if (!QTest::qWaitFor([view] { return view->isVisible() && view->model()->rowCount() > 0; }, kWait)) return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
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
    QTest::mouseClick(header->tab(PatientPanelValues::detailsTab), Qt::LeftButton);
    return true;
  }

  // The page built at `built`, then the window resized to `other`.
  static bool shootBoth(QSize built, QSize other, int page, PageShot& atBuilt, PageShot& resized,
                        const QString& name) {
    WholeConsole stack;
    QWidget* root = open(stack, built, page);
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
    QTest::newRow("sign-in") << kSignInPage;
    QTest::newRow("home schedule") << int(DashboardController::home);
    QTest::newRow("getting started") << int(DashboardController::gettingStarted);
    QTest::newRow("settings") << int(DashboardController::settings);
    QTest::newRow("session logs") << int(DashboardController::sessionLogs);
    QTest::newRow("resources") << int(DashboardController::resources);
    QTest::newRow("what's new") << int(DashboardController::whatsNew);
    QTest::newRow("patient details") << int(DashboardController::patients);
  }
  void aResizedPageMatchesThePageBuiltAtThatSize() {
    QFETCH(int, page);
    const QString name = QStringLiteral("resized_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    PageShot large;
    PageShot largeToSmall;
    QVERIFY(shootBoth(LayoutChecks::kFullHd, LayoutChecks::kLaptop, page, large, largeToSmall, name + "_large"));
    PageShot small;
    PageShot smallToLarge;
    QVERIFY(shootBoth(LayoutChecks::kLaptop, LayoutChecks::kFullHd, page, small, smallToLarge, name + "_small"));
    QVERIFY(!large.text.isEmpty() && !small.text.isEmpty());
    const QString shrunk = differences(largeToSmall, small);
    const QString grown = differences(smallToLarge, large);
    QVERIFY2(shrunk.isEmpty(), qPrintable(QStringLiteral("shrunk from 1920x1080:\n") + shrunk));
    QVERIFY2(grown.isEmpty(), qPrintable(QStringLiteral("grown from 1366x768:\n") + grown));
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
    QWidget* logs = open(stack, size, DashboardController::sessionLogs);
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

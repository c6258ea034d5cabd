// The What's New page as the dashboard shows it: nothing but a spinner until
// all nine pictures are loaded, then the cards in their order.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/constants/build_settings.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/widgets/side_menu.h"
#include "state/home/dashboard_controller.h"
#include "support/fake_analytics.h"
#include <QTemporaryDir>
#include "features/whats_new/screens/whats_new_section.h"
#include "kit/widgets/responsive_page.h"
#include "support/timer_sentinel.h"
#include "support/layout_checks.h"
#include "support/pictures_main.h"

// Tests the page first in a bare window and then through the dashboard's side menu. Loading is
// asynchronous, so a test that looks at the cards waits with QTRY_VERIFY on imagesReady() first;
// before that the cards do not exist and findChild would return null.
class TestWhatsNewSection : public QObject {
  Q_OBJECT
 private:
  // Collects the texts of all labels with one object name, in the order findChildren meets them. A
  // label that carries a plainText property is read through it, because its text() may hold
  // something else than the plain words; property() gives an invalid QVariant where none is set.
  QStringList labelsNamed(QWidget& root, const QString& name) {
    QStringList out;
    for (auto* label : root.findChildren<QLabel*>(name)) {
      const QVariant plain = label->property("plainText");
      out << (plain.isValid() ? plain.toString() : label->text());
    }
    return out;
  }

 private slots:
  // The picture cache is static and outlives a page. Without clearing it before each test, a page
  // could find its pictures already loaded and never pass through the spinner state.
  void init() { WhatsNewSection::clearImageCache(); }

  // Nine is one header, the seven feature pictures that the card loop below counts, and one
  // roadmap picture. The order matters as well: index 1 is the first feature, directly after the
  // header.
  void theNinePicturesAreTheHeaderTheFeaturesAndTheRoadmap() {
    const QStringList paths = WhatsNewSection::imagePaths();
    QCOMPARE(paths.size(), 9);
    QCOMPARE(paths.first(), QStringLiteral("assets/whats_new_files/whats_new_header.svg"));
    QCOMPARE(paths[1], QStringLiteral("assets/whats_new_files/whats_new1.svg"));
    QCOMPARE(paths.last(), QStringLiteral("assets/whats_new_files/whats_new_bottomcard.svg"));
  }

  void theSpinnerShowsUntilEveryPictureIsLoaded() {
    QWidget window;
    window.resize(1366, 768);
    auto* page = new WhatsNewSection(&window);
    page->resize(window.size());
    // Constructing the page must not start the loading; showing it does, as the check after show()
    // proves.
    QVERIFY(!page->precacheStarted());
    window.show();
    QVERIFY(page->precacheStarted());
    // Never a partly built page: no card exists before the last picture is in.
    QVERIFY(!page->imagesReady());
    QVERIFY(page->findChildren<QWidget*>(QStringLiteral("whats_new_feature_0")).isEmpty());
    // isVisible() is true only if the window and all parents are shown too, so this has to come
    // after window.show().
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("whats_new_loading"))->isVisible());
    QTRY_VERIFY(page->imagesReady());
    for (const QString& path : WhatsNewSection::imagePaths()) QVERIFY2(!WhatsNewSection::cachedImage(path).isNull(), qPrintable(path));

    QStringList titles;
    // The object names count from 0 to 6. Titles are gathered in that order, so the comparison
    // after the loop checks the order of the cards as well as their wording.
    for (int i = 0; i < 7; ++i) {
      QWidget* card = page->findChild<QWidget*>(QStringLiteral("whats_new_feature_%1").arg(i));
      QVERIFY(card);
      titles << card->findChild<QLabel*>(QStringLiteral("whats_new_feature_title"))->text();
      const QString badge = card->findChild<QWidget*>(QStringLiteral("whats_new_badge"))->findChild<QLabel*>()->text();
      // The console's own release, 1.0 of version 1.0.0.
      QCOMPARE(badge, i == 0 ? QStringLiteral("Featured  V1.0") : QStringLiteral("New  v1.0"));
    }
    QCOMPARE(titles, (QStringList{"Redesigned Home Page", "Know Where Every Patient Stands", "Faster Clinical Report Generation",
                                  "Enhanced Session Tracking", "Clinical Resource Library", "Smarter Patient Timeline",
                                  "Treatment Report Reminders"}));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("whats_new_title"))->text(),
             QStringLiteral("What's New in Ovra Dashboard v") + BuildSettings::appVersion());
    // The badge texts above are written out for this version. When the application version
    // changes, this line fails along with them and shows where the expected texts come from.
    QCOMPARE(BuildSettings::appVersion(), QStringLiteral("1.0.0"));

    // A resize neither restarts the loading nor brings the spinner back.
    QSignalSpy again(page, &WhatsNewSection::imagesReadyChanged);
    window.resize(1920, 1080);
    page->resize(window.size());
    // Timers that the resize may have set get their turn before the checks, so a restart that is
    // only queued would be noticed too.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(page->imagesReady());
    QCOMPARE(again.count(), 0);
    QVERIFY(page->readyPage()->isVisible());
  }

  void theContentPanelTakesItsShareAndTheRoadmapCardsMatch() {
    QWidget window;
    window.resize(1920, 1080);
    auto* page = new WhatsNewSection(&window);
    page->resize(window.size());
    window.show();
    QTRY_VERIFY(page->imagesReady());
    // The pictures being ready does not mean the geometry is final; the widths read below need a
    // settled layout.
    LayoutChecks::settle();
    QWidget* card = page->findChild<QWidget*>(QStringLiteral("whats_new_feature_3"));
    // The share is measured against the card without its side padding, taken as twice the panel's
    // x. With a card 1000 wide and the panel at x = 20, the body is 960 and the panel should be
    // about 514 wide.
    QWidget* panel = card->findChild<QWidget*>(QStringLiteral("whats_new_content_panel"));
    // 53.5 % of the card's body, the picture taking the rest.
    const double share = double(panel->width()) / (card->width() - 2 * panel->x());
    QVERIFY2(std::abs(share - 0.535) < 0.01, qPrintable(QString::number(share)));

    const auto soon = page->findChildren<QWidget*>(QStringLiteral("whats_new_coming_soon_card"));
    // Checked before the indexing below: QCOMPARE leaves the test on a mismatch, so soon[2] is
    // never read from a shorter list.
    QCOMPARE(soon.size(), 3);
    // Equal to the pixel the layout can split.
    QVERIFY(std::abs(soon[0]->width() - soon[1]->width()) <= 1);
    QVERIFY(std::abs(soon[1]->width() - soon[2]->width()) <= 1);
    // A row's width may not divide evenly by three, but its height is not divided at all, so the
    // heights have to match exactly.
    QCOMPARE(soon[0]->height(), soon[1]->height());
    QCOMPARE(soon[1]->height(), soon[2]->height());
    QCOMPARE(labelsNamed(*page, QStringLiteral("whats_new_coming_soon_title")),
             (QStringList{"Electrode Reversal", "Real-Time EEG", "Real-Time tDCS Trends"}));
  }

  void theSideMenuTileOpensThePage() {
    QTemporaryDir dir;
    // The store is opened in a temporary folder before the singletons are registered, which keeps
    // the test away from any real data. The folder is declared first and so is removed last, after
    // the store is closed.
    QVERIFY(KeyValueStore::instance().open(dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    FakeAnalytics analytics;
    analytics.install();
    Startup::registerSingletons();
    {
      // The inner block destroys the screen before the registry is reset below, while the
      // controllers it works with still exist.
      DashboardScreen screen;
      screen.resize(1366, 768);
      screen.show();
      screen.sideMenu()->whatsNewTile()->click();
      QTRY_COMPARE(DashboardController::to().pageIndex(), int(DashboardController::whatsNew));
      // The cast gives null if the stack shows any other page, which the next line turns into a
      // failure instead of a crash.
      auto* page = qobject_cast<WhatsNewSection*>(screen.pages()->currentWidget());
      QVERIFY(page);
      QTRY_VERIFY(page->imagesReady());
      QVERIFY(page->findChild<QWidget*>(QStringLiteral("whats_new_feature_6"))->isVisible());
    }
    // The registry, the section installer, the close handler and the store are shared by the whole
    // process, so they are put back for whatever runs next.
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
  }

  // Pictures of the page for a person to compare with the design: only when asked for.
  void grabForReview() {
    // An unset variable reads as an empty string and fails the test with the hint below. Nothing
    // is drawn or saved in that case.
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the What's New page");
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      // The scale is set before the page is built, so that the page is made for the size it is
      // grabbed at.
      DesignScale::setWindowSize(QSizeF(size));
      QWidget window;
      window.resize(size);
      auto* page = new WhatsNewSection(&window);
      page->resize(size);
      window.show();
      const QString name = QStringLiteral("%1/whats_new_%2x%3").arg(dir).arg(size.width()).arg(size.height());
      QVERIFY(window.grab().save(name + QStringLiteral("_loading.png")));
      QTRY_VERIFY(page->imagesReady());
      QTest::qWait(100);
      QVERIFY(window.grab().save(name + QStringLiteral("_top.png")));
      auto* scroll = page->findChild<QAbstractScrollArea*>(QStringLiteral("whats_new_scroll"));
      // The maximum is only known once the page is laid out, which is why the scrolling waits
      // until the pictures are ready and the first grab is done.
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      QTest::qWait(50);
      QVERIFY(window.grab().save(name + QStringLiteral("_bottom.png")));
    }
  }
};

// The slot is named here as a string, so renaming grabForReview means changing it in both places.
OVRA_TEST_MAIN_WITH_PICTURES(TestWhatsNewSection, "grabForReview")
#include "tst_whats_new_section.moc"

// The how-to page: the paused search, its three views, and what the items do.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "core/utils/registry.h"
#include "features/how_to/screens/how_to_panel.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "state/spotlight_controller.h"
#include "support/display_keys.h"
#include "support/layout_checks.h"
#include "support/timer_sentinel.h"

// Each test gets a new window and panel from init, drives them with simulated keys and clicks, and
// looks up child widgets by object name. The temporary directory belongs to the test object, so
// every init reopens the same database file, and what one test stores can still be there for the
// next.
class TestHowToPanel : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<QWidget> _window;
  // Owned by _window as its Qt child, so it dangles once cleanup has reset the window and must not
  // be deleted separately.
  HowToPanel* _panel = nullptr;
  // Filled by the opener that init installs, in the order the addresses are requested.
  QList<QUrl> _opened;

  QStackedWidget* body() const { return _panel->findChild<QStackedWidget*>(QStringLiteral("how_to_body")); }
  QString view() const { return body()->currentWidget()->objectName(); }
  // Collects the text of one named label from each result card, counting up from index 0 until no
  // card has that number. Cards must therefore be numbered without gaps, and each must hold a
  // label named by part.
  QStringList results(const char* part) const {
    QStringList texts;
    for (int i = 0;; ++i) {
      auto* card = _panel->findChild<QPushButton*>(QStringLiteral("how_to_result_%1").arg(i));
      if (!card) break;
      texts << card->findChild<QLabel*>(QLatin1String(part))->text();
    }
    return texts;
  }
  // Matches the object name prefix as well as the label, because result cards are push buttons
  // too. Returns null when no item carries exactly that label.
  QPushButton* itemLabelled(const QString& label) const {
    for (auto* button : _panel->findChildren<QPushButton*>()) {
      if (button->objectName().startsWith(QStringLiteral("how_to_item_")) && button->accessibleName() == label) {
        return button;
      }
    }
    return nullptr;
  }

 private slots:
  void init() {
    // The store is a single shared instance, so it is closed before being opened for this test.
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    // A static value shared by all panels, set before the panel is built.
    // clearingBeatsAPendingPause reads it again to know how long to wait.
    HowToPanel::searchDebounceMs = 300;
    _opened.clear();
    // Records the address instead of starting a browser, and returns true to report success. The
    // lambda captures this test object, which is why cleanup installs an empty opener.
    setUrlOpener([this](const QUrl& url) {
      _opened << url;
      return true;
    });
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    _panel = new HowToPanel(_window.get());
    _panel->setGeometry(_window->rect());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    // Destroys the panel along with its window first, while the registry and the store are still
    // there for anything its teardown touches.
    _window.reset();
    setUrlOpener({});
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  void sectionsShowEveryItem() {
    QCOMPARE(view(), QStringLiteral("how_to_sections"));
    // The pattern is anchored at the start of the name, so only item buttons count. Adding or
    // removing an item means changing this number.
    QCOMPARE(_panel->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^how_to_item_"))).size(), 14);
    QCOMPARE(_panel->searchField()->placeholderText(), QStringLiteral("Search how to..."));
  }

  // The magnifier in front of the search field is drawn at least as tall as
  // the hint's capital letters, at both window sizes, once the window is resized.
  void theSearchIconIsAsTallAsTheHint_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920x1080") << LayoutChecks::kFullHd;
    QTest::newRow("1366x768") << LayoutChecks::kLaptop;
  }
  void theSearchIconIsAsTallAsTheHint() {
    QFETCH(QSize, window);
    _window->resize(window);
    _panel->setGeometry(_window->rect());
    // Resizing the widget alone is not enough: the design scale holds its own window size, so it
    // is set and announced here, and the layout settles before anything is measured.
    DesignScale::setWindowSize(window);
    DesignScale::windowResized();
    LayoutChecks::settle();
    QWidget* icon = _panel->findChild<QWidget*>(QStringLiteral("how_to_search_icon"));
    QVERIFY(icon && icon->isVisible());
    const int capitals = QFontMetrics(_panel->searchField()->font()).capHeight();
    const int ink = LayoutChecks::inkHeight(icon);
    QVERIFY2(ink >= capitals, qPrintable(QStringLiteral("%1 px beside %2 px capitals").arg(ink).arg(capitals)));
  }

  void search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedView");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("sections");
    // Matching ignores case and finds text inside words: "schedule" is also part of "reschedule",
    // hence two results.
    QTest::newRow("capital letters") << "SCHEDULE" << "how_to_results" << "2 results"
                                     << QStringList{"How to schedule a session", "How to reschedule a session"}
                                     << QStringList{"SESSION MANAGEMENT", "SESSION MANAGEMENT"};
    QTest::newRow("spaces around") << "  privacy  " << "how_to_results" << "1 result" << QStringList{"Privacy Policy"}
                                   << QStringList{"SUPPORT"};
    // The typed text must be contained in a label, not the reverse. One label ends in "report",
    // but the extra "s" means it does not match.
    QTest::newRow("no label holds it") << "reports" << "how_to_no_result" << "No results found for \"reports\""
                                       << QStringList{} << QStringList{};
    // Blank input counts as no search, so the sections stay and no heading is checked.
    QTest::newRow("only spaces") << "    " << "how_to_sections" << "" << QStringList{} << QStringList{};
  }
  void search() {
    QFETCH(QString, typed);
    QFETCH(QString, expectedView);
    QFETCH(QString, heading);
    QTest::keyClicks(_panel->searchField(), typed);
    // Nothing changes before the pause has passed.
    QCOMPARE(view(), QStringLiteral("how_to_sections"));
    // Polls until the pause has run out and the view has switched, so the test does not depend on
    // exact timing.
    QTRY_COMPARE(view(), expectedView);
    if (expectedView == QLatin1String("how_to_results")) {
      QCOMPARE(_panel->findChild<QLabel*>(QStringLiteral("how_to_results_heading"))->text(), heading);
      // QTEST compares with the current row's column of that name, so order and duplicates matter.
      QTEST(results("how_to_result_label"), "labels");
      QTEST(results("how_to_result_section"), "sections");
    } else if (expectedView == QLatin1String("how_to_no_result")) {
      QCOMPARE(_panel->findChild<QLabel*>(QStringLiteral("how_to_no_result_title"))->text(), heading);
      QVERIFY(_panel->findChild<QPushButton*>(QStringLiteral("how_to_raise_issue"))->isVisible());
      // Drawn, and plainly larger than the title's letters.
      QWidget* icon = _panel->findChild<QWidget*>(QStringLiteral("how_to_no_result_icon"));
      QVERIFY(icon && icon->isVisible());
      LayoutChecks::settle();
      const int capitals = QFontMetrics(_panel->findChild<QLabel*>(QStringLiteral("how_to_no_result_title"))->font()).capHeight();
      // Its grey is too light for the ink measure of dark text: what is drawn at all counts.
      const int ink = LayoutChecks::drawnHeight(icon);
      QVERIFY2(ink >= 2 * capitals, qPrintable(QStringLiteral("%1 px over %2 px capitals").arg(ink).arg(capitals)));
    }
  }

  // Type, clear with the ×, type again: every key lands in the search.
  void typingAfterTheClearGoesOnInTheSearch_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("× clicked") << false;
    QTest::newRow("× reached with Tab, pressed with Space") << true;
  }
  void typingAfterTheClearGoesOnInTheSearch() {
    QFETCH(bool, byKeyboard);
    auto* clear = _panel->findChild<QAbstractButton*>(QStringLiteral("how_to_search_clear"));
    // Only the second word may remain. Text left from "privacy", or keys lost because focus stayed
    // on the button, would give a different string.
    QCOMPARE(typeClearAndTypeAgain(_panel->searchField(), clear, byKeyboard, QStringLiteral("privacy"),
                                   QStringLiteral("password")),
             QStringLiteral("password"));
  }

  void clearingBeatsAPendingPause() {
    QTest::keyClicks(_panel->searchField(), QStringLiteral("privacy"));
    QTRY_COMPARE(view(), QStringLiteral("how_to_results"));
    // Starts a new pause while the results for "privacy" are still shown. The clear below has to
    // cancel this pending search for "privacyx" and return to the sections at once, without
    // polling.
    QTest::keyClicks(_panel->searchField(), QStringLiteral("x"));
    auto* clear = _panel->findChild<QToolButton*>(QStringLiteral("how_to_search_clear"));
    QVERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(view(), QStringLiteral("how_to_sections"));
    QCOMPARE(_panel->searchField()->text(), QString());
    QVERIFY(!clear->isVisible());
    // Past the search's wait: the cleared text stays cleared.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(HowToPanel::searchDebounceMs)));
    QCOMPARE(view(), QStringLiteral("how_to_sections"));
    QCOMPARE(_panel->query(), QString());
  }

  void singleSessionReportIsComingSoon() {
    QTest::mouseClick(itemLabelled(QStringLiteral("How to generate a single-session report")), Qt::LeftButton);
    // Searched for under the window, not the panel, since the snack is placed against the window's
    // bottom edge.
    auto* snack = _window->findChild<GuideSnack*>();
    QVERIFY(snack);
    QCOMPARE(snack->title(), QStringLiteral("Coming soon"));
    QCOMPARE(snack->message(), QStringLiteral("\"How to generate a single-session report\" walkthrough is on its way."));
    // At the bottom of the window, 16 units in.
    QCOMPARE(snack->geometry().bottom() + 1, _window->height() - 16);
    // No target is set, so the click showed only the message and started no walkthrough.
    QCOMPARE(SpotlightController::to().currentTargetId(), std::nullopt);
  }

  void webItemsOpenTheirPages_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("variable");
    QTest::newRow("downloads") << "Where to find the latest app downloads" << "OVRA_DOWNLOADS_URL";
    QTest::newRow("terms") << "Terms and Conditions" << "OVRA_TERMS_URL";
    QTest::newRow("privacy") << "Privacy Policy" << "OVRA_PRIVACY_URL";
  }
  void webItemsOpenTheirPages() {
    QFETCH(QString, label);
    QFETCH(QString, variable);
    const QString address = QStringLiteral("https://pages.test/") + variable.toLower();
    // Set after init has built the panel, so the address has to be read when the item is clicked.
    qputenv(variable.toUtf8().constData(), address.toUtf8());
    QTest::mouseClick(itemLabelled(label), Qt::LeftButton);
    // Comparing the whole list also proves that the page was opened only once.
    QTRY_COMPARE(_opened, QList<QUrl>{QUrl(address)});
    // The environment is shared by the whole process, so the variable is removed before the next
    // row.
    qunsetenv(variable.toUtf8().constData());
  }
};

QTEST_MAIN(TestHowToPanel)
#include "tst_how_to_panel.moc"

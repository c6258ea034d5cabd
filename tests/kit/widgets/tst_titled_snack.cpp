// The titled message at the bottom of the window and its action button.
#include <QAbstractButton>
#include <QTest>

#include "core/utils/snackbar.h"
#include "kit/widgets/snack_host.h"
#include "support/snack_window.h"

// Messages are requested through the free function showTitledSnack and observed through the host,
// so the tests also cover the link between the two.
class TestTitledSnack : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QWidget> _window;
  // Set anew by init for the window it opens; not owned here, and not to be used after cleanup.
  SnackHost* _host = nullptr;

 private slots:
  void init() {
    _host = openSnackWindow(_window);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() { _window.reset(); }

  void sitsAtTheBottomAndTheActionClosesItFirst() {
    int runs = 0;
    bool closedBeforeAction = false;
    showTitledSnack({QStringLiteral("Error"), QStringLiteral("Failed to load PDF: Please try again"), 4000,
                     QStringLiteral("Retry"), [&] {
                       ++runs;
                       // Recorded inside the action, since afterwards the order could no longer be
                       // seen. A frame that is gone and one that is merely hidden both count as
                       // closed.
                       closedBeforeAction = !_host->currentTitled() || !_host->currentTitled()->isVisible();
                     }});
    TitledSnackFrame* frame = _host->currentTitled();
    QVERIFY(frame);
    QCOMPARE(frame->title(), QStringLiteral("Error"));
    QCOMPARE(frame->message(), QStringLiteral("Failed to load PDF: Please try again"));
    // At the bottom, centred, above a margin of 16 units (scale 1.5 here).
    QCOMPARE(frame->geometry().bottom() + 1 + 24, _window->height());
    QCOMPARE(frame->geometry().center().x(), _window->rect().center().x());
    QVERIFY(frame->actionButton());
    QCOMPARE(frame->actionButton()->text(), QStringLiteral("Retry"));
    // Saves a picture for viewing when the variable names a folder; otherwise the step is skipped.
    if (const QString grabs = qEnvironmentVariable("OVRA_GRAB_DIR"); !grabs.isEmpty()) {
      QVERIFY(_window->grab().save(grabs + QStringLiteral("/titled_snack.png")));
    }
    frame->actionButton()->click();
    QCOMPARE(runs, 1);
    QVERIFY(closedBeforeAction);
    QTRY_VERIFY(!_host->currentTitled());
  }

  // An empty label and action give a message without a button.
  void aNewMessageReplacesTheOneShowingAndEachEndsByItself() {
    showTitledSnack({QStringLiteral("Info"), QStringLiteral("A download is already in progress"), 50, {}, {}});
    QVERIFY(!_host->currentTitled()->actionButton());
    showTitledSnack({QStringLiteral("Error"), QStringLiteral("Second"), 50, {}, {}});
    // Checked without waiting: the first frame must already be gone when the second call returns,
    // not at some later event.
    QCOMPARE(_window->findChildren<TitledSnackFrame*>().size(), 1);
    QCOMPARE(_host->currentTitled()->message(), QStringLiteral("Second"));
    // Nothing closes the second message here, so it has to end by itself while this line polls.
    QTRY_VERIFY(!_host->currentTitled());
  }
};

QTEST_MAIN(TestTitledSnack)
#include "tst_titled_snack.moc"

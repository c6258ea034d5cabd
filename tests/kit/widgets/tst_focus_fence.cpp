// A layer over a page keeps the keyboard with itself and the live cards: Tab
// and Shift+Tab go round them only, keys never reach the page behind, focus
// sent to the page comes back, and the layer under a question gets it back.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/modal_barrier.h"
#include "support/display_keys.h"

namespace {

// Counts the focus each watched control is told it has.
class FocusProbe final : public QObject {
 public:
  void watch(QWidget* widget) { widget->installEventFilter(this); }
  int focusIns = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) ++focusIns;
    return false;
  }
};

// A card with two buttons, as a layer's dialog has.
QWidget* twoButtonCard(const QString& name, QPushButton** first, QPushButton** second) {
  auto* card = new QWidget();
  card->setObjectName(name);
  auto* column = new QVBoxLayout(card);
  *first = new QPushButton(name + QStringLiteral(" first"), card);
  *second = new QPushButton(name + QStringLiteral(" second"), card);
  column->addWidget(*first);
  column->addWidget(*second);
  return card;
}

}  // namespace

class TestFocusFence : public QObject {
  Q_OBJECT
  std::unique_ptr<QWidget> _window;
  // The page behind.
  QPushButton* _back = nullptr;
  QLineEdit* _search = nullptr;
  QPushButton* _chart = nullptr;
  // A live card, kept above every layer.
  QWidget* _live = nullptr;
  QPushButton* _resume = nullptr;
  QPushButton* _terminate = nullptr;
  FocusProbe _page;

  QWindow* handle() const { return _window->windowHandle(); }

  // The layer of that kind over the window, its card's two buttons in first and second.
  QWidget* openLayer(const QString& kind, QPushButton** first, QPushButton** second) {
    QWidget* card = twoButtonCard(kind, first, second);
    if (kind == QLatin1String("barrier")) return new ModalBarrier(_window.get(), card, QSizeF(300, 200));
    if (kind == QLatin1String("overlay")) {
      auto* overlay = new DismissibleOverlay(_window.get(), card, 0x80000000,
                                             [](const QSize&) { return QRect(700, 500, 300, 200); });
      overlay->setClosesOnOutsidePress(false);
      return overlay;
    }
    // A layer of its own, such as a carousel or a tour, that follows the cover rule.
    auto* cover = new QWidget(_window.get());
    cover->setGeometry(_window->rect());
    card->setParent(cover);
    card->setGeometry(700, 500, 300, 200);
    new LiveCover(cover, card);
    cover->show();
    cover->raise();
    return cover;
  }

  // Where the keyboard is after each of count presses of Tab (or Shift+Tab).
  QList<QWidget*> walk(int count, bool backward) {
    QList<QWidget*> landed;
    for (int i = 0; i < count; ++i) {
      if (!tapKey(handle(), backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier)) {
        return {};
      }
      landed << QApplication::focusWidget();
    }
    return landed;
  }

 private slots:
  void init() {
    _window = std::make_unique<QWidget>();
    _window->resize(1200, 800);
    _back = new QPushButton(QStringLiteral("Back"), _window.get());
    _back->setGeometry(20, 20, 80, 30);
    _search = new QLineEdit(_window.get());
    _search->setGeometry(120, 20, 200, 30);
    _chart = new QPushButton(QStringLiteral("Pre-EEG"), _window.get());
    _chart->setGeometry(340, 20, 80, 30);
    _live = new QWidget(_window.get());
    _live->setGeometry(100, 80, 500, 300);
    _resume = new QPushButton(QStringLiteral("Resume"), _live);
    _resume->setGeometry(20, 250, 120, 30);
    _terminate = new QPushButton(QStringLiteral("Terminate Session"), _live);
    _terminate->setGeometry(160, 250, 160, 30);
    LoadingOverlayWidget::keepAbove(_live);
    _page.focusIns = 0;
    for (QWidget* control : {static_cast<QWidget*>(_back), static_cast<QWidget*>(_search), static_cast<QWidget*>(_chart)}) {
      _page.watch(control);
    }
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
  }
  void cleanup() { _window.reset(); }

  // Tab and Shift+Tab go round the layer's controls and the live card's, in
  // the window's order, and never stop on the page behind; a live card out
  // of sight is no stop.
  void tabGoesRoundTheLayerAndTheLiveCards_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("liveShown");
    for (const char* kind : {"barrier", "overlay", "cover"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, live card shown").arg(QLatin1String(kind)))) << kind << true;
      QTest::newRow(qPrintable(QStringLiteral("%1, live card out of sight").arg(QLatin1String(kind)))) << kind << false;
    }
  }
  void tabGoesRoundTheLayerAndTheLiveCards() {
    QFETCH(QString, kind);
    QFETCH(bool, liveShown);
    _live->setVisible(liveShown);
    _chart->setFocus();
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QWidget* layer = openLayer(kind, &first, &second);
    // The keyboard leaves the page as the layer comes.
    QTRY_VERIFY(layer == QApplication::focusWidget() || layer->isAncestorOf(QApplication::focusWidget()));
    const int focusInsBefore = _page.focusIns;

    QSet<QWidget*> expected{first, second};
    if (liveShown) expected += {_resume, _terminate};
    const QList<QWidget*> stops = FocusFence::of(layer)->stops();
    QCOMPARE(QSet<QWidget*>(stops.cbegin(), stops.cend()), expected);
    const qsizetype n = stops.size();
    const QList<QWidget*> forward = walk(2 * int(n), false);
    const QList<QWidget*> backward = walk(2 * int(n), true);
    QCOMPARE(_page.focusIns, focusInsBefore);
    // Round and round in the window's order, each stop once a round; then back the way it came.
    QVERIFY(stops.contains(forward.value(0)) && stops.contains(backward.value(0)));
    for (qsizetype i = 0, start = stops.indexOf(forward[0]); i < forward.size(); ++i) {
      QCOMPARE(forward[i], stops[(start + i) % n]);
    }
    for (qsizetype i = 0, start = stops.indexOf(backward[0]); i < backward.size(); ++i) {
      QCOMPARE(backward[i], stops[((start - i) % n + n) % n]);
    }
    QCOMPARE(backward[0], stops[(stops.indexOf(forward.last()) + n - 1) % n]);
  }

  // Keys already on their way as the layer comes go nowhere: neither Space
  // on the page's focused button nor Enter in its field acts.
  void keysNeverReachThePageBehind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    for (const char* kind : {"barrier", "overlay", "cover"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, Space").arg(QLatin1String(kind)))) << kind << int(Qt::Key_Space);
      QTest::newRow(qPrintable(QStringLiteral("%1, Enter").arg(QLatin1String(kind)))) << kind << int(Qt::Key_Return);
    }
  }
  void keysNeverReachThePageBehind() {
    QFETCH(QString, kind);
    QFETCH(int, key);
    QSignalSpy charted(_chart, &QPushButton::clicked);
    QSignalSpy searched(_search, &QLineEdit::returnPressed);
    QWidget* pageControl = key == Qt::Key_Space ? static_cast<QWidget*>(_chart) : static_cast<QWidget*>(_search);
    pageControl->setFocus();
    QTRY_VERIFY(pageControl->hasFocus());
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    openLayer(kind, &first, &second);
    keyAlreadyOnItsWay(handle(), Qt::Key(key));
    QVERIFY(tapKey(handle(), Qt::Key(key)));
    QCOMPARE(charted.size(), 0);
    QCOMPARE(searched.size(), 0);
  }

  // The page moving the keyboard to one of its fields while a layer is up:
  // the keyboard comes back to where it was in the layer, and the field
  // never hears it had it (it would open its suggestions or take the next key).
  void focusSentToThePageComesBack_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("barrier") << "barrier";
    QTest::newRow("overlay") << "overlay";
    QTest::newRow("cover") << "cover";
  }
  void focusSentToThePageComesBack() {
    QFETCH(QString, kind);
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    openLayer(kind, &first, &second);
    second->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(second->hasFocus());
    const int focusInsBefore = _page.focusIns;
    _search->setFocus(Qt::OtherFocusReason);
    QVERIFY(second->hasFocus());
    QCOMPARE(_page.focusIns, focusInsBefore);
    QVERIFY(tapKey(handle(), Qt::Key_A));
    QCOMPARE(_search->text(), QString());
  }

  // A question raised over a dialog holds the keyboard; once answered, the
  // keyboard is back on the dialog's control that raised it.
  void theTopLayerHoldsTheKeyboardAndGivesItBack() {
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
    openLayer(QStringLiteral("barrier"), &cancel, &save);
    save->setFocus(Qt::MouseFocusReason);
    QPushButton* no = nullptr;
    QPushButton* yes = nullptr;
    auto* question = qobject_cast<ModalBarrier*>(openLayer(QStringLiteral("barrier"), &no, &yes));
    QTRY_VERIFY(question->isAncestorOf(QApplication::focusWidget()) || question == QApplication::focusWidget());
    const QList<QWidget*> landed = walk(8, false);
    for (QWidget* at : landed) {
      QVERIFY2(at == no || at == yes || at == _resume || at == _terminate, qPrintable(at->objectName() + at->metaObject()->className()));
    }
    no->setFocus(Qt::MouseFocusReason);
    question->dismiss();
    QTRY_VERIFY(save->hasFocus());
  }

  // A layer that steps aside for a patient leaves the page the keyboard;
  // back, it takes the keyboard to the control the doctor had in it.
  void aLayerSteppedAsideGivesTheKeyboardBackAndTakesItAgain() {
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QWidget* layer = openLayer(QStringLiteral("cover"), &first, &second);
    auto* cover = layer->findChild<LiveCover*>();
    QVERIFY(cover);
    second->setFocus(Qt::MouseFocusReason);
    cover->setSteppedAside(true, QStringLiteral("The form waits."));
    _back->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(_back->hasFocus());
    QVERIFY(tapKey(handle(), Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(_search));
    cover->setSteppedAside(false, QString());
    QTRY_VERIFY(second->hasFocus());
  }

  // An interactive tour step leaves its target open: the keyboard reaches it
  // too, and nothing else of the page.
  void aTourStepsTargetTakesTheKeyboard() {
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QWidget* layer = openLayer(QStringLiteral("cover"), &first, &second);
    layer->findChild<LiveCover*>()->setOwnHole(QRegion(_search->geometry().adjusted(-4, -4, 4, 4)));
    const QList<QWidget*> stops = FocusFence::of(layer)->stops();
    QCOMPARE(QSet<QWidget*>(stops.cbegin(), stops.cend()), (QSet<QWidget*>{_search, _resume, _terminate, first, second}));
  }
};

QTEST_MAIN(TestFocusFence)

#include "tst_focus_fence.moc"

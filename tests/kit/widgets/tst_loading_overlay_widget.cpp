/*
 * Puts a LoadingOverlayWidget over a small shown window and checks what the user can still reach
 * while the static LoadingOverlay calls show and dismiss it. Before each test init() builds a
 * fresh window with a button and a field, and afterwards cleanup() drops it. Because the calls are
 * static and not tied to one window, both steps also run dismissAll(), so that shows left open by
 * one test don't carry into the next. Results are read from signal spies, the field's text, the
 * focus and the overlay's own state.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

#include "core/utils/loading_overlay.h"
#include "kit/widgets/loading_overlay_widget.h"

class TestLoadingOverlayWidget : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QWidget> _window;
  // These three are children of _window and die with it in cleanup(), so they are valid only
  // between init() and cleanup().
  QPushButton* _button = nullptr;
  QLineEdit* _field = nullptr;
  LoadingOverlayWidget* _overlay = nullptr;

 private slots:
  void init() {
    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    _button = new QPushButton(QStringLiteral("Save"), _window.get());
    _field = new QLineEdit(_window.get());
    layout->addWidget(_button);
    layout->addWidget(_field);
    _overlay = new LoadingOverlayWidget(_window.get());
    _overlay->applyStyle();
    _window->resize(800, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    LoadingOverlay::dismissAll();
  }
  void cleanup() {
    // Runs while the overlay still exists; the window and its children go only after this.
    LoadingOverlay::dismissAll();
    _window.reset();
  }

  void swallowsClicksAndKeysMeantForThePageBeneath() {
    QSignalSpy clicked(_button, &QPushButton::clicked);
    _field->setFocus();
    LoadingOverlay::show();
    QVERIFY(_overlay->isVisible());
    QCOMPARE(_overlay->geometry(), _window->rect());

    // QTest hands these events straight to the named widget without asking what lies on top, so
    // covering the page is not enough to pass: input aimed at a widget beneath has to be stopped
    // as well.
    QTest::mouseClick(_button, Qt::LeftButton);
    QTest::keyClicks(_field, QStringLiteral("abc"));
    QTest::keyClick(_button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(_field->text(), QString());

    LoadingOverlay::dismiss();
    QVERIFY(!_overlay->isVisible());
    // The same input works again after the dismiss. One click and exactly "ok" also show that the
    // swallowed click, space and "abc" were dropped, not held back and replayed.
    QTest::mouseClick(_button, Qt::LeftButton);
    QTest::keyClicks(_field, QStringLiteral("ok"));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(_field->text(), QStringLiteral("ok"));
  }

  // Stacking decides, not parentage: a card raised over the overlay is drawn above
  // it and must answer; one beneath must not.
  void aCardRaisedAboveTheOverlayStillTakesClicks() {
    auto* card = new QPushButton(QStringLiteral("Skip"), _window.get());
    card->setGeometry(10, 10, 120, 40);
    card->show();
    QSignalSpy clicked(card, &QPushButton::clicked);
    // The card was created after the overlay and so starts above it; the count of 0 below holds
    // only if show() brings the overlay to the top.
    LoadingOverlay::show();
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);

    card->raise();
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // Raising the card opens no hole for the rest: the page's own button stays blocked.
    QSignalSpy beneath(_button, &QPushButton::clicked);
    QTest::mouseClick(_button, Qt::LeftButton);
    QCOMPARE(beneath.count(), 0);
  }

  // A step the doctor waits on must not end the edit of the field they were typing into.
  void leavesTheKeyboardWhereItWas() {
    // An inactive window has no focus widget, so the focus checks mean something only once this
    // window is active.
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    _field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), _field);
    // QLineEdit emits editingFinished when it loses focus. A focus taken and then given back would
    // pass the focusWidget() checks, but would be counted here.
    QSignalSpy finished(_field, &QLineEdit::editingFinished);
    LoadingOverlay::show();
    QCOMPARE(QApplication::focusWidget(), _field);
    LoadingOverlay::dismiss();
    QCOMPARE(QApplication::focusWidget(), _field);
    QCOMPARE(finished.count(), 0);
  }

  // A live patient's controls answer clicks and keys through a blocking overlay;
  // the rest of the page beneath still does not. Clicks go through the window,
  // which decides who is hit.
  void partsKeptAboveLoadingStillAnswer() {
    auto* live = new QWidget(_window.get());
    auto* terminate = new QPushButton(QStringLiteral("Terminate Session"), live);
    (new QVBoxLayout(live))->addWidget(terminate);
    _window->layout()->addWidget(live);
    LoadingOverlayWidget::keepAbove(live);
    // The layout places the new widgets only once events run, and the clicks below aim at a
    // widget's centre, so the button needs its real size first.
    QTRY_VERIFY(terminate->isVisible() && terminate->height() > 0);
    QSignalSpy pressed(terminate, &QPushButton::clicked);
    QSignalSpy beneath(_button, &QPushButton::clicked);
    // Turns the target's centre into window coordinates by way of global ones, since a click on
    // the window handle is placed relative to the window.
    const auto clickThroughWindow = [this](QWidget* target) {
      // QTest dates each click past the double-click interval after the last: no two make a double click.
      QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {},
                        _window->mapFromGlobal(target->mapToGlobal(target->rect().center())));
    };
    LoadingOverlay::show();
    QVERIFY(_overlay->isVisible());
    clickThroughWindow(terminate);
    QCOMPARE(pressed.count(), 1);
    terminate->setFocus();
    QTest::keyClick(terminate, Qt::Key_Space);
    // The spy adds up: one from the click, one from the space key.
    QCOMPARE(pressed.count(), 2);
    clickThroughWindow(_button);
    QCOMPARE(beneath.count(), 0);
    QVERIFY(_overlay->isVisible());
  }

  void aClickOnTheOverlayDoesNotDismissIt() {
    LoadingOverlay::show();
    QTest::mouseClick(_overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(_overlay->isVisible());
  }

  void nestedShowsNeedTheirDismisses() {
    LoadingOverlay::show();
    // Two shows need two dismisses: the count goes 2, 1 (still visible), 0 (hidden).
    LoadingOverlay::show();
    LoadingOverlay::dismiss();
    QVERIFY(_overlay->isVisible());
    LoadingOverlay::dismiss();
    QVERIFY(!_overlay->isVisible());
    // An extra dismiss must not leave the count negative.
    LoadingOverlay::dismiss();
    // Had the extra dismiss taken the count to -1, this show would only bring it back to 0 and the
    // overlay would stay hidden.
    LoadingOverlay::show();
    QVERIFY(_overlay->isVisible());
  }

  void progressFormShowsItsStatusUntilDismissed() {
    LoadingOverlay::showProgress(0.4, QStringLiteral("Downloading 40%"));
    QVERIFY(_overlay->isVisible());
    QVERIFY(_overlay->showsProgress());
    QCOMPARE(_overlay->status(), QStringLiteral("Downloading 40%"));
    LoadingOverlay::dismiss();
    QVERIFY(!_overlay->isVisible());
    // A plain show after a progress one must not inherit the progress form.
    LoadingOverlay::show();
    QVERIFY(!_overlay->showsProgress());
  }

  void followsTheWindowSize() {
    LoadingOverlay::show();
    _window->resize(1000, 700);
    QTRY_COMPARE(_overlay->geometry(), _window->rect());
  }
};

QTEST_MAIN(TestLoadingOverlayWidget)
#include "tst_loading_overlay_widget.moc"

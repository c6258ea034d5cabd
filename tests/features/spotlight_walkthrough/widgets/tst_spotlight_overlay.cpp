// The dimming layer over real widgets: where clicks go, and a step inside the add-patient dialog.
#include <QCoro/QCoroTask>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/patients/widgets/new_add_patient_dialog.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "support/patient_hub_fixture.h"
#include "support/timer_sentinel.h"
#include "state/spotlight_controller.h"

namespace {
SpotlightStep step(const QString& target, bool interactive) {
  SpotlightStep s;
  s.targetId = target;
  s.title = QStringLiteral("Title");
  s.body = QStringLiteral("Body");
  s.allowTargetInteraction = interactive;
  return s;
}

// A click delivered as the window system would: the widget under the point takes it.
void clickAt(QWidget* window, const QPoint& pos) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
}
}  // namespace

class TestSpotlightOverlay : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<QWidget> _window;
  QPushButton* _target = nullptr;
  QPushButton* _other = nullptr;

  SpotlightController& spotlight() { return SpotlightController::to(); }

 private slots:
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    KeyValueStore::instance().defaultBox().clear();
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    _target = new QPushButton(QStringLiteral("target"), _window.get());
    _target->setObjectName(QStringLiteral("spot_target"));
    _target->setGeometry(200, 200, 160, 48);
    _other = new QPushButton(QStringLiteral("other"), _window.get());
    _other->setGeometry(1400, 800, 160, 48);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    QCoro::waitFor(spotlight().cancel());
    _window.reset();
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  // A page that rebuilds replaces the widget the hole was cut for: the hole
  // follows the new one, and a target that shows late still gets its hole.
  void theHoleFollowsATargetThatIsReplaced() {
    QCoro::waitFor(spotlight().start({step(QStringLiteral("spot_target"), false)}, QStringLiteral("t")));
    SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight());
    QTRY_VERIFY(overlay->holeRect().has_value());
    delete _target;
    QTRY_VERIFY(!overlay->holeRect().has_value());
    // Shows late: the overlay has looked for it at least once more in vain.
    QVERIFY(earlierTimersFired(SpotlightController::targetPollInterval));
    QVERIFY(!overlay->holeRect().has_value());
    auto* rebuilt = new QPushButton(QStringLiteral("target"), _window.get());
    rebuilt->setObjectName(QStringLiteral("spot_target"));
    rebuilt->setGeometry(600, 400, 160, 48);
    rebuilt->show();
    QTRY_VERIFY(overlay->holeRect().has_value());
    QCOMPARE(*overlay->holeRect(), QRectF(592, 392, 176, 64));
    _target = rebuilt;
  }

  // The hole follows its target when what holds it moves; what holds it
  // growing every second (a card whose live values change) with the target in
  // place does not draw the whole scrim again, only what changed beneath it.
  void theHoleFollowsWhatHoldsItsTarget() {
    auto* holder = new QWidget(_window.get());
    holder->setGeometry(100, 100, 400, 200);
    _target->setParent(holder);
    _target->setGeometry(20, 20, 160, 48);
    holder->show();
    _target->show();
    QCoro::waitFor(spotlight().start({step(QStringLiteral("spot_target"), false)}, QStringLiteral("t")));
    SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight());
    QTRY_COMPARE(overlay->holeRect(), std::optional<QRectF>(QRectF(112, 112, 176, 64)));
    // Drawn with its hole.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(20)));
    int paints = 0;
    struct WholePaints : QObject {
      int& count;
      explicit WholePaints(int& c) : count(c) {}
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->region() == QRegion(static_cast<QWidget*>(watched)->rect())) {
          ++count;
        }
        return false;
      }
    } counter(paints);
    overlay->installEventFilter(&counter);
    for (int second = 0; second < 3; ++second) {
      holder->resize(holder->width() + 10, holder->height() + 10);
      QVERIFY(earlierTimersFired(std::chrono::milliseconds(20)));
    }
    QCOMPARE(paints, 0);
    holder->move(300, 400);
    QTRY_COMPARE(overlay->holeRect(), std::optional<QRectF>(QRectF(312, 412, 176, 64)));
    QTRY_VERIFY(paints > 0);
  }

  void clicksReachTheHoleOnlyOfAnInteractiveStep_data() {
    QTest::addColumn<bool>("interactive");
    QTest::newRow("interactive") << true;
    QTest::newRow("not interactive") << false;
  }
  void clicksReachTheHoleOnlyOfAnInteractiveStep() {
    QFETCH(bool, interactive);
    QCoro::waitFor(spotlight().start({step(QStringLiteral("spot_target"), interactive)}, QStringLiteral("t")));
    SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight());
    QVERIFY(overlay);
    // Measured after a frame, grown by 8 units on every side.
    QTRY_VERIFY(overlay->holeRect().has_value());
    QCOMPARE(*overlay->holeRect(), QRectF(192, 192, 176, 64));
    QCOMPARE(overlay->isInteractive(), interactive);

    QSignalSpy targetClicks(_target, &QPushButton::clicked);
    QSignalSpy otherClicks(_other, &QPushButton::clicked);
    clickAt(_window.get(), _target->geometry().center());
    QCOMPARE(targetClicks.count(), interactive ? 1 : 0);
    clickAt(_window.get(), _other->geometry().center());
    QCOMPARE(otherClicks.count(), 0);
    // A click outside the card neither ends nor advances the tour.
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("spot_target")));

    // The card's own buttons still work.
    QVERIFY(!overlay->card()->geometry().intersects(overlay->holeRect()->toRect()));
    clickAt(_window.get(), overlay->card()->nextButton()->mapTo(_window.get(), overlay->card()->nextButton()->rect().center()));
    QCOMPARE(spotlight().currentTargetId(), std::nullopt);
  }

  // 320 units of the window's width factor (its width over 1280, between 0.45 and 1.5),
  // also after the window is resized under the step; the card stays inside the window.
  void theCardKeepsItsShareOfTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("width");
    QTest::newRow("full hd") << QSize(1920, 1080) << 480;
    QTest::newRow("laptop") << QSize(1366, 768) << 342;
    QTest::newRow("reference") << QSize(1280, 800) << 320;
    QTest::newRow("small") << QSize(800, 600) << 200;
  }
  void theCardKeepsItsShareOfTheWindow() {
    QFETCH(QSize, window);
    QFETCH(int, width);
    QCoro::waitFor(spotlight().start({step(QStringLiteral("spot_target"), false)}, QStringLiteral("t")));
    SpotlightTooltipCard* card = SpotlightOverlay::of(spotlight())->card();
    _window->resize(window);
    QTRY_COMPARE(card->boxRect().width(), width);
    QVERIFY(QRect(QPoint(), window).contains(card->geometry().topLeft() + card->boxRect().topLeft()));
    QVERIFY(QRect(QPoint(), window).contains(card->geometry().topLeft() + card->boxRect().bottomRight()));
  }

  void theScrimDimsAroundTheHole() {
    QCoro::waitFor(spotlight().start({step(QStringLiteral("spot_target"), false)}, QStringLiteral("t")));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight())->holeRect().has_value());
    const QImage image = _window->grab().toImage();
    const QColor hole = image.pixelColor(280, 224);
    const QColor dimmed = image.pixelColor(900, 50);
    QVERIFY2(hole != dimmed, "the hole shows the screen below");
    // 0xFF878787 at 70 % over the window's light background.
    QVERIFY(qAbs(dimmed.red() - 0x87) < 40);
  }

  void aStepInsideTheAddPatientDialogDimsAndCutsIt() {
    PatientHub hub;
    auto shown = NewAddPatientDialog::show(_window.get());
    auto* dialog = _window->findChild<NewAddPatientDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(SpotlightController::findTarget(QStringLiteral("spotlight_patient_details_page")));
    SpotlightStep details = step(QStringLiteral("spotlight_patient_details_page"), false);
    details.placement = SpotlightPlacement::right;
    QCoro::waitFor(spotlight().start({details}, QStringLiteral("d")));
    SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight());
    QVERIFY(overlay);
    QTRY_VERIFY(overlay->holeRect().has_value());
    QWidget* form = SpotlightController::findTarget(QStringLiteral("spotlight_patient_details_page"));
    QVERIFY(overlay->holeRect()->contains(QRectF(form->mapTo(_window.get(), QPoint()), form->size())));
    // The layer lies over the dialog, not under it.
    QVERIFY(overlay->geometry().contains(dialog->geometry()));
    QVERIFY(_window->childAt(dialog->geometry().topLeft() + QPoint(5, 5)) == overlay);
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (!grabDir.isEmpty()) _window->grab().save(grabDir + QStringLiteral("/tour_step_add_patient_dialog_1920x1080.png"));
    QCoro::waitFor(spotlight().cancel());
    dialog->reject();
    QCoro::waitFor(std::move(shown));
  }
};

QTEST_MAIN(TestSpotlightOverlay)
#include "tst_spotlight_overlay.moc"

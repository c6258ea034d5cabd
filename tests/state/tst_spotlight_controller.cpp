// The tour engine with its own store, doctor and window.
#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "core/services/key_value_box.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/spotlight_walkthrough/widgets/spotlight_overlay.h"
#include "kit/widgets/live_cover.h"
#include "state/controllers.h"
#include "state/cover_rule.h"
#include "state/doctor_controller.h"
#include "state/setting_controller.h"
#include "state/spotlight_controller.h"
#include "support/log_capture.h"
#include "support/timer_sentinel.h"

namespace {
// Puts a doctor record with just an id into the controller, without any login. The id matters
// because it becomes part of the key a tour is remembered under: key "tour" and id "7" give
// "tour:7".
void signInAs(const QString& id) {
  DoctorModel model;
  model.data = DoctorModel::Data{};
  model.data->id = id;
  doctorController().setDoctor(model);
}

// Uses the target's name as the title too. waitForTarget and onNext keep their defaults, and tests
// that need them set them on the list afterwards.
SpotlightStep step(const QString& target) {
  SpotlightStep s;
  s.targetId = target;
  s.title = target;
  s.body = QStringLiteral("text");
  return s;
}

// Numbers the targets from 0: tour("a", 3) points at a0, a1 and a2, the three buttons init()
// creates. The prefixes b and c match no widget, which is enough where a test only asks which tour
// is current.
QList<SpotlightStep> tour(const QString& prefix, int count) {
  QList<SpotlightStep> list;
  for (int i = 0; i < count; ++i) list.append(step(prefix + QString::number(i)));
  return list;
}

Box& box() { return KeyValueStore::instance().defaultBox(); }
// The fallback text tells a key that was never written from one that holds an empty or different
// value.
QString stored(const QString& key) { return box().getString(key, QStringLiteral("<none>")); }
}  // namespace

// Drives the one SpotlightController through starting, walking, ending and waiting. A test changes
// a local that a probe reads, calls the matching refresh method so the controller looks again, and
// then checks the current target, the overlay and the stored key. An ended tour is remembered per
// doctor, so the emptied store in init() is what lets every test begin with unseen tours.
class TestSpotlightController : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  // Holds the target buttons and is the parent of the overlay, so a tour has to end before this is
  // reset.
  std::unique_ptr<QWidget> _window;
  // Counts how often an onFinish callback made by counter() has run in the current test.
  int _finished = 0;

  SpotlightController& spotlight() { return SpotlightController::to(); }
  // Makes an onFinish callback that only counts. It finishes without suspending, so the count is
  // up to date as soon as the call that ended the tour has been waited for.
  SpotlightController::Callback counter() {
    return [this]() -> QCoro::Task<> {
      ++_finished;
      co_return;
    };
  }

 private slots:
  // Runs once for all tests, so a test that takes the presenter away must put it back.
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    Registry::instance().reset();
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    box().clear();
    // Same size as the window below, so that the scale and the real geometry agree.
    DesignScale::setWindowSize(QSizeF(1280, 800));
    // These two limits are static and some tests shorten them, so they are set again before each
    // test.
    SpotlightController::settleDelay = std::chrono::milliseconds(150);
    SpotlightController::targetWaitLimit = std::chrono::milliseconds(3000);
    // Must follow the registry reset, which would otherwise drop the doctor again.
    signInAs(QStringLiteral("7"));
    _finished = 0;
    _window = std::make_unique<QWidget>();
    _window->resize(1280, 800);
    for (int i = 0; i < 3; ++i) {
      auto* target = new QPushButton(QStringLiteral("t%1").arg(i), _window.get());
      // The object name is what a step's targetId is matched against.
      target->setObjectName(QStringLiteral("a%1").arg(i));
      target->setGeometry(100 + i * 200, 100, 120, 40);
    }
    _window->show();
    // A target that isn't visible doesn't count, so no tour may start before the window is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    // The probes read locals of a test that has already returned. They are removed first so that
    // the cancel() below can't call them.
    SpotlightController::setHoldProbe({});
    SpotlightController::setPageProbe({});
    CoverRule::instance().setProbe({});
    // Ends a tour that is still running while its window and the store are still there, since
    // cancelling also writes the seen key.
    QCoro::waitFor(spotlight().cancel());
    _window.reset();
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  void startShowsNothing_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("no steps") << "empty";
    QTest::newRow("seen key") << "seen";
    QTest::newRow("tour showing") << "showing";
  }
  void startShowsNothing() {
    QFETCH(QString, why);
    // Doctor 7 has already seen the tour "k", so the start further down must be refused.
    if (why == QLatin1String("seen")) box().put(QStringLiteral("k:7"), "true");
    if (why == QLatin1String("showing")) {
      // This first tour gets no callback, so any count at the end could only come from the refused
      // one.
      QCoro::waitFor(spotlight().start(tour(QStringLiteral("a"), 2), QStringLiteral("other")));
      QVERIFY(SpotlightOverlay::of(spotlight()));
    }
    const QList<SpotlightStep> steps = why == QLatin1String("empty") ? QList<SpotlightStep>{} : tour(QStringLiteral("b"), 1);
    QCoro::waitFor(spotlight().start(steps, QStringLiteral("k"), counter()));
    if (why == QLatin1String("showing")) {
      // The running tour keeps both its place and its steps: still a0 of 2, not b0 of 1.
      QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("a0")));
      QCOMPARE(spotlight().steps().size(), 2);
    } else {
      QVERIFY(!SpotlightOverlay::of(spotlight()));
      QCOMPARE(spotlight().currentTargetId(), std::nullopt);
    }
    // Ends the running tour, if there is one. A count of 0 then shows that the refused start
    // didn't leave its callback behind on it.
    QCoro::waitFor(spotlight().finish());
    QCOMPARE(_finished, 0);
  }

  // Three steps need three calls of next(): the index goes 0, 1, 2, and the third call finds no
  // further step and finishes the tour.
  void nextWalksThroughAndTheLastStepFinishesOnce() {
    QCoro::waitFor(spotlight().start(tour(QStringLiteral("a"), 3), QStringLiteral("tour"), counter()));
    QVERIFY(SpotlightOverlay::of(spotlight()));
    QCoro::waitFor(spotlight().next());
    QCOMPARE(spotlight().currentIndex(), 1);
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("a1")));
    QCoro::waitFor(spotlight().next());
    // Reaching the last step is not the end, so nothing is stored yet.
    QCOMPARE(stored(QStringLiteral("tour:7")), QStringLiteral("<none>"));
    QCoro::waitFor(spotlight().next());
    QCOMPARE(stored(QStringLiteral("tour:7")), QStringLiteral("true"));
    QCOMPARE(_finished, 1);
    QCOMPARE(spotlight().currentTargetId(), std::nullopt);
    // The overlay may go a little later than the tour itself, so this polls instead of checking
    // once.
    QTRY_VERIFY(!SpotlightOverlay::of(spotlight()));
    // Nothing runs twice once the tour is over.
    QCoro::waitFor(spotlight().next());
    QCoro::waitFor(spotlight().finish());
    QCOMPARE(_finished, 1);
    QVERIFY(spotlight().isSeen(QStringLiteral("tour")));
  }

  // Both ways of ending early mark the tour as seen; they differ only in whether onFinish runs.
  void endingEarly_data() {
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("finishedRuns");
    QTest::newRow("skip runs onFinish") << true << 1;
    QTest::newRow("cancel does not") << false << 0;
  }
  void endingEarly() {
    QFETCH(bool, skip);
    QCoro::waitFor(spotlight().start(tour(QStringLiteral("a"), 3), QStringLiteral("tour"), counter()));
    // Moves to a1, so the tour is ended in the middle and not on its first step.
    QCoro::waitFor(spotlight().next());
    QCoro::waitFor(skip ? spotlight().skip() : spotlight().cancel());
    QCOMPARE(stored(QStringLiteral("tour:7")), QStringLiteral("true"));
    QTEST(_finished, "finishedRuns");
    QCOMPARE(spotlight().currentTargetId(), std::nullopt);
  }

  void onlyTheNewestSettledStartShows() {
    // Not waited for: the coroutine stops in its settle delay and the test goes on while it is
    // pending.
    auto first = spotlight().startAfterSettle(tour(QStringLiteral("a"), 2), QStringLiteral("first"));
    // Asked again while the first still settles (no turn of the loop since).
    QVERIFY(spotlight().steps().isEmpty());
    // Asking again makes this the newest request. When the first one's delay is over, it must
    // notice that and show nothing.
    QCoro::waitFor(spotlight().startAfterSettle(tour(QStringLiteral("b"), 1), QStringLiteral("second")));
    // The first task has to run to its end too, or the checks below could pass simply because it
    // hadn't got that far.
    QCoro::waitFor(std::move(first));
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("b0")));
    QCOMPARE(spotlight().steps().size(), 1);
    // A request that was overtaken is not marked as seen and can still be shown another time.
    QVERIFY(!spotlight().isSeen(QStringLiteral("first")));
  }

  void anOnNextThatStartsAnotherTourStopsTheFirst() {
    QList<SpotlightStep> first = tour(QStringLiteral("a"), 3);
    // This hook runs inside next() of the first tour, ends that tour and starts another before
    // next() gets control back.
    first[0].onNext = [this]() -> QCoro::Task<> {
      co_await spotlight().finish();
      co_await spotlight().start(tour(QStringLiteral("c"), 2), QStringLiteral("second"));
    };
    QCoro::waitFor(spotlight().start(first, QStringLiteral("first"), counter()));
    QCoro::waitFor(spotlight().next());
    QVERIFY(spotlight().isSeen(QStringLiteral("first")));
    QCOMPARE(_finished, 1);
    // If next() simply went on after the hook, it would move the new tour to c1. Index 0 shows
    // that it stops once its own tour is gone.
    QCOMPARE(spotlight().currentIndex(), 0);
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("c0")));
    QVERIFY(SpotlightOverlay::of(spotlight()));
  }

  void seenOnlyForTheExactText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("seen");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("TRUE") << "TRUE" << false;
    QTest::newRow("yes") << "yes" << false;
  }
  void seenOnlyForTheExactText() {
    QFETCH(QString, value);
    box().put(QStringLiteral("tour:7"), value.toStdString());
    QTEST(spotlight().isSeen(QStringLiteral("tour")), "seen");
    // A stored boolean is not the text "true" and doesn't count as seen either.
    box().put(QStringLiteral("flag:7"), true);
    QVERIFY(!spotlight().isSeen(QStringLiteral("flag")));
  }

  void withoutADoctorTheBareKeyIsUsed() {
    // A model without data has no id, so the key is used without a suffix: "tour" and not
    // "tour:7".
    doctorController().setDoctor(DoctorModel{});
    QCoro::waitFor(spotlight().start(tour(QStringLiteral("a"), 1), QStringLiteral("tour")));
    // The tour has one step, so a single next() finishes it and writes the key.
    QCoro::waitFor(spotlight().next());
    QCOMPARE(stored(QStringLiteral("tour")), QStringLiteral("true"));
    QVERIFY(!box().contains(QStringLiteral("tour:7")));
    // Another doctor starts afresh.
    signInAs(QStringLiteral("8"));
    // Doctor 8 looks under "tour:8"; the bare key is no fallback for a doctor who has an id.
    QVERIFY(!spotlight().isSeen(QStringLiteral("tour")));
  }

  void aMissingTargetShowsAfterTheWaitWithoutAHole() {
    // Short enough for a quick test, yet long enough to be measured below.
    SpotlightController::targetWaitLimit = std::chrono::milliseconds(300);
    QList<SpotlightStep> steps{step(QStringLiteral("nowhere"))};
    steps[0].waitForTarget = true;
    QElapsedTimer watch;
    watch.start();
    // Returns while the step is still waiting, which allows the check that no overlay covers the
    // window in the meantime.
    auto starting = spotlight().start(steps, QStringLiteral("tour"));
    QVERIFY(!SpotlightOverlay::of(spotlight()));
    QCoro::waitFor(std::move(starting));
    // Shows that the step really waited for the full limit before it gave up on the target.
    QVERIFY(watch.elapsed() >= 300);
    SpotlightOverlay* overlay = SpotlightOverlay::of(spotlight());
    QVERIFY(overlay);
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(!overlay->holeRect());
    QCOMPARE(overlay->parentWidget(), _window.get());
    // The card stands in the middle of the window.
    const QPoint centre = overlay->card()->geometry().center();
    // Half of the 1280 by 800 window is 640 by 400; two pixels are allowed for rounding.
    QVERIFY(qAbs(centre.x() - 640) <= 2);
    QVERIFY(qAbs(centre.y() - 400) <= 2);
  }

  // Nothing to draw with: the tour still walks, ends and is remembered, and the gap is logged.
  void withoutAPresenterATourRunsUnseen() {
    SpotlightPresenter* installed = SpotlightController::presenter();
    SpotlightController::setPresenter(nullptr);
    // A failing QVERIFY or QCOMPARE returns at once, so only a guard puts the presenter back on
    // every way out. Later tests depend on it, because it is installed just once.
    const auto restore = qScopeGuard([installed] { SpotlightController::setPresenter(installed); });
    LogCapture log;
    QCoro::waitFor(spotlight().start(tour(QStringLiteral("a"), 2), QStringLiteral("tour"), counter()));
    QCOMPARE(spotlight().layer(), nullptr);
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("a0")));
    QVERIFY(log.lines().join('\n').contains(QStringLiteral("no presenter for the tours")));
    // Two steps, so the first call goes to a1 and the second one finishes.
    QCoro::waitFor(spotlight().next());
    QCoro::waitFor(spotlight().next());
    QCOMPARE(_finished, 1);
    QVERIFY(spotlight().isSeen(QStringLiteral("tour")));
  }

  // A page's first-visit tour neither ends a tour that runs nor takes the place
  // of a guide the doctor asked for that waits; it stays unseen and is offered
  // again once nothing runs or waits.
  void aFirstVisitTourGivesWay_data() {
    QTest::addColumn<bool>("guideWaits");
    QTest::newRow("a tour runs") << false;
    QTest::newRow("a guide waits") << true;
  }
  void aFirstVisitTourGivesWay() {
    QFETCH(bool, guideWaits);
    // The probe reads this variable by reference, but the controller learns of a change only
    // through refreshHold().
    bool held = guideWaits;
    SpotlightController::setHoldProbe([&held] { return held; });
    const auto guide = [this]() -> QCoro::Task<> {
      co_await spotlight().start(tour(QStringLiteral("a"), 2), QStringLiteral("guide"));
    };
    // Without a hold the guide starts within this call, so a0 is current right after it. With a
    // hold it is kept as the waiting guide and nothing is current.
    spotlight().requestGuide(guide);
    QCOMPARE(spotlight().hasWaitingGuide(), guideWaits);
    QCOMPARE(spotlight().currentTargetId(),
             guideWaits ? std::nullopt : std::optional<QString>(QStringLiteral("a0")));
    // The offer is refused in both rows, once because of a running tour and once because of a
    // waiting guide, and must leave no seen key behind.
    QVERIFY(!QCoro::waitFor(spotlight().offer(tour(QStringLiteral("b"), 1), QStringLiteral("first visit"), 0)));
    QVERIFY(!spotlight().isSeen(QStringLiteral("first visit")));
    held = false;
    // Starts the waiting guide in the second row and changes nothing in the first, so both rows go
    // on from the same state.
    spotlight().refreshHold();
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("a0")));
    QVERIFY(!spotlight().isSeen(QStringLiteral("guide")));
    // Ends the guide. With nothing running or waiting, the same offer is now accepted.
    QCoro::waitFor(spotlight().skip());
    QVERIFY(QCoro::waitFor(spotlight().offer(tour(QStringLiteral("b"), 1), QStringLiteral("first visit"), 0)));
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("b0")));
  }

  // A first-visit tour belongs to its page: offered from elsewhere it waits out
  // of sight until the doctor is there.
  void aFirstVisitTourShowsOnlyOnItsPage() {
    int page = SpotlightController::kInsideAPage;
    SpotlightController::setPageProbe([&page] { return page; });
    // The last argument is the page the tour belongs to. The offer is accepted although the doctor
    // is elsewhere; only showing it is put off.
    QVERIFY(QCoro::waitFor(spotlight().offer(tour(QStringLiteral("a"), 2), QStringLiteral("first visit"), 1)));
    QVERIFY(spotlight().isAwayFromItsPage());
    // The overlay must exist and be hidden. The null check comes first because it may not be there
    // yet when polling begins.
    QTRY_VERIFY(SpotlightOverlay::of(spotlight()) && SpotlightOverlay::of(spotlight())->isHidden());
    page = 1;
    spotlight().refreshPage();
    QVERIFY(!spotlight().isAwayFromItsPage());
    QVERIFY(SpotlightOverlay::of(spotlight())->isVisible());
  }

  // A tour's first step waits for its target with nothing over the window, and
  // the doctor goes to Home meanwhile (for a patient, or by a click): the tour
  // stays on the page it was asked on, out of sight on Home, where its target
  // never is, and shows when the doctor is back.
  void aTourStaysOnThePageItWasAskedOn_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("a patient holds guidance") << true;
    QTest::newRow("nothing holds it") << false;
  }
  void aTourStaysOnThePageItWasAskedOn() {
    QFETCH(bool, held);
    // The target never appears, so the step goes on after this limit; a short one keeps both rows
    // quick.
    SpotlightController::targetWaitLimit = std::chrono::milliseconds(100);
    int page = 1;
    SpotlightController::setPageProbe([&page] { return page; });
    SpotlightController::setHoldProbe([&held] { return held; });
    spotlight().refreshHold();
    QList<SpotlightStep> steps{step(QStringLiteral("nowhere"))};
    steps[0].waitForTarget = true;
    // The tour takes page 1 as its own here, at the moment it is asked for, and not when its first
    // step finally shows.
    auto starting = spotlight().start(steps, QStringLiteral("tour"));
    // The page changes while the step is still waiting for its target.
    page = 0;
    spotlight().refreshPage();
    QCoro::waitFor(std::move(starting));
    QVERIFY(SpotlightOverlay::of(spotlight()));
    QVERIFY(spotlight().isAwayFromItsPage());
    held = false;
    // In the held row the hold ends while the doctor is still on page 0. That alone must not bring
    // the tour into view, since it is also away from its page.
    spotlight().refreshHold();
    QVERIFY(spotlight().isAwayFromItsPage());
    QVERIFY(SpotlightOverlay::of(spotlight())->isHidden());
    page = 1;
    spotlight().refreshPage();
    QVERIFY(!spotlight().isAwayFromItsPage());
    QVERIFY(SpotlightOverlay::of(spotlight())->isVisible());
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("nowhere")));
  }

  // A tour held for a patient says why on its own page only: on another page it
  // would not show anyway, and a line there speaks of a guide nowhere in sight.
  void theHoldIsToldOnlyWhereTheTourShows_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("line");
    QTest::newRow("its page") << 1 << SpotlightController::kHeldText;
    // An empty line means that no note may stand on the window at all.
    QTest::newRow("another page") << 4 << QString();
    QTest::newRow("inside a page's own view") << int(SpotlightController::kInsideAPage) << QString();
  }
  void theHoldIsToldOnlyWhereTheTourShows() {
    QFETCH(int, page);
    QFETCH(QString, line);
    int at = 1;
    bool patient = false;
    SpotlightController::setPageProbe([&at] { return at; });
    CoverRule::instance().setProbe([&patient] { return patient; });
    // The hold follows the cover rule, so the rule is refreshed before the controller each time;
    // the other way round, the controller would read the old answer.
    SpotlightController::setHoldProbe([] { return CoverRule::instance().liveCardNeedsDoctor(); });
    QVERIFY(QCoro::waitFor(spotlight().offer(tour(QStringLiteral("a"), 2), QStringLiteral("first visit"), 1)));
    QTRY_VERIFY(SpotlightOverlay::of(spotlight()) && SpotlightOverlay::of(spotlight())->isVisible());
    // The doctor leaves the page while a patient holds guidance, and goes about it.
    patient = true;
    CoverRule::instance().refresh();
    spotlight().refreshHold();
    // The hold begins on page 1 and the page changes after it, so the note has to follow the page
    // switch as well.
    at = page;
    spotlight().refreshPage();
    QCOMPARE(LiveCover::waitNoteText(_window.get()), line);
    // A later patient, the doctor still there.
    patient = false;
    CoverRule::instance().refresh();
    spotlight().refreshHold();
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QString());
    patient = true;
    CoverRule::instance().refresh();
    spotlight().refreshHold();
    QCOMPARE(LiveCover::waitNoteText(_window.get()), line);
    // Hidden in every row: the hold alone is enough on the tour's own page, where only the note is
    // different.
    QVERIFY(SpotlightOverlay::of(spotlight())->isHidden());
  }

  // A guide asked for while the doctor is inside one of a page's own views (a
  // review, a report form) starts once the doctor has left it: its page switch
  // would otherwise take the doctor out of it.
  void aGuideWaitsForTheDoctorToLeaveAPagesOwnView() {
    int page = SpotlightController::kInsideAPage;
    SpotlightController::setPageProbe([&page] { return page; });
    // The page probe alone makes the guide wait here; no hold is set.
    spotlight().requestGuide([this]() -> QCoro::Task<> {
      co_await spotlight().start(tour(QStringLiteral("a"), 1), QStringLiteral("guide"));
    });
    QVERIFY(spotlight().hasWaitingGuide());
    QCOMPARE(spotlight().currentTargetId(), std::nullopt);
    page = 1;
    // Starts the guide within the call, so no waiting is needed before the target is checked.
    spotlight().refreshPage();
    QVERIFY(!spotlight().hasWaitingGuide());
    QCOMPARE(spotlight().currentTargetId(), std::optional<QString>(QStringLiteral("a0")));
  }

  // Held for a patient, a layer says so; held for what shows itself (a
  // finished session's dialog), it says nothing: the hold's reason changing
  // is told like the hold itself.
  void theHoldsReasonIsTold() {
    bool patient = true;
    bool dialog = true;
    CoverRule::instance().setProbe([&patient] { return patient; });
    // Two reasons are joined with "or", so one of them can go away while the hold itself stays.
    SpotlightController::setHoldProbe([&] { return CoverRule::instance().liveCardNeedsDoctor() || dialog; });
    QVERIFY(spotlight().isHeld());
    QVERIFY(spotlight().isHeldForAPatient());
    // Created after the first two checks, so it counts only what the change below sends.
    QSignalSpy told(&spotlight(), &SpotlightController::heldChanged);
    patient = false;
    CoverRule::instance().refresh();
    spotlight().refreshHold();
    QVERIFY(spotlight().isHeld());
    QVERIFY(!spotlight().isHeldForAPatient());
    // The hold stays true and only its reason changes, from a patient to the dialog, yet that is
    // worth exactly one signal.
    QCOMPARE(told.count(), 1);
  }

  void aTargetOnAHiddenPageDoesNotCount() {
    // A second widget with the name a1, beside the visible button that init() made.
    auto* hidden = new QPushButton(QStringLiteral("hidden"), _window.get());
    hidden->setObjectName(QStringLiteral("a1"));
    hidden->hide();
    QVERIFY(SpotlightController::findTarget(QStringLiteral("a1")) != hidden);
    // Not the hidden one and not null, so the search went past the hidden widget and found the
    // visible button.
    QVERIFY(SpotlightController::findTarget(QStringLiteral("a1")));
    QVERIFY(!SpotlightController::findTarget(QStringLiteral("nowhere")));
  }
};

QTEST_MAIN(TestSpotlightController)
#include "tst_spotlight_controller.moc"

/*
 * Drives the network controller against a scripted platform, so that reachability checks, change
 * reports and the no-internet dialog can be tested without a real network; one test alone uses the
 * system's own resolver. Each test gets a new window, a new controller in the Registry and a new
 * fake handed over to that controller, with raw pointers kept for the tests. A test scripts the
 * fake's kinds, addresses or hold, calls the controller, then reads the status, the dialogs in the
 * window, the recorded snacks and the lookup count. A held lookup stays suspended until release()
 * resumes it on the spot. Teardown releases such lookups and closes the dialog before the Registry
 * drops the controller.
 */
#include <QAbstractButton>
#include <QHostInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <coroutine>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/utils/registry.h"
#include "core/utils/snackbar.h"
#include "data/network/http_types.h"
#include "kit/widgets/no_internet_dialog.h"
#include "platform/connectivity_platform.h"
#include "state/controllers.h"
#include "state/network_controller.h"
#include "support/log_capture.h"
#include "support/timer_sentinel.h"

namespace {

// Set for the whole run in initTestCase() and put back in cleanup(), since one test empties the
// variable.
const QByteArray kProbeHost = "probe.example.test";

// Scripted network: answers lookups at once, or holds them until release().
// Like the system's, a lookup held when it goes ends abandoned.
class FakePlatform final : public ConnectivityPlatform {
 public:
  // The flag has to be set before release(): the resumed awaiters read it in await_resume() and
  // throw LookupAbandoned instead of going on to read the members of a dying object.
  ~FakePlatform() override {
    *_gone = true;
    release();
  }

  QStringList kinds{QStringLiteral("wifi")};
  QStringList addresses{QStringLiteral("192.0.2.10")};
  bool throwOnLookup = false;
  // Read when a lookup starts. Clearing it does not free lookups already held; that takes
  // release().
  bool hold = false;
  int lookups = 0;
  QStringList lookedUpHosts;
  int watchCalls = 0;

  QStringList connectionKinds() override { return kinds; }

  // A QCoro task runs eagerly up to its first suspension, so the call is counted and its host
  // recorded before a hold takes effect. Tests can therefore check lookups while the answer is
  // still outstanding.
  QCoro::Task<QStringList> lookupHost(QString host) override {
    ++lookups;
    lookedUpHosts << host;
    if (hold) {
      // A named awaiter: this compiler destroys a temporary one's members twice.
      Gate gate{this, _gone};
      co_await gate;
    }
    // Checked after the hold, as are the addresses below, so a test may still change the outcome
    // while the lookup is waiting.
    if (throwOnLookup) throw std::runtime_error("resolver failed");
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    co_return QStringList(addresses);
  }

  void watchChanges() override { ++watchCalls; }

  // Emits directly, so slots connected in the same thread have started, and run up to their first
  // real suspension, before this returns. networkChange() depends on that by checking without a
  // wait.
  void report(const QStringList& current) { emit connectionKindsChanged(current); }

  int held() const { return static_cast<int>(_held.size()); }
  // The list is emptied before anything is resumed. A resumed caller that starts another held
  // lookup then appends to a new list, not to the one being iterated.
  void release() {
    for (const auto waiting : std::exchange(_held, {})) waiting.resume();
  }

 private:
  // Awaiter that parks the coroutine's handle in _held. It always suspends; whether the lookup
  // goes on or throws is decided on resumption.
  struct Gate {
    FakePlatform* platform;
    // Shared ownership keeps the flag readable by a waiting lookup independently of the platform's
    // own members.
    std::shared_ptr<bool> gone;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) { platform->_held.push_back(awaiting); }
    void await_resume() const {
      if (*gone) throw LookupAbandoned();
    }
  };
  std::vector<std::coroutine_handle<>> _held;
  std::shared_ptr<bool> _gone = std::make_shared<bool>(false);
};

// Keeps the requests that come through showSnack() and drops the other kinds, so a count of shown
// covers just that one channel.
struct SnackRecorder final : SnackPresenter {
  QList<SnackRequest> shown;
  void showSnack(const SnackRequest& request) override { shown << request; }
  void showPlainSnack(const QString&, int) override {}
  void showAlertSnack(const QString&, const QString&, int) override {}
  void hideCurrentSnack() override {}
};

}  // namespace

// QtTest calls init() and cleanup() around every test function and every data row, so no row sees
// the dialogs, counters or status of the one before.
class TestNetworkController : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<OvraApp> _app;
  // Not owned: the controller holds the fake and the Registry holds the controller. A test that
  // destroys them early must set _fake to null, which tells cleanup() to leave both pointers
  // alone.
  FakePlatform* _fake = nullptr;
  NetworkController* _controller = nullptr;
  SnackRecorder _snacks;

  // Counts what is on screen, so a hidden dialog that is still a child of the window is left out.
  // Without a window the answer is an empty list.
  QList<NoInternetDialog*> visibleDialogs() const {
    QList<NoInternetDialog*> out;
    if (!_app) return out;
    for (auto* dialog : _app->findChildren<NoInternetDialog*>()) {
      if (dialog->isVisible()) out << dialog;
    }
    return out;
  }

  // Loads the check with a reachable network and waits until the watch is on.
  bool startWatching() {
    _controller->loadConnectivityCheck();
    // watchCalls is not set back to zero, so a second call in the same test passes here at once.
    if (!QTest::qWaitFor([this] { return _fake->watchCalls > 0; })) return false;
    // Drops the lookup made by the first check, so tests count just what their own reports cause.
    _fake->lookups = 0;
    return true;
  }

 private slots:
  void initTestCase() {
    qputenv("OVRA_REACHABILITY_HOST", kProbeHost);
    Startup::installPresenters();
  }

  // The old Registry contents go first, then the window is shown, then the controller is
  // registered. The window must be exposed before tests send it key presses and clicks.
  void init() {
    Registry::instance().reset();
    _app = std::make_unique<OvraApp>();
    _app->run(new QWidget);
    QVERIFY(QTest::qWaitForWindowExposed(_app.get()));
    auto fake = std::make_unique<FakePlatform>();
    // Taken before the move on the next line, after which the local unique_ptr is empty.
    _fake = fake.get();
    _controller = Registry::instance().put(std::make_unique<NetworkController>(std::move(fake)));
    _snacks.shown.clear();
    setSnackPresenter(&_snacks);
  }

  void cleanup() {
    if (_fake != nullptr) {
      // Cleared before release(), so that a resumed caller which looks up again gets its answer
      // instead of being parked once more.
      _fake->hold = false;
      _fake->release();
      _controller->closeNoInternetDialog();
    }
    // The controller goes while the window still exists, and the snack recorder is unhooked after
    // that.
    Registry::instance().reset();
    setSnackPresenter(nullptr);
    _app.reset();
    qputenv("OVRA_REACHABILITY_HOST", kProbeHost);
  }

  void statusTextForm_data() {
    QTest::addColumn<AppNetworkStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("checking") << AppNetworkStatus::checking << "AppNetworkStatus.checking";
    QTest::newRow("connected") << AppNetworkStatus::connected << "AppNetworkStatus.connected";
    QTest::newRow("notConnected") << AppNetworkStatus::notConnected << "AppNetworkStatus.notConnected";
  }
  void statusTextForm() {
    QFETCH(AppNetworkStatus, status);
    // QTEST compares with the value of the named column in the current data row, so the expected
    // text needs no QFETCH.
    QTEST(appNetworkStatusText(status), "text");
  }

  // Reads the status and the dialog flag through the meta-object as well, which ties the property
  // names to the C++ getters. Both ways of reaching the controller must give the object that
  // init() registered.
  void startsCheckingWithNoDialogAndIsTheRegisteredInstance() {
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::checking);
    QCOMPARE(_controller->property("networkStatus").value<AppNetworkStatus>(), AppNetworkStatus::checking);
    QCOMPARE(_controller->property("isNoInternetDialogOpen").toBool(), false);
    QCOMPARE(&networkController(), _controller);
    QCOMPARE(&NetworkController::to(), _controller);
  }

  // The lookups column separates two ways of being offline: 0 means the interface list settled it,
  // 1 means the probe was asked and failed.
  void checkConnectivity_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<AppNetworkStatus>("status");
    QTest::addColumn<int>("lookups");
    const QStringList good{QStringLiteral("192.0.2.10")};
    QTest::newRow("no interface: no lookup")
        << QStringList{"none"} << good << false << false << AppNetworkStatus::notConnected << 0;
    // One "none" anywhere in the list outweighs the other kinds: {"wifi", "none"} is offline with
    // 0 lookups although the host would resolve.
    QTest::newRow("none among other kinds")
        << QStringList{"wifi", "none"} << good << false << false << AppNetworkStatus::notConnected << 0;
    QTest::newRow("wifi and the host resolves")
        << QStringList{"wifi"} << good << false << true << AppNetworkStatus::connected << 1;
    QTest::newRow("system cannot tell: probe decides")
        << QStringList{} << good << false << true << AppNetworkStatus::connected << 1;
    QTest::newRow("resolution gives no address")
        << QStringList{"ethernet"} << QStringList{} << false << false << AppNetworkStatus::notConnected << 1;
    // The first entry decides. The list holds a good address in second place, yet the result is
    // notConnected.
    QTest::newRow("first address is empty")
        << QStringList{"ethernet"} << QStringList{QString(), good.first()} << false << false
        << AppNetworkStatus::notConnected << 1;
    // The exception must end inside the controller as a plain false; if it escaped, waitFor()
    // would rethrow it into the test.
    QTest::newRow("resolver throws")
        << QStringList{"wifi"} << good << true << false << AppNetworkStatus::notConnected << 1;
  }
  void checkConnectivity() {
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, addresses);
    QFETCH(bool, throws);
    QFETCH(int, lookups);
    _fake->kinds = kinds;
    _fake->addresses = addresses;
    _fake->throwOnLookup = throws;
    // waitFor() spins an event loop until the task is done, so a check that suspends is handled
    // too.
    QTEST(QCoro::waitFor(_controller->checkConnectivity()), "expected");
    QTEST(_controller->networkStatus(), "status");
    QCOMPARE(_fake->lookups, lookups);
    // Guarded because first() on an empty list is not allowed, and the rows with 0 lookups leave
    // the list empty.
    if (lookups > 0) QCOMPARE(_fake->lookedUpHosts.first(), QString::fromLatin1(kProbeHost));
  }

  void statusIsCheckingWhileTheProbeRuns() {
    // Brings the status to connected first. Otherwise the checking seen below could simply be the
    // controller's initial value.
    QVERIFY(QCoro::waitFor(_controller->checkInternetAccess()));
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::connected);
    _fake->hold = true;
    _fake->addresses.clear();
    auto probe = _controller->checkInternetAccess();
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::checking);
    _fake->release();
    // Ready without a turn of the event loop, because release() resumes the lookup and its callers
    // inside the call.
    QVERIFY(probe.isReady());
    QCOMPARE(QCoro::waitFor(probe), false);
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::notConnected);
  }

  // Without a probe host there is nothing to resolve: a network counts as online.
  void emptyProbeHostTrustsTheNetwork_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<AppNetworkStatus>("status");
    QTest::newRow("wifi") << QStringList{"wifi"} << true << AppNetworkStatus::connected;
    QTest::newRow("none") << QStringList{"none"} << false << AppNetworkStatus::notConnected;
  }
  void emptyProbeHostTrustsTheNetwork() {
    QFETCH(QStringList, kinds);
    // The controller already exists at this point, so the test passes only if the variable is read
    // when a check runs, not at construction.
    qputenv("OVRA_REACHABILITY_HOST", QByteArray());
    _fake->kinds = kinds;
    // With no addresses a probe would answer false, so the wifi row's true can come only from
    // skipping the probe.
    _fake->addresses.clear();
    QTEST(QCoro::waitFor(_controller->checkConnectivity()), "expected");
    QTEST(_controller->networkStatus(), "status");
    QCOMPARE(_fake->lookups, 0);
  }

  // Three callers through two entry points arrive while one lookup is held. The count stays at 1,
  // and that single answer completes all three tasks with false.
  void concurrentProbesShareOneLookup() {
    _fake->hold = true;
    _fake->addresses.clear();
    auto first = _controller->checkInternetAccess();
    auto second = _controller->checkConnectivity();
    auto third = _controller->checkInternetAccess();
    QCOMPARE(_fake->lookups, 1);
    QVERIFY(!first.isReady() && !second.isReady() && !third.isReady());
    _fake->release();
    QVERIFY(first.isReady() && second.isReady() && third.isReady());
    QCOMPARE(QCoro::waitFor(first), false);
    QCOMPARE(QCoro::waitFor(second), false);
    QCOMPARE(QCoro::waitFor(third), false);
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::notConnected);

    // A finished probe's answer is not reused: the next caller resolves again.
    _fake->hold = false;
    _fake->addresses = {QStringLiteral("192.0.2.10")};
    QVERIFY(QCoro::waitFor(_controller->checkInternetAccess()));
    // One lookup shared by the three callers above plus one for this call.
    QCOMPARE(_fake->lookups, 2);
  }

  // A request asking whether the console is online when the controller goes (the window closing, sign-in
  // screens torn down) used to stay suspended for good, with its whole chain of callers.
  void callersOfAProbeEndWhenTheControllerGoes() {
    _fake->hold = true;
    int ended = 0;
    int ownerGone = 0;
    // Turns a task into a free-running coroutine that counts how it ends. The lambda captures by
    // reference, so it and the counters must outlive the coroutines; both have ended before the
    // test returns.
    auto detached = [&](QCoro::Task<bool> task) -> QCoro::Task<> {
      try {
        co_await task;
      } catch (const HttpException& failure) {
        if (failure.isOwnerGone()) ++ownerGone;
      }
      ++ended;
    };
    detached(_controller->checkConnectivity());
    detached(_controller->checkInternetAccess());
    QCOMPARE(_fake->lookups, 1);
    QCOMPARE(ended, 0);
    // The reset below destroys the fake along with its controller, so the pointer is cleared first
    // and cleanup() skips it.
    _fake = nullptr;
    Registry::instance().reset();
    // Both callers have ended by the time the reset returns, with no event loop turn between, and
    // each got the owner-gone exception, not a plain false.
    QCOMPARE(ended, 2);
    QCOMPARE(ownerGone, 2);
  }

  // Uses the real platform, so the resolver has to deliver its result through the event loop.
  // Dropping the platform must still end the waiting coroutine, with LookupAbandoned.
  void aSystemLookupEndsWhenItsPlatformGoes() {
    std::unique_ptr<ConnectivityPlatform> platform = createSystemConnectivityPlatform();
    bool abandoned = false;
    bool ended = false;
    auto detached = [&](QCoro::Task<QStringList> task) -> QCoro::Task<> {
      try {
        co_await task;
      } catch (const LookupAbandoned&) {
        abandoned = true;
      }
      ended = true;
    };
    detached(platform->lookupHost(QStringLiteral("localhost")));
    QVERIFY(!ended);
    platform.reset();
    // On the next turn, not inside the platform's destruction.
    QVERIFY(!ended);
    QTRY_VERIFY(ended);
    QVERIFY(abandoned);
    // Qt holds the dropped lookup's callback until its resolver answers, and
    // answers a name asked again only after the lookup already running for it:
    // once this one is answered, the dropped one's callback has run.
    bool answeredAgain = false;
    QHostInfo::lookupHost(QStringLiteral("localhost"), this, [&answeredAgain](const QHostInfo&) { answeredAgain = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answeredAgain, 10000);
  }

  // The returned task stays in a local so its readiness can be checked at the end: none of the
  // ways out tried here may close the dialog or release the caller.
  void dialogShowsTheNoticeAndIgnoresEscAndOutsideClicks() {
    auto shown = _controller->showNoInternetDialog();
    QCOMPARE(visibleDialogs().size(), 1);
    NoInternetDialog* dialog = visibleDialogs().first();
    QCOMPARE(dialog->objectName(), QStringLiteral("no_internet_dialog"));
    QVERIFY(dialog->isModal());
    // Inside the window, not a window of its own that would lock the whole console.
    QCOMPARE(dialog->window(), _app.get());
    QStringList texts;
    for (const auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    QCOMPARE(texts, (QStringList{"No Internet", "Please check your internet connection"}));
    auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("check_internet_button"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("Check Internet"));

    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(_app.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // A direct close() must be refused as well, not just the key press and the click at (5, 5)
    // outside the dialog.
    dialog->close();
    // Whatever these asked the loop for has run.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(dialog->isVisible());
    QVERIFY(!shown.isReady());
    QVERIFY(_controller->isNoInternetDialogOpen());
  }

  void secondRequestReplacesTheDialog() {
    QSignalSpy flagChanges(_controller, &NetworkController::isNoInternetDialogOpenChanged);
    auto first = _controller->showNoInternetDialog();
    NoInternetDialog* firstDialog = visibleDialogs().first();
    // The free function, not the member. It has to reach the same controller, since it replaces
    // the dialog that the member call opened.
    auto second = ::showNoInternetDialog();
    QCOMPARE(visibleDialogs().size(), 1);
    QVERIFY(visibleDialogs().first() != firstDialog);
    QVERIFY(_controller->isNoInternetDialogOpen());
    // The flag never dropped while one dialog took over from the other.
    QCOMPARE(flagChanges.size(), 1);
    QTRY_VERIFY(first.isReady());
    // The replaced dialog's caller is released with true, the same result an ordinary close gives.
    QCOMPARE(QCoro::waitFor(first), true);
    QVERIFY(!second.isReady());

    _controller->closeNoInternetDialog();
    QTRY_VERIFY(second.isReady());
    QCOMPARE(QCoro::waitFor(second), true);
    QVERIFY(!_controller->isNoInternetDialogOpen());
    // Two changes for two dialogs: one when the first opened, one when the second closed.
    QCOMPARE(flagChanges.size(), 2);
    QVERIFY(visibleDialogs().isEmpty());
  }

  // With no window to hold a dialog the task must not suspend, because nothing could ever close
  // it. The caller gets true, as after an ordinary close.
  void withoutARootWindowTheDialogCompletesAtOnce() {
    _app.reset();
    auto shown = _controller->showNoInternetDialog();
    QVERIFY(shown.isReady());
    QCOMPARE(QCoro::waitFor(shown), true);
    QVERIFY(!_controller->isNoInternetDialogOpen());
  }

  // After the dialog's destruction, not inside it.
  void destroyedWindowReleasesTheAwaitingCaller() {
    auto shown = _controller->showNoInternetDialog();
    _app.reset();
    QVERIFY(!shown.isReady());
    QTRY_VERIFY(shown.isReady());
    QVERIFY(!_controller->isNoInternetDialogOpen());
  }

  void checkInternetButton_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("closes");
    QTest::newRow("online") << QStringList{"wifi"} << true << true;
    QTest::newRow("no network") << QStringList{"none"} << true << false;
    QTest::newRow("network without internet") << QStringList{"wifi"} << false << false;
  }
  void checkInternetButton() {
    QFETCH(QStringList, kinds);
    QFETCH(bool, resolves);
    QFETCH(bool, closes);
    auto shown = _controller->showNoInternetDialog();
    // Changed after the dialog is up, so the check started by the button is the first to see the
    // new state.
    _fake->kinds = kinds;
    if (!resolves) _fake->addresses.clear();
    auto* button = visibleDialogs().first()->findChild<QAbstractButton*>(QStringLiteral("check_internet_button"));
    QTest::mouseClick(button, Qt::LeftButton);
    if (closes) {
      QTRY_VERIFY(shown.isReady());
      QVERIFY(visibleDialogs().isEmpty());
      QVERIFY(_snacks.shown.isEmpty());
      QVERIFY(!_controller->isNoInternetDialogOpen());
    } else {
      // A failed check leaves the dialog and its caller as they were and adds one error snack.
      // Waiting for that snack also shows that the check is over.
      QTRY_COMPARE(_snacks.shown.size(), 1);
      QCOMPARE(_snacks.shown.first().type, SnackType::error);
      QCOMPARE(_snacks.shown.first().text, QStringLiteral("Internet Required Internet is not yet connected"));
      QCOMPARE(visibleDialogs().size(), 1);
      QVERIFY(!shown.isReady());
      QVERIFY(_controller->isNoInternetDialogOpen());
    }
  }

  // Expects the dialog both when no interface is up and when an interface is up but the host does
  // not resolve.
  void firstCheckShowsTheDialogWhenOffline_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<AppNetworkStatus>("status");
    QTest::newRow("online") << QStringList{"ethernet"} << true << false << AppNetworkStatus::connected;
    QTest::newRow("no network") << QStringList{"none"} << true << true << AppNetworkStatus::notConnected;
    QTest::newRow("resolution fails") << QStringList{"wifi"} << false << true << AppNetworkStatus::notConnected;
  }
  void firstCheckShowsTheDialogWhenOffline() {
    QFETCH(QStringList, kinds);
    QFETCH(bool, resolves);
    QFETCH(bool, dialog);
    _fake->kinds = kinds;
    if (!resolves) _fake->addresses.clear();
    _controller->loadConnectivityCheck();
    // The watch starts in the offline rows too, and the dialog must already be up by then, so this
    // wait also marks the end of the first check.
    QTRY_COMPARE(_fake->watchCalls, 1);
    QCOMPARE(visibleDialogs().size(), dialog ? 1 : 0);
    QCOMPARE(_controller->isNoInternetDialogOpen(), dialog);
    QTEST(_controller->networkStatus(), "status");
  }

  // Nothing was loaded, so a report of "none" must not open a dialog or move the status from its
  // initial value.
  void changesAreIgnoredBeforeTheWatchStarts() {
    _fake->report({QStringLiteral("none")});
    QVERIFY(visibleDialogs().isEmpty());
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::checking);
  }

  void loadingTwiceWatchesOnce() {
    QVERIFY(startWatching());
    QVERIFY(startWatching());
    _fake->report({QStringLiteral("wifi")});
    // If the second load had connected again, this single report would be handled twice and give 2
    // lookups.
    QCOMPARE(_fake->lookups, 1);
  }

  void networkChange_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("dialogBefore");
    QTest::addColumn<bool>("dialogAfter");
    QTest::addColumn<int>("lookups");
    QTest::newRow("back online closes the dialog") << QStringList{"wifi"} << true << true << false << 1;
    QTest::newRow("still no internet keeps the dialog") << QStringList{"wifi"} << false << true << true << 1;
    QTest::newRow("lost network shows the dialog") << QStringList{"none"} << true << false << true << 0;
    QTest::newRow("failing probe shows the dialog") << QStringList{"ethernet"} << false << false << true << 1;
    QTest::newRow("reachable without a dialog changes nothing") << QStringList{"wifi"} << true << false << false << 1;
    QTest::newRow("two kinds run two probes") << QStringList{"wifi", "ethernet"} << true << true << false << 2;
    // "none" opens the dialog without a lookup, then "wifi" probes once and closes it: 1 lookup
    // and no dialog at the end. The reverse order would leave it open.
    QTest::newRow("entries run in order: none then reachable")
        << QStringList{"none", "wifi"} << true << false << false << 1;
    // Unlike checkConnectivity(), where an empty list leads to a probe, an empty change report
    // starts none and leaves the dialog up.
    QTest::newRow("empty report does nothing") << QStringList{} << false << true << true << 0;
  }
  void networkChange() {
    QFETCH(QStringList, kinds);
    QFETCH(bool, resolves);
    QFETCH(bool, dialogBefore);
    QFETCH(bool, dialogAfter);
    QVERIFY(startWatching());
    QVERIFY(visibleDialogs().isEmpty());
    // Optional because just the rows that begin with a dialog have a caller to keep.
    std::optional<QCoro::Task<bool>> caller;
    if (dialogBefore) caller.emplace(_controller->showNoInternetDialog());
    if (!resolves) _fake->addresses.clear();

    _fake->report(kinds);

    QTEST(_fake->lookups, "lookups");
    QCOMPARE(visibleDialogs().size(), dialogAfter ? 1 : 0);
    QCOMPARE(_controller->isNoInternetDialogOpen(), dialogAfter);
    // A closed dialog releases its caller on the next turn (a replaced one does too, so only this way round).
    if (caller && !dialogAfter) QTRY_VERIFY(caller->isReady());
  }

  // Without a presenter nothing can draw the dialog, yet being offline is still said.
  void withoutAPresenterOfflineIsToldByAMessage_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("asked for the dialog") << "asked";
    QTest::newRow("offline at the first check") << "first check";
    QTest::newRow("network lost") << "lost";
  }
  void withoutAPresenterOfflineIsToldByAMessage() {
    QFETCH(QString, how);
    NoInternetPresenter* installed = NetworkController::presenter();
    NetworkController::setPresenter(nullptr);
    // The presenter is static and installed once for the whole run. The guard puts it back even
    // when a failed check returns early, so later tests still get their dialogs.
    const auto restore = qScopeGuard([installed] { NetworkController::setPresenter(installed); });
    LogCapture log;
    if (how == QLatin1String("asked")) {
      auto shown = _controller->showNoInternetDialog();
      QVERIFY(shown.isReady());
      QCOMPARE(QCoro::waitFor(shown), true);
    } else if (how == QLatin1String("first check")) {
      _fake->kinds = {QStringLiteral("none")};
      _controller->loadConnectivityCheck();
      QTRY_COMPARE(_fake->watchCalls, 1);
    } else {
      // The watch starts while the network is reachable, so the single message counted below comes
      // from the report alone.
      QVERIFY(startWatching());
      _fake->report({QStringLiteral("none")});
    }
    QCOMPARE(_snacks.shown.size(), 1);
    QCOMPARE(_snacks.shown.first().type, SnackType::error);
    QCOMPARE(_snacks.shown.first().text, QStringLiteral("No Internet Please check your internet connection"));
    QVERIFY(visibleDialogs().isEmpty());
    QVERIFY(!_controller->isNoInternetDialogOpen());
    QVERIFY(log.lines().join('\n').contains(QStringLiteral("no presenter for the no-internet dialog")));
  }

  // A report of "wifi" is not proof of internet. While its probe is held the dialog stays and its
  // caller waits; the answer then closes one and releases the other.
  void dialogStaysUntilTheChangesProbeAnswers() {
    QVERIFY(startWatching());
    auto caller = _controller->showNoInternetDialog();
    _fake->hold = true;
    _fake->report({QStringLiteral("wifi")});
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QCOMPARE(visibleDialogs().size(), 1);
    QVERIFY(!caller.isReady());
    _fake->release();
    QTRY_VERIFY(caller.isReady());
    QCOMPARE(QCoro::waitFor(caller), true);
    QVERIFY(visibleDialogs().isEmpty());
    QCOMPARE(_controller->networkStatus(), AppNetworkStatus::connected);
  }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestNetworkController)
#include "tst_network_controller.moc"

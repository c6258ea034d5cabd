#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "core/utils/app_logger.h"
#include "core/utils/registry.h"
#include "kit/widgets/forced_update_dialog.h"
#include "state/installer_update_controller.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/update_routes.h"

namespace {

// The fixed side of the version comparisons that a check makes. Served versions and forced
// minimums in the rows are chosen around it: a minimum of 2.4.0 forces nothing, 2.4.1 does.
const QString kInstalled = QStringLiteral("2.4.0");

// The installer the server hands out: a script that writes down the
// arguments it was started with, one per line.
QByteArray stubInstaller(const QString& argumentsFile) {
  // One line per argument makes the boundaries visible, so an argument that was split or joined
  // changes the file. The path stands in single quotes within the script and so must not contain
  // one itself.
  return QByteArray("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '") +
         argumentsFile.toUtf8() + "'\n";
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Qt Test runs the private slots as tests, takes the rows of a test from the slot of the same name
// ending in _data, and calls init and cleanup around each row. The members below are therefore
// fresh for a row, not just for a test function.
class TestInstallerUpdateController : public QObject {
  Q_OBJECT

 private:
  // The manifestUrl callback reads through this pointer, so the server has to outlive the
  // controller.
  std::unique_ptr<StandInBackend> _backend;
  std::unique_ptr<QTemporaryDir> _folder;
  std::unique_ptr<RecordingSnackPresenter> _snacks;
  // The routes are installed once in init and follow this object afterwards: a test can change a
  // status or a body between two requests and the next request gets the new value.
  UpdateDemoData _data;
  // A list instead of a single code, so that comparing it with {0} also proves that the process
  // was ended just once.
  QList<int> _exitCodes;
  // An entry is the program followed by its arguments.
  QList<QStringList> _installerRuns;
  // Read when the fake runner is called, so it still takes effect after the controller exists.
  bool _fakeInstallerStarts = true;
  // Read while the environment is built, so it must be set before the first call of _controller.
  bool _useRealInstaller = false;
  // Handed over at construction. A limit changed after the first call of _controller does not
  // reach the controller through this member.
  InstallerUpdateTimeouts _timeouts;
  // Where the installer goes instead of _folder, when set.
  QString _temporaryFolder;

  // The callbacks capture this and look at the members when they are called, not when they are
  // made. That ties the controller's life to the members, and cleanup respects it.
  InstallerUpdateEnvironment _environment() {
    InstallerUpdateEnvironment environment;
    environment.manifestUrl = [this] { return manifestUrl(*_backend); };
    environment.installedVersion = [] { return kInstalled; };
    environment.temporaryFolder = [this] { return _temporaryFolder.isEmpty() ? _folder->path() : _temporaryFolder; };
    // Unlike a real exit this returns to the caller, so the controller's code goes on and the test
    // can inspect it.
    environment.endProcess = [this](int code) { _exitCodes << code; };
    // With the real installer the runner that InstallerUpdateEnvironment comes with stays in
    // place, and the served script is started for real.
    if (!_useRealInstaller) {
      // The parameters are taken by value because a coroutine keeps copies of those in its frame,
      // whereas references could dangle once it suspends.
      environment.runInstaller = [this](QString program, QStringList arguments) -> QCoro::Task<bool> {
        // Recorded before the result is given, so a start that fails counts as a run too. The
        // failed launch tests expect one run and no exit code.
        _installerRuns << (QStringList{program} + arguments);
        co_return _fakeInstallerStarts;
      };
    }
    return environment;
  }

  // Registered, as "Relaunch Now" reaches the controller through the registry.
  InstallerUpdateController& _controller() {
    // The first call in a test builds the controller and later calls return that same one, until
    // cleanup empties the registry.
    if (auto* found = Registry::instance().find<InstallerUpdateController>()) return *found;
    return *Registry::instance().put(std::make_unique<InstallerUpdateController>(_environment(), _timeouts));
  }

  // Replaces _data as a whole. Changes to the status, the delay or the manifest must come after
  // this call or they are lost. A second call in the same test makes the server offer another
  // version.
  void _serve(const QString& version, const QString& forceBelow, const QByteArray& installer = "installer bytes") {
    _data = UpdateDemoData::offering(*_backend, version, forceBelow, installer);
  }

  // Spells out the expected file name independently of buildSavePath: version 2.5.0 gives
  // ovra-setup-v2.5.0.exe. The path has forward slashes, so one side is converted before it is
  // compared with a path from the controller.
  QString _savedInstaller(const QString& version) const {
    return QDir(_folder->path()).filePath(QStringLiteral("ovra-setup-v") + version + QStringLiteral(".exe"));
  }

  // Counts requests that reached the server, whether or not the download was then accepted: a
  // refused digest still counts as one.
  int _downloads() const { return static_cast<int>(_backend->requestsTo("GET", QStringLiteral("/downloads/") + _data.installerName).size()); }

  // Runs the event loop until the whole check has ended. That includes an optional download, so
  // readyToInstall can be compared straight afterwards, but not a forced one, which waits for the
  // user.
  static void _check(InstallerUpdateController& controller) { QCoro::waitFor(controller.checkForUpdate()); }

 private slots:
  // Runs once for the whole class, so a test that takes a presenter away has to put it back for
  // those that follow.
  void initTestCase() { Startup::installPresenters(); }

  void init() {
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    // The routes are set up before a test has filled _data, which works because they read it at
    // the time of a request.
    installUpdateRoutes(*_backend, _data);
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
    _snacks = std::make_unique<RecordingSnackPresenter>();
    _exitCodes.clear();
    _installerRuns.clear();
    _fakeInstallerStarts = true;
    _useRealInstaller = false;
    // Back to the default limits, or the tiny cap or timeout of one row would make the next one
    // fail.
    _timeouts = InstallerUpdateTimeouts{};
    _temporaryFolder.clear();
  }

  // Also runs after a failed test, so it copes with a dialog still open. The controller in the
  // registry goes before the recorder, the server and the folder, since its callbacks read them.
  void cleanup() {
    if (ForcedUpdateDialog* dialog = ForcedUpdateDialog::current()) delete dialog;
    Registry::instance().reset();
    _snacks.reset();
    _backend.reset();
    _folder.reset();
  }

  // Rows for two rules: segments compare as numbers with missing ones read as zero, and a version
  // that is not purely digits between single dots, on either side, makes the answer false.
  void versionComparison_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch above") << "1.2.10" << "1.2.9" << true;
    // As text, 1.10.0 would sort before 1.9.9. As numbers, 10 is above 9 in the second segment.
    QTest::newRow("numeric, not text order") << "1.10.0" << "1.9.9" << true;
    QTest::newRow("missing segment reads as zero") << "1.2" << "1.2.0" << false;
    QTest::newRow("longer but equal") << "1.2.0" << "1.2" << false;
    QTest::newRow("longer and higher") << "1.2.0.1" << "1.2" << true;
    QTest::newRow("major below") << "2.0.0" << "10.0" << false;
    QTest::newRow("equal") << "2.4.0" << "2.4.0" << false;
    QTest::newRow("lower") << "2.3.9" << "2.4.0" << false;
    QTest::newRow("leading zeros") << "01.3" << "1.2" << true;
    // The first segment is far above the largest unsigned 64-bit value, about 1.8e19, so a
    // conversion to a built-in integer would overflow or fail and lose the update.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999.0" << "1.0" << true;
    // The numbers alone would make this newer, 1.3.0 against 1.2.0. The suffix makes it
    // unreadable, and unreadable is never newer.
    QTest::newRow("suffix") << "1.3.0-beta" << "1.2.0" << false;
    QTest::newRow("empty remote") << "" << "1.0" << false;
    QTest::newRow("empty installed") << "1.0" << "" << false;
    QTest::newRow("two dots") << "1..3" << "1.0" << false;
    QTest::newRow("trailing dot") << "1.3." << "1.0" << false;
    QTest::newRow("word") << "none" << "1.0" << false;
    QTest::newRow("blank inside") << "1. 3" << "1.0" << false;
    QTest::newRow("sign") << "+2.0" << "1.0" << false;
    QTest::newRow("installed not numeric") << "3.0" << "2.x" << false;
  }

  void versionComparison() {
    QFETCH(QString, remote);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(InstallerUpdateController::isNewerVersion(remote, installed), newer);
  }

  // The version comes from the server and becomes part of a file name. Anything that could leave
  // the folder, or is not a plain version, gives an empty path instead of a repaired one.
  void savePathTakesOnlyDigitsAndDots_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "2.4.1" << true;
    QTest::newRow("one segment") << "3" << true;
    QTest::newRow("climbs out") << "../../2.4.1" << false;
    QTest::newRow("separator") << "2.4/1" << false;
    QTest::newRow("backslash") << "2.4\\1" << false;
    QTest::newRow("suffix") << "2.4.1-beta" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing dot") << "2.4." << false;
  }

  void savePathTakesOnlyDigitsAndDots() {
    QFETCH(QString, version);
    QFETCH(bool, accepted);
    const QString path = InstallerUpdateController::buildSavePath(_folder->path(), version);
    if (!accepted) {
      QVERIFY(path.isEmpty());
      return;
    }
    // buildSavePath may answer with the platform's own separators, so they are normalised before
    // the comparison.
    QCOMPARE(QDir::fromNativeSeparators(path), _savedInstaller(version));
  }

  // What a readable manifest leads to, against installed 2.4.0.
  void checkOutcome_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("forceBelow");
    QTest::addColumn<InstallerUpdateState>("expected");
    using S = InstallerUpdateState;
    QTest::newRow("same version") << "2.4.0" << "0.0.0" << S::upToDate;
    QTest::newRow("same version, two segments") << "2.4" << "0.0.0" << S::upToDate;
    QTest::newRow("newer, optional") << "2.5.0" << "2.0.0" << S::readyToInstall;
    // The minimum is exclusive: an update is forced when the installed version is below it, and
    // 2.4.0 is not below 2.4.0.
    QTest::newRow("forced minimum equals installed") << "2.5.0" << "2.4.0" << S::readyToInstall;
    QTest::newRow("forced minimum one patch above") << "2.5.0" << "2.4.1" << S::forcedPending;
    // A minimum that cannot be read forces nobody, while the update itself is still offered as
    // optional.
    QTest::newRow("forced minimum not numeric") << "2.5.0" << "none" << S::readyToInstall;
    // The minimum counts only when there is something newer to install. Otherwise 9.0.0 would lock
    // the user out with no update to offer.
    QTest::newRow("forced minimum without newer version") << "2.4.0" << "9.0.0" << S::upToDate;
    // An offered version with a suffix does not count as newer, so even the high minimum has no
    // effect.
    QTest::newRow("pre-release offered") << "2.5.0-beta" << "9.0.0" << S::upToDate;
  }

  // The expectations follow from the expected state: readyToInstall means one download, a saved
  // file and one snack with an action, forcedPending means just the dialog, and upToDate means
  // none of these.
  void checkOutcome() {
    QFETCH(QString, version);
    QFETCH(QString, forceBelow);
    QFETCH(InstallerUpdateState, expected);
    _serve(version, forceBelow);
    auto& controller = _controller();

    _check(controller);

    QCOMPARE(controller.state(), expected);
    QVERIFY(controller.initialCheckCompleted());
    QVERIFY(!controller.isDownloading());
    const bool optional = expected == InstallerUpdateState::readyToInstall;
    const bool forced = expected == InstallerUpdateState::forcedPending;
    // A forced update is not fetched by the check. Its download starts when the user asks for it.
    QCOMPARE(_downloads(), optional ? 1 : 0);
    QCOMPARE(controller.installerPath().has_value(), optional);
    QCOMPARE(QFile::exists(_savedInstaller(version)), optional);
    QCOMPARE(_snacks->actions.size(), optional ? 1 : 0);
    QCOMPARE(ForcedUpdateDialog::current() != nullptr, forced);
    QVERIFY(_snacks->shown.isEmpty());
    QVERIFY(!controller.lastCheckFailed());
  }

  void optionalUpdateOffersRelaunch() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.0.0"));
    auto& controller = _controller();
    QList<InstallerUpdateState> states;
    bool initialDoneBeforeDownload = false;
    // Connected before the check, since the states in between are gone by the time it returns.
    connect(&controller, &InstallerUpdateController::stateChanged, this, [&] { states << controller.state(); });
    connect(&controller, &InstallerUpdateController::isDownloadingChanged, this, [&] {
      // Sampled at the moment the download begins: start-up must be released before it, not after
      // it. If no download is announced the flag stays false and the test fails.
      if (controller.isDownloading()) initialDoneBeforeDownload = controller.initialCheckCompleted();
    });

    _check(controller);

    QVERIFY(initialDoneBeforeDownload);
    // The full list is compared, so a repeated or an extra state change fails as well as a missing
    // one.
    QCOMPARE(states, (QList<InstallerUpdateState>{InstallerUpdateState::optionalDownloading,
                                                  InstallerUpdateState::readyToInstall}));
    QCOMPARE(controller.progress(), 1.0);
    QCOMPARE(_snacks->actions.size(), 1);
    // A copy, so that the action can be called whatever happens to the recorder's list.
    const ActionSnackRequest snack = _snacks->actions.first();
    QCOMPARE(snack.text, QStringLiteral("v2.5.0 ready — relaunch to install"));
    QCOMPARE(snack.actionLabel, QStringLiteral("Relaunch Now"));
    QCOMPARE(snack.durationMs, 600000);

    snack.action();

    // The installer starts asynchronously, so the exit code is waited for. Code 0 must appear
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(_exitCodes, QList<int>{0}, 5000);
    QCOMPARE(_installerRuns.size(), 1);
    QCOMPARE(_installerRuns.first(),
             (QStringList{QDir::toNativeSeparators(_savedInstaller(QStringLiteral("2.5.0"))), "/VERYSILENT", "/NORESTART"}));
  }

  void forcedUpdateHoldsStartUpWithDialogOpen() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"));
    auto& controller = _controller();
    std::optional<InstallerUpdateState> stateAtCompletion;
    bool dialogOpenAtCompletion = false;
    // Both facts are taken inside the signal, because after the check it could no longer be told
    // whether the dialog was open before start-up was released.
    connect(&controller, &InstallerUpdateController::initialCheckDone, this, [&] {
      stateAtCompletion = controller.state();
      dialogOpenAtCompletion = ForcedUpdateDialog::current() != nullptr && ForcedUpdateDialog::current()->isVisible();
    });

    _check(controller);

    // An empty optional equals no state, so this also fails when the signal never came.
    QVERIFY(stateAtCompletion == InstallerUpdateState::forcedPending);
    QVERIFY(dialogOpenAtCompletion);
    QVERIFY(isForcedUpdateState(controller.state()));
    QCOMPARE(_downloads(), 0);
    // The start screen may await it again, after it completed.
    QCoro::waitFor(controller.initialCheck());
    // A second wait on a finished check has to return as well. If it waited for another signal,
    // the test would hang here.
    QCoro::waitFor(controller.initialCheck());

    ForcedUpdateDialog* dialog = ForcedUpdateDialog::current();
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->content()->findChild<QLabel*>("update_heading")->text(), QStringLiteral("OVRA v2.5.0 on your desktop"));
    // Esc leaves it open; "Remind me Later" closes it and changes nothing else.
    dialog->reject();
    QVERIFY(dialog->isVisible());
    // The dialog may delete itself on closing. The guarded pointer then becomes null, and both
    // deleted and hidden count as closed.
    QPointer<ForcedUpdateDialog> watched(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("update_remind_later"), Qt::LeftButton);
    QTRY_VERIFY(watched.isNull() || !watched->isVisible());
    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    QCOMPARE(_downloads(), 0);
  }

  // Nothing to show them with: the start-up still goes on, and what could not be shown is logged.
  void withoutAPresenterUpdatesAreLogged_data() {
    QTest::addColumn<QString>("forceBelow");
    QTest::addColumn<InstallerUpdateState>("state");
    QTest::addColumn<QString>("logged");
    QTest::newRow("forced") << "2.5.0" << InstallerUpdateState::forcedPending
                            << "no presenter for the forced update of v2.5.0";
    QTest::newRow("optional") << "2.0.0" << InstallerUpdateState::readyToInstall
                              << "no presenter for the ready message of v2.5.0";
  }
  void withoutAPresenterUpdatesAreLogged() {
    QFETCH(QString, forceBelow);
    QFETCH(QString, logged);
    InstallerUpdatePresenter* installed = InstallerUpdateController::presenter();
    InstallerUpdateController::setPresenter(nullptr);
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard puts the
    // presenter back on that way out too.
    const auto restore = qScopeGuard([installed] { InstallerUpdateController::setPresenter(installed); });
    _serve(QStringLiteral("2.5.0"), forceBelow);
    auto& controller = _controller();
    LogCapture log;

    _check(controller);

    // QTEST reads the expected value from the named column itself, which is why this column is not
    // fetched above.
    QTEST(controller.state(), "state");
    QVERIFY(controller.initialCheckCompleted());
    QVERIFY(ForcedUpdateDialog::current() == nullptr);
    QVERIFY(_snacks->actions.isEmpty());
    QVERIFY(log.lines().join('\n').contains(logged));
  }

  void forcedDownloadFailureOffersButtonsAgain() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"));
    _data.installerStatus = 500;
    // The delay keeps the download open long enough for the checks of the downloading state before
    // the failure arrives.
    _data.installerDelayMs = 300;
    auto& controller = _controller();
    _check(controller);
    ForcedUpdateDialog* dialog = ForcedUpdateDialog::current();
    QVERIFY(dialog != nullptr);
    auto* actions = dialog->findChild<QStackedWidget*>("update_actions");
    auto* progressText = dialog->findChild<QLabel*>("update_progress_text");
    QCOMPARE(actions->currentIndex(), 0);

    QTest::mouseClick(dialog->findChild<QAbstractButton*>("update_install_now"), Qt::LeftButton);

    // Compared without waiting: the click itself must switch the state, so that a second click
    // finds no button to press.
    QCOMPARE(controller.state(), InstallerUpdateState::forcedDownloading);
    QVERIFY(controller.isDownloading());
    // The pages of the stack follow the state: 0 holds the buttons, 1 the progress, and 2 is shown
    // once the installer is ready.
    QCOMPARE(actions->currentIndex(), 1);
    QCOMPARE(progressText->text(), QStringLiteral("Downloading… 0%"));
    auto* failure = dialog->findChild<QLabel*>("update_failure_text");
    QVERIFY(failure->isHidden());
    QTRY_COMPARE(controller.state(), InstallerUpdateState::forcedPending);
    QVERIFY(!controller.isDownloading());
    QCOMPARE(controller.progress(), 0.0);
    QCOMPARE(actions->currentIndex(), 0);
    QVERIFY(_installerRuns.isEmpty());
    // Asks whether the label would show if the dialog does, so the answer does not depend on the
    // window being on screen.
    QVERIFY(failure->isVisibleTo(dialog));
    QCOMPARE(failure->text(), QStringLiteral("Failed to download update v2.5.0: The answer has the status 500"));

    // "Install Now" again, now that the server is back: the old failure goes with the new attempt.
    _data.installerStatus = 200;
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("update_install_now"), Qt::LeftButton);
    QVERIFY(failure->isHidden());
    // Waiting for the exit code covers the download, the verification and the launch in one go.
    QTRY_COMPARE(_exitCodes, QList<int>{0});
    QCOMPARE(controller.state(), InstallerUpdateState::forcedReady);
    QCOMPARE(actions->currentIndex(), 2);
  }

  void progressText_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << "Downloading… 0%";
    // 0.999 is 99.9 percent and is cut to 99. Rounding would show 100% while bytes are still
    // missing.
    QTest::newRow("fraction cut, not rounded") << 0.999 << "Downloading… 99%";
    QTest::newRow("half") << 0.5 << "Downloading… 50%";
    QTest::newRow("done") << 1.0 << "Downloading… 100%";
  }

  void progressText() {
    QFETCH(double, progress);
    QFETCH(QString, text);
    QCOMPARE(ForcedUpdateDialogContent::downloadingText(progress), text);
  }

  // Four digests for both kinds of update make eight rows. The upper-case one belongs to the right
  // bytes and is still refused, so the comparison is exact and expects lower-case hex.
  void refusedDigestDeletesInstaller_data() {
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("absent");
    const QString upper = UpdateDemoData::sha256Of("installer bytes").toUpper();
    const QString wrong = UpdateDemoData::sha256Of("other bytes");
    for (const bool forced : {false, true}) {
      const char* kind = forced ? "forced, " : "optional, ";
      QTest::addRow("%swrong", kind) << forced << wrong << false;
      QTest::addRow("%supper case", kind) << forced << upper << false;
      QTest::addRow("%sempty", kind) << forced << QString() << false;
      // A missing key differs from an empty value in the manifest, and neither may switch the
      // verification off. The digest column is unused here.
      QTest::addRow("%sabsent", kind) << forced << QString() << true;
    }
  }

  void refusedDigestDeletesInstaller() {
    QFETCH(bool, forced);
    QFETCH(QString, digest);
    QFETCH(bool, absent);
    // Against the installed 2.4.0 a minimum of 2.5.0 forces the update and 1.0.0 leaves it
    // optional. Later tests use the same pair.
    _serve(QStringLiteral("2.5.0"), forced ? QStringLiteral("2.5.0") : QStringLiteral("1.0.0"));
    if (absent) {
      _data.manifest.erase("sha256");
    } else {
      _data.manifest["sha256"] = digest.toStdString();
    }
    auto& controller = _controller();

    _check(controller);
    // Starts the download without the dialog, so that its end can be awaited.
    if (forced) QCoro::waitFor(controller.startForcedDownload(InstallerVersionData::fromJson(_data.manifest)));

    // Shows that the bytes did arrive, and that the refusal comes from the digest and not from a
    // request that was never made.
    QCOMPARE(_downloads(), 1);
    QVERIFY(!QFile::exists(_savedInstaller(QStringLiteral("2.5.0"))));
    // A forced update stays pending and can be tried again, while an optional one is dropped as if
    // there were none.
    QCOMPARE(controller.state(), forced ? InstallerUpdateState::forcedPending : InstallerUpdateState::upToDate);
    // The check itself worked; it is the download that failed, and that is said.
    QVERIFY(!controller.lastCheckFailed());
    const QString said = QStringLiteral("Failed to download update v2.5.0: SHA-256 verification failed for ") +
                         (forced ? QStringLiteral("forced update") : QStringLiteral("optional update"));
    QCOMPARE(controller.failure(), said);
    // The failure of a forced update goes to the dialog, so a snack is expected for the optional
    // kind alone.
    QCOMPARE(_snacks->texts(), forced ? QStringList() : QStringList{QStringLiteral("Error! ") + said});
    QVERIFY(!controller.isDownloading());
    QCOMPARE(controller.progress(), 0.0);
    QVERIFY(!controller.installerPath());
    QVERIFY(_snacks->actions.isEmpty());
    QVERIFY(_installerRuns.isEmpty());
  }

  // An installer cut short by a full disk is neither kept nor run.
  void anInstallerThatDoesNotFitIsNeitherKeptNorRun() {
    FullDisk disk;
    OVRA_REQUIRE_FULL_DISK(disk);
    _temporaryFolder = disk.path();
    // The installer served next has 64 * 1024 = 65536 bytes and must be more than the space that
    // is left, so that writing breaks off part of the way.
    QVERIFY(disk.fill(8192));
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"), QByteArray(64 * 1024, 'i'));
    auto& controller = _controller();
    _check(controller);
    QCoro::waitFor(controller.startForcedDownload(InstallerVersionData::fromJson(_data.manifest)));
    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    QVERIFY(!controller.installerPath());
    QVERIFY(_installerRuns.isEmpty());
    // Hidden files are listed too, so a partial download under a dotted temporary name would be
    // found. The filler belongs to the disk helper and is taken out.
    QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral(".filler"));
    QCOMPARE(left, QStringList());
  }

  // A folder the installer cannot be written to: the doctor is told what
  // failed and the file system's reason, the check is not called failed, and
  // nothing is kept or run.
  void anInstallerThatCannotBeSavedSaysWhy_data() {
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("folder");  // "file": a regular file stands where the folder should be
    QTest::addColumn<QString>("reason");
    for (const bool forced : {false, true}) {
      const char* kind = forced ? "forced" : "optional";
      QTest::addRow("%s, folder is a file", kind) << forced << "file" << "Not a directory";
      QTest::addRow("%s, full disk", kind) << forced << "full" << "No space left on device";
    }
  }

  void anInstallerThatCannotBeSavedSaysWhy() {
    QFETCH(bool, forced);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    FullDisk disk;
    if (folder == QLatin1String("full")) {
      OVRA_REQUIRE_FULL_DISK(disk);
      QVERIFY(disk.fill(8192));
      _temporaryFolder = disk.path();
    } else {
      // A regular file in place of the folder makes the saving fail for any user, even for root,
      // whom folder permissions would not stop.
      _temporaryFolder = QDir(_folder->path()).filePath(QStringLiteral("not-a-folder"));
      QFile file(_temporaryFolder);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    _serve(QStringLiteral("2.5.0"), forced ? QStringLiteral("2.5.0") : QStringLiteral("1.0.0"), QByteArray(64 * 1024, 'i'));
    auto& controller = _controller();

    _check(controller);
    ForcedUpdateDialog* dialog = ForcedUpdateDialog::current();
    QCOMPARE(dialog != nullptr, forced);
    if (forced) {
      auto* install = dialog->findChild<QAbstractButton*>("update_install_now");
      QTRY_VERIFY(install->isVisible());
      QTest::mouseClick(install, Qt::LeftButton);
      // The state was forcedPending before the click as well. The wait is meaningful because the
      // click moves it to forcedDownloading before it returns.
      QTRY_COMPARE(controller.state(), InstallerUpdateState::forcedPending);
    }

    const QString saved = QDir(_temporaryFolder).filePath(QStringLiteral("ovra-setup-v2.5.0.exe"));
    // What failed, the full native path and the reason from the system, in that order. The dialog
    // and the snack both carry this same text.
    const QString said = QStringLiteral("Failed to download update v2.5.0: Could not save ") +
                         QDir::toNativeSeparators(saved) + QStringLiteral(": ") + reason;
    QCOMPARE(controller.failure(), said);
    QVERIFY(!controller.lastCheckFailed());
    QVERIFY(!controller.isDownloading());
    if (forced) {
      // Said on the dialog, above its buttons, which are back.
      auto* line = dialog->findChild<QLabel*>("update_failure_text");
      QVERIFY(line->isVisibleTo(dialog));
      QCOMPARE(line->text(), said);
      QCOMPARE(dialog->findChild<QStackedWidget*>("update_actions")->currentIndex(), 0);
    } else {
      QCOMPARE(controller.state(), InstallerUpdateState::upToDate);
      QCOMPARE(_snacks->texts(), QStringList{QStringLiteral("Error! ") + said});
    }
    QVERIFY(!controller.installerPath());
    QVERIFY(_installerRuns.isEmpty());
    QVERIFY(_exitCodes.isEmpty());
    QVERIFY(!QFile::exists(saved));
  }

  void answersOverTheirCapsFailCleanly_data() {
    QTest::addColumn<QString>("what");  // "manifest", "optional" or "forced"
    // The cap is the size of the answer plus this number: 5000 bytes with -1 gives a cap of 4999
    // and fails, with 0 a cap of 5000 and passes, so the cap itself is still allowed.
    QTest::addColumn<qint64>("spare");  // the cap less the answer's size
    QTest::addColumn<bool>("succeeds");
    for (const char* what : {"manifest", "optional", "forced"}) {
      QTest::addRow("%s one byte over", what) << QString::fromLatin1(what) << qint64(-1) << false;
      QTest::addRow("%s far over", what) << QString::fromLatin1(what) << qint64(-4000) << false;
      QTest::addRow("%s exactly the cap", what) << QString::fromLatin1(what) << qint64(0) << true;
    }
  }

  void answersOverTheirCapsFailCleanly() {
    QFETCH(QString, what);
    QFETCH(qint64, spare);
    QFETCH(bool, succeeds);
    const bool forced = what == QLatin1String("forced");
    const QByteArray installer(5000, 'x');
    _serve(QStringLiteral("2.5.0"), forced ? QStringLiteral("2.5.0") : QStringLiteral("1.0.0"), installer);
    // Padded so that the manifest, too, is thousands of bytes.
    _data.manifest["release_notes"] = std::string(5000, 'n');
    // Measured after the padding, since the cap is derived from it. Any later change to the
    // manifest would shift the row's boundary.
    const qint64 manifestSize = qint64(_data.manifest.dump().size());
    if (what == QLatin1String("manifest")) {
      // Only the answer under test gets a cap of its own, so a failure can be traced to it. It has
      // to be set before the controller is built.
      _timeouts.maxManifestBytes = manifestSize + spare;
    } else {
      _timeouts.maxInstallerBytes = installer.size() + spare;
    }
    auto& controller = _controller();

    _check(controller);
    // Goes on only if the check really led to the forced state. Otherwise the comparisons below
    // report the failure.
    if (forced && controller.state() == InstallerUpdateState::forcedPending) {
      QCoro::waitFor(controller.startForcedDownload(InstallerVersionData::fromJson(_data.manifest)));
    }

    const QString saved = _savedInstaller(QStringLiteral("2.5.0"));
    if (what == QLatin1String("manifest")) {
      // A manifest over its cap is a failed check. An installer over its cap is a failed download
      // after a check that worked, and the branches below keep the two apart.
      QCOMPARE(controller.lastCheckFailed(), !succeeds);
      QCOMPARE(controller.state(), succeeds ? InstallerUpdateState::readyToInstall : InstallerUpdateState::upToDate);
      QCOMPARE(_downloads(), succeeds ? 1 : 0);
    } else if (forced) {
      // Started at once when it fits; offered again when it does not.
      QCOMPARE(_installerRuns.size(), succeeds ? 1 : 0);
      if (!succeeds) QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    } else {
      QVERIFY(!controller.lastCheckFailed());
      QCOMPARE(controller.state(), succeeds ? InstallerUpdateState::readyToInstall : InstallerUpdateState::upToDate);
    }
    if (what != QLatin1String("manifest")) QCOMPARE(controller.failure().isEmpty(), succeeds);
    QVERIFY(!controller.isDownloading());
    QCOMPARE(controller.installerPath().has_value(), succeeds);
    QCOMPARE(QFile::exists(saved), succeeds);
    // The content is plain ASCII, so the way through a string and back changes no byte.
    if (succeeds) QCOMPARE(readAll(saved).toUtf8(), installer);
    // Nothing half-written is left behind under any name.
    QCOMPARE(QDir(_folder->path()).entryList(QDir::Files | QDir::Hidden).size(), succeeds ? 1 : 0);
    if (!succeeds) QCOMPARE(_installerRuns.size(), 0);
  }

  // The incomplete or mistyped manifests name version 9.0.0 or a minimum of 9.0.0. Reading them
  // leniently would therefore tend to show up as an update instead of passing unnoticed.
  void unreadableManifestEndsQuietly_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray("{}");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>");
    QTest::newRow("empty body") << 200 << QByteArray();
    QTest::newRow("null") << 200 << QByteArray("null");
    QTest::newRow("array") << 200 << QByteArray("[]");
    QTest::newRow("no release notes")
        << 200 << QByteArray(R"({"version":"9.0.0","build_number":1,"download_url":"x","force_update_below":"9.0.0"})");
    QTest::newRow("build number as text")
        << 200
        << QByteArray(R"({"version":"9.0.0","build_number":"1","download_url":"x","release_notes":"","force_update_below":"9.0.0"})");
    // In JSON 1.0 is a floating-point number, so it is refused although its value is whole.
    QTest::newRow("build number with fraction")
        << 200
        << QByteArray(R"({"version":"9.0.0","build_number":1.0,"download_url":"x","release_notes":"","force_update_below":"9.0.0"})");
    QTest::newRow("version null")
        << 200
        << QByteArray(R"({"version":null,"build_number":1,"download_url":"x","release_notes":"","force_update_below":"9.0.0"})");
  }

  void unreadableManifestEndsQuietly() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // A forced update found earlier stays in force: a bad manifest changes nothing.
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"));
    auto& controller = _controller();
    _check(controller);
    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    // Taken after the good check and before the bad one, so the equal count at the end proves that
    // the bad manifest logged nothing.
    const int logLines = static_cast<int>(AppLogger::recentLines().size());

    _data.manifestStatus = status;
    _data.rawManifest = body;
    _check(controller);

    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    // The failure is reported by this flag alone, with no message to the user and no change of
    // state.
    QVERIFY(controller.lastCheckFailed());
    QVERIFY(controller.initialCheckCompleted());
    QVERIFY(_snacks->shown.isEmpty());
    QVERIFY(_snacks->actions.isEmpty());
    QCOMPARE(static_cast<int>(AppLogger::recentLines().size()), logLines);
    QCOMPARE(_downloads(), 0);
  }

  // A failed check completes the initial check as well, or start-up would wait for a server that
  // is down. The next successful check clears the failure flag.
  void failedFirstCheckLetsStartUpGoOnAndLaterCheckStillWorks() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("1.0.0"));
    _data.manifestStatus = 503;
    auto& controller = _controller();
    _check(controller);
    QVERIFY(controller.initialCheckCompleted());
    QCOMPARE(controller.state(), InstallerUpdateState::upToDate);
    QVERIFY(controller.lastCheckFailed());

    _data.manifestStatus = 200;
    _check(controller);
    QCOMPARE(controller.state(), InstallerUpdateState::readyToInstall);
    QVERIFY(!controller.lastCheckFailed());
  }

  void stalledManifestDoesNotHoldStartUp() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"));
    _data.stallManifest = true;
    // Ends the stalled request after 300 ms. The served version would be forced, yet without an
    // answer nothing may hold the user back.
    _timeouts.receiveMs = 300;
    auto& controller = _controller();
    // The start-up entry point returns without a task to await, hence the polling below.
    controller.onReady();
    QTRY_VERIFY_WITH_TIMEOUT(controller.initialCheckCompleted(), 5000);
    QCOMPARE(controller.state(), InstallerUpdateState::upToDate);
  }

  // Unlike the stalled manifest, this one is answered in the end. The deadline of 100 ms releases
  // start-up but does not cancel the check.
  void slowManifestReleasesStartUpAtTheDeadline() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("1.0.0"));
    _data.holdManifest = true;
    _timeouts.initialCheckMs = 100;
    auto& controller = _controller();
    // Both spies exist before the check starts, so neither signal can be missed.
    QSignalSpy released(&controller, &InstallerUpdateController::initialCheckDone);
    QSignalSpy answered(_backend.get(), &StandInBackend::answered);
    controller.onReady();
    QTRY_COMPARE_WITH_TIMEOUT(released.size(), 1, 5000);
    // Start-up went on before the manifest answered.
    QVERIFY(answered.isEmpty());
    // Start-up can be released before the request has reached the server. Releasing the answer too
    // early would find nothing held and return 0.
    QTRY_COMPARE(_backend->heldCount(), 1);
    QCOMPARE(_backend->release("GET", QStringLiteral("/version.json")), 1);
    // The check itself goes on and still finds the update.
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), InstallerUpdateState::readyToInstall, 5000);
  }

  // The verified installer and its path are kept after a failed start, so the user can try again
  // without another download.
  void failedLaunchIsShownAndStaysReady() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("1.0.0"));
    _fakeInstallerStarts = false;
    auto& controller = _controller();
    _check(controller);
    QCOMPARE(controller.state(), InstallerUpdateState::readyToInstall);

    QCoro::waitFor(controller.launchSilentInstall());

    QCOMPARE(_installerRuns.size(), 1);
    QVERIFY(_exitCodes.isEmpty());
    QCOMPARE(controller.state(), InstallerUpdateState::readyToInstall);
    QVERIFY(controller.installerPath().has_value());
    QCOMPARE(_snacks->shown.size(), 1);
    QCOMPARE(_snacks->shown.first().type, SnackType::error);
    QVERIFY(AppLogger::recentLines().last().contains(QStringLiteral("UPDATE")));
  }

  void failedForcedLaunchReturnsToPending() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("2.5.0"));
    _fakeInstallerStarts = false;
    auto& controller = _controller();
    _check(controller);

    // The task covers the download and the launch that follows it, so the failed start has been
    // handled when it returns.
    QCoro::waitFor(controller.startForcedDownload(InstallerVersionData::fromJson(_data.manifest)));

    QCOMPARE(_installerRuns.size(), 1);
    QVERIFY(_exitCodes.isEmpty());
    // The optional kind stays ready after a failed start. The forced kind goes back to pending,
    // the state in which the dialog offers its buttons.
    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    QVERIFY(!controller.isDownloading());
    QCOMPARE(_snacks->shown.size(), 1);
    // The message lies under the dialog: the dialog says it too.
    auto* line = ForcedUpdateDialog::current()->findChild<QLabel*>("update_failure_text");
    QVERIFY(line->isVisibleTo(ForcedUpdateDialog::current()));
    QCOMPARE(line->text(), QStringLiteral("The update could not be installed: the installer could not be started."));
  }

  void installerChangedAfterVerificationIsNotRun_data() {
    QTest::addColumn<bool>("keepSizeAndTime");
    QTest::newRow("grown") << false;
    // A substitute of the same length with the old time put back passes any look at the folder.
    QTest::newRow("same size, same time") << true;
  }
  void installerChangedAfterVerificationIsNotRun() {
    QFETCH(bool, keepSizeAndTime);
    _serve(QStringLiteral("2.5.0"), QStringLiteral("1.0.0"));
    auto& controller = _controller();
    _check(controller);
    const QString saved = _savedInstaller(QStringLiteral("2.5.0"));
    {
      // Read before the write, which would replace it with the current time.
      const QDateTime written = QFileInfo(saved).fileTime(QFileDevice::FileModificationTime);
      QFile file(saved);
      // ReadWrite does not truncate and writes from the start: the 8 bytes overwrite the beginning
      // of the 15 served, and the size stays 15. Append makes it 23.
      QVERIFY(file.open(keepSizeAndTime ? QIODevice::ReadWrite : QIODevice::Append));
      file.write("tampered");
      if (keepSizeAndTime) QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }

    // The launch has to look at the content again. Having been verified after the download is not
    // enough.
    QCoro::waitFor(controller.launchSilentInstall());

    QVERIFY(_installerRuns.isEmpty());
    QVERIFY(_exitCodes.isEmpty());
    // The altered file is deleted and its path forgotten, so a second attempt cannot start it
    // either.
    QVERIFY(!QFile::exists(saved));
    QVERIFY(!controller.installerPath());
    QCOMPARE(_snacks->shown.size(), 1);
  }

  void nothingIsLaunchedWhileADownloadRuns() {
    _serve(QStringLiteral("2.5.0"), QStringLiteral("1.0.0"));
    auto& controller = _controller();
    _check(controller);
    QCOMPARE(controller.state(), InstallerUpdateState::readyToInstall);
    // Keeps the offer of 2.5.0, whose button can still be pressed after the newer version has
    // appeared.
    const ActionSnackRequest olderSnack = _snacks->actions.first();

    // A newer version appears; its download is slow.
    _serve(QStringLiteral("2.6.0"), QStringLiteral("1.0.0"), "newer installer");
    _data.installerDelayMs = 400;
    // Not awaited, so that the test can act while the download runs. The task is kept and awaited
    // further down, before cleanup takes the server away.
    auto running = controller.checkForUpdate();
    QTRY_VERIFY(controller.isDownloading());
    // The path of the older installer is dropped as soon as the new download begins, so neither
    // attempt below has anything to start.
    QVERIFY(!controller.installerPath());

    olderSnack.action();
    QCoro::waitFor(controller.launchSilentInstall());
    QVERIFY(_installerRuns.isEmpty());
    // The older offer's tap leaves the download as it is: no forced-update state, no dialog.
    QCOMPARE(controller.state(), InstallerUpdateState::optionalDownloading);
    QVERIFY(controller.isDownloading());

    QCoro::waitFor(running);
    QCOMPARE(controller.state(), InstallerUpdateState::readyToInstall);
    QCOMPARE(QDir::fromNativeSeparators(*controller.installerPath()), _savedInstaller(QStringLiteral("2.6.0")));
    QCOMPARE(_snacks->actions.size(), 2);
    QCOMPARE(_snacks->actions.last().text, QStringLiteral("v2.6.0 ready — relaunch to install"));
  }

  // Without any check there is no installer to run. The launch then ends in forcedPending instead
  // of starting an empty path or ending the process.
  void launchWithoutInstallerFallsBackToPending() {
    auto& controller = _controller();
    QCoro::waitFor(controller.launchSilentInstall());
    QCOMPARE(controller.state(), InstallerUpdateState::forcedPending);
    QVERIFY(_installerRuns.isEmpty());
  }

  void stubInstallerReceivesExactlyItsArguments_data() {
    QTest::addColumn<bool>("forced");
    QTest::newRow("optional, from the ready message") << false;
    QTest::newRow("forced, from the dialog") << true;
  }

  void stubInstallerReceivesExactlyItsArguments() {
#ifdef Q_OS_WIN
    QSKIP("the stub installer is a shell script");
#endif
    QFETCH(bool, forced);
    const QString arguments = QDir(_folder->path()).filePath(QStringLiteral("arguments.txt"));
    _serve(QStringLiteral("2.5.0"), forced ? QStringLiteral("2.5.0") : QStringLiteral("1.0.0"), stubInstaller(arguments));
    // Set before the controller is built, since the choice of runner is made there.
    _useRealInstaller = true;
    auto& controller = _controller();
    _check(controller);

    if (forced) {
      // Both ways a user can reach the installer are taken, the dialog's button and the snack's
      // action, and they have to end in the same command line.
      QTest::mouseClick(ForcedUpdateDialog::current()->findChild<QAbstractButton*>("update_install_now"), Qt::LeftButton);
    } else {
      QCOMPARE(_snacks->actions.size(), 1);
      _snacks->actions.first().action();
    }

    QTRY_COMPARE_WITH_TIMEOUT(_exitCodes, QList<int>{0}, 10000);
    // The exact text proves the number, the order and the spelling of the arguments.
    QCOMPARE(readAll(arguments), QStringLiteral("/VERYSILENT\n/NORESTART\n"));
  }

  // The other tests replace the end of the process by a recorder. Here a separate program ends for
  // real, so its exit code can be observed without ending the test run.
  void realExitEndsTheProcessWithZeroAfterTheInstaller() {
#ifdef Q_OS_WIN
    QSKIP("the stub installer is a shell script");
#endif
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/ovra-update-child");
    QVERIFY2(QFile::exists(child), qPrintable(child));
    const QString arguments = QDir(_folder->path()).filePath(QStringLiteral("arguments.txt"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On Unix TMPDIR decides the temporary folder of the child, so its files land in the test's
    // folder and vanish with it. It must be set before the start.
    environment.insert(QStringLiteral("TMPDIR"), _folder->path());
    process.setProcessEnvironment(environment);
    process.start(child, {arguments});
    QVERIFY(process.waitForStarted());
    // Polling keeps this process's event loop running while the child works, which a blocking wait
    // would not.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
    // Checked first, because the exit code means something only after a normal exit and not after
    // a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The child returns 3 if the process outlives the installer.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(readAll(arguments), QStringLiteral("/VERYSILENT\n/NORESTART\n"));
  }
};

// Provides the main function with an application object, which the dialogs and the simulated
// clicks need. The moc output is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TestInstallerUpdateController)
#include "tst_installer_update_controller.moc"

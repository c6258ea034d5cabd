#include "state/installer_update_controller.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/constants/build_settings.h"
#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"
#include "core/utils/snackbar.h"
#include "core/utils/whole_file.h"
#include "core/utils/worker.h"
#include "data/network/http_client.h"
#include "state/installer_update_presenter.h"

#ifdef Q_OS_WIN
#include <QCoro/QCoroTimer>
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {

constexpr char _kTag[] = "UPDATE";

bool _isDecimalSegment(const QString& segment) {
  if (segment.isEmpty()) return false;
  for (const QChar c : segment) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

// Compares two digit strings by value without converting, so no segment is too long.
int _compareSegments(const QString& a, const QString& b) {
  auto significant = [](const QString& digits) {
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits[first] == QLatin1Char('0')) ++first;
    return digits.mid(first);
  };
  const QString left = significant(a);
  const QString right = significant(b);
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  return left.compare(right);
}

QString _installedVersionOfBuild() {
  // The build's version may carry "+build"; only the version counts here.
  return BuildSettings::appVersion().section(QLatin1Char('+'), 0, 0);
}

#ifdef Q_OS_WIN
// ShellExecuteEx rather than CreateProcess: an installer that asks for
// elevation gets the system's consent prompt instead of failing.
QCoro::Task<bool> _runInstallerProcess(QString program, QStringList arguments) {
  const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
  const std::wstring parameters = arguments.join(QLatin1Char(' ')).toStdWString();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || info.hProcess == nullptr) co_return false;
  // Polled, so that the one event loop keeps running while the installer works.
  while (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) co_await QCoro::sleepFor(std::chrono::milliseconds(250));
  CloseHandle(info.hProcess);
  co_return true;
}
#else
struct _DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Resumes its coroutine, from the event loop, once the process has finished or could not start.
// Not stateChanged: a private signal, whose queued delivery binds a null reference.
class _ProcessEnd {
 public:
  explicit _ProcessEnd(QProcess* process) : _process(process) {}
  bool await_ready() const noexcept { return _process->state() == QProcess::NotRunning; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto resumed = std::make_shared<bool>(false);
    const auto resume = [waiter, resumed] {
      if (std::exchange(*resumed, true)) return;
      waiter.resume();
    };
    QObject::connect(_process, &QProcess::finished, _process, resume, Qt::QueuedConnection);
    QObject::connect(_process, &QProcess::errorOccurred, _process,
                     [resume](QProcess::ProcessError error) {
                       if (error == QProcess::FailedToStart) resume();
                     },
                     Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  QProcess* _process;
};

QCoro::Task<bool> _runInstallerProcess(QString program, QStringList arguments) {
  // Deleted later: its last signal is emitted from inside the process object.
  std::unique_ptr<QProcess, _DeleteLater> process(new QProcess());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(program, arguments, QIODevice::ReadOnly);
  // A named awaiter: GCC 12 may destroy a temporary of a co_await expression twice.
  _ProcessEnd ended(process.get());
  co_await ended;
  process->disconnect();
  co_return process->error() != QProcess::FailedToStart;
}
#endif

QStringList _installerArguments() {
  return {QString::fromLatin1(InstallerUpdateController::kSilentArgument),
          QString::fromLatin1(InstallerUpdateController::kNoRestartArgument)};
}

}  // namespace

bool isForcedUpdateState(InstallerUpdateState state) {
  return state == InstallerUpdateState::forcedPending || state == InstallerUpdateState::forcedDownloading ||
         state == InstallerUpdateState::forcedReady;
}

InstallerUpdateEnvironment InstallerUpdateEnvironment::system() {
  InstallerUpdateEnvironment environment;
  environment.manifestUrl = &BuildSettings::updateManifestUrl;
  environment.installedVersion = &_installedVersionOfBuild;
  environment.temporaryFolder = &QDir::tempPath;
  environment.runInstaller = &_runInstallerProcess;
  environment.endProcess = [](int code) {
    // At once: no window-close handling, no further event processing.
    std::fflush(nullptr);
    std::_Exit(code);
  };
  return environment;
}

InstallerUpdateController::InstallerUpdateController(InstallerUpdateEnvironment environment,
                                                     InstallerUpdateTimeouts timeouts, QObject* parent)
    : QObject(parent), _environment(std::move(environment)), _timeouts(timeouts) {
  const InstallerUpdateEnvironment defaults = InstallerUpdateEnvironment::system();
  if (!_environment.manifestUrl) _environment.manifestUrl = defaults.manifestUrl;
  if (!_environment.installedVersion) _environment.installedVersion = defaults.installedVersion;
  if (!_environment.temporaryFolder) _environment.temporaryFolder = defaults.temporaryFolder;
  if (!_environment.runInstaller) _environment.runInstaller = defaults.runInstaller;
  if (!_environment.endProcess) _environment.endProcess = defaults.endProcess;

  // Its own client: no base address, interceptors or authorisation, so the
  // update server never sees the sign-in token and no overlay shows.
  HttpOptions options;
  options.connectTimeoutMs = _timeouts.connectMs;
  options.receiveTimeoutMs = _timeouts.receiveMs;
  options.maxAnswerBytes = _timeouts.maxManifestBytes;
  _manifestClient = std::make_unique<HttpClient>(options);
  options.maxAnswerBytes = _timeouts.maxInstallerBytes;
  _updateClient = std::make_unique<HttpClient>(std::move(options));
}

InstallerUpdateController::~InstallerUpdateController() = default;

InstallerUpdateController& InstallerUpdateController::to() {
  return Registry::instance().get<InstallerUpdateController>();
}

void InstallerUpdateController::setPresenter(InstallerUpdatePresenter* presenter) { _presenter = presenter; }

InstallerUpdatePresenter* InstallerUpdateController::presenter() { return _presenter; }

void InstallerUpdateController::onReady() {
  // Nobody awaits it; checkForUpdate swallows its own failures.
  [[maybe_unused]] auto check = checkForUpdate();
}

QCoro::Task<void> InstallerUpdateController::initialCheck() {
  if (_initialCheckCompleted) co_return;
  // Named: GCC 12 may destroy a temporary of a co_await expression twice.
  auto done = qCoro(this, &InstallerUpdateController::initialCheckDone);
  co_await done;
}

bool InstallerUpdateController::isNewerVersion(const QString& remote, const QString& installed) {
  QStringList left = remote.split(QLatin1Char('.'));
  QStringList right = installed.split(QLatin1Char('.'));
  for (const QString& segment : left) {
    if (!_isDecimalSegment(segment)) return false;
  }
  for (const QString& segment : right) {
    if (!_isDecimalSegment(segment)) return false;
  }
  while (left.size() < right.size()) left.append(QStringLiteral("0"));
  while (right.size() < left.size()) right.append(QStringLiteral("0"));
  for (qsizetype i = 0; i < left.size(); ++i) {
    const int order = _compareSegments(left[i], right[i]);
    if (order != 0) return order > 0;
  }
  return false;
}

QString InstallerUpdateController::buildSavePath(const QString& folder, const QString& version) {
  // The version becomes part of a file name: nothing but digits and dots.
  static const QRegularExpression numeric(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  if (folder.isEmpty() || !numeric.match(version).hasMatch()) return {};
  const QString name = QStringLiteral("ovra-setup-v") + version + QStringLiteral(".exe");
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

bool InstallerUpdateController::digestMatches(const QByteArray& bytes, const std::optional<QString>& expected) {
  if (!expected || expected->isEmpty()) return false;
  // Character for character: an upper-case digest does not match.
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) == *expected;
}

void InstallerUpdateController::_keepInstaller(const QString& path, const std::optional<QString>& digest) {
  _installerPath = path;
  _installerStamp = _stampOf(path);
  _installerDigest = digest;
}

void InstallerUpdateController::_forgetInstaller() {
  _installerPath.reset();
  _installerStamp.reset();
  _installerDigest.reset();
}

InstallerUpdateController::FileStamp InstallerUpdateController::_stampOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return {};
  return {info.size(), info.fileTime(QFileDevice::FileModificationTime)};
}

QCoro::Task<void> InstallerUpdateController::checkForUpdate() {
  QPointer<InstallerUpdateController> self(this);
  if (!_firstCheckStarted) {
    _firstCheckStarted = true;
    // However the server behaves, the start screen is not held longer than this.
    QTimer::singleShot(_timeouts.initialCheckMs, this, &InstallerUpdateController::_completeCheck);
  }
  _lastCheckFailed = false;
  _setFailure({});
  try {
    co_await _runCheck();
  } catch (...) {
    // A manifest that cannot be fetched or read ends the check quietly, but not as "up to date".
    if (self) _lastCheckFailed = true;
  }
  if (!self) co_return;
  _completeCheck();
}

QCoro::Task<void> InstallerUpdateController::_runCheck() {
  QPointer<InstallerUpdateController> self(this);
  const QString address = _environment.manifestUrl();
  if (address.isEmpty()) {
    _lastCheckFailed = true;
    co_return;
  }

  HttpRequest request;
  request.path = address;
  const HttpResponse response = co_await _manifestClient->send(std::move(request));
  if (!self) co_return;

  const QByteArray body = response.body.trimmed();
  const json decoded = body.isEmpty() ? json() : BoundedJson::parse(body);
  if (decoded.is_discarded() || decoded.is_null()) {
    _lastCheckFailed = true;
    co_return;
  }
  const InstallerVersionData data = InstallerVersionData::fromJson(decoded);

  const QString installed = _environment.installedVersion();
  if (!isNewerVersion(data.version, installed)) co_return;

  if (isNewerVersion(data.forceUpdateBelow, installed)) {
    _handleForcedUpdate(data);
    co_return;
  }
  // Start-up goes on while the optional update downloads.
  _completeCheck();
  co_await _handleOptionalUpdate(data);
}

void InstallerUpdateController::_handleForcedUpdate(const InstallerVersionData& data) {
  _setState(InstallerUpdateState::forcedPending);
  if (_presenter != nullptr) {
    _presenter->showForcedUpdate(*this, data);
  } else {
    AppLogger::error(QString::fromLatin1(_kTag),
                     QStringLiteral("no presenter for the forced update of v") + data.version);
  }
  _completeCheck();
}

QCoro::Task<void> InstallerUpdateController::_handleOptionalUpdate(InstallerVersionData data) {
  QPointer<InstallerUpdateController> self(this);
  _forgetInstaller();
  _setFailure({});
  _setDownloading(true);
  _setState(InstallerUpdateState::optionalDownloading);
  _setProgress(0.0);
  const Downloaded downloaded =
      co_await _tryDownload(data, QStringLiteral("SHA-256 verification failed for optional update"));
  if (!self) co_return;
  const QString& path = downloaded.path;
  const std::optional<QString>& whyFailed = downloaded.whyFailed;
  if (whyFailed) {
    _onDownloadFailed(data, *whyFailed, false);
    _setDownloading(false);
    _setState(InstallerUpdateState::upToDate);
    _setProgress(0.0);
    co_return;
  }
  _keepInstaller(path, data.sha256);
  _setDownloading(false);
  _setState(InstallerUpdateState::readyToInstall);
  if (_presenter != nullptr) {
    _presenter->showInstallerReady(data.version);
  } else {
    AppLogger::warn(QString::fromLatin1(_kTag),
                    QStringLiteral("no presenter for the ready message of v") + data.version);
  }
}

QCoro::Task<InstallerUpdateController::Downloaded> InstallerUpdateController::_tryDownload(InstallerVersionData data,
                                                                                           QString failureText) {
  Downloaded downloaded;
  try {
    downloaded.path = co_await _downloadVerified(std::move(data), std::move(failureText));
  } catch (const std::exception& error) {
    downloaded.whyFailed = QString::fromStdString(error.what());
  } catch (...) {
    downloaded.whyFailed = QString();
  }
  co_return downloaded;
}

QCoro::Task<void> InstallerUpdateController::startForcedDownload(InstallerVersionData data) {
  QPointer<InstallerUpdateController> self(this);
  // One download at a time; its buttons are hidden meanwhile anyway.
  if (_isDownloading || _launching) co_return;
  _forgetInstaller();
  _setFailure({});
  _setDownloading(true);
  _setState(InstallerUpdateState::forcedDownloading);
  _setProgress(0.0);
  const Downloaded downloaded =
      co_await _tryDownload(data, QStringLiteral("SHA-256 verification failed for forced update"));
  if (!self) co_return;
  const QString& path = downloaded.path;
  const std::optional<QString>& whyFailed = downloaded.whyFailed;
  if (whyFailed) {
    _onDownloadFailed(data, *whyFailed, true);
  } else {
    _keepInstaller(path, data.sha256);
    _setDownloading(false);
    _setState(InstallerUpdateState::forcedReady);
    // A launch that fails says why itself.
    bool launched = false;
    try {
      launched = co_await _launch();
    } catch (...) {
      if (self) {
        _launching = false;
        _onLaunchFailed(QStringLiteral("the installer could not be started"));
      }
    }
    if (!self || launched) co_return;
  }
  _setDownloading(false);
  _setState(InstallerUpdateState::forcedPending);
  _setProgress(0.0);
}

QCoro::Task<QString> InstallerUpdateController::_downloadVerified(InstallerVersionData data, QString failureText) {
  QPointer<InstallerUpdateController> self(this);
  const QString path = buildSavePath(_environment.temporaryFolder(), data.version);
  if (path.isEmpty()) throw std::runtime_error("No folder to save it in");

  // Written and hashed as it arrives: an installer is large, and neither it
  // nor a server that never stops sending is ever held whole in memory. An
  // unfinished file is never committed, so nothing is left under the name.
  WholeFile file(path);
  if (!file.open()) throw std::runtime_error(file.errorString().toStdString());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  HttpRequest request;
  request.path = data.downloadUrl;
  request.bodySink = [&file, &hash](const QByteArray& piece) {
    hash.addData(piece);
    return file.write(piece);
  };
  // The client reports only while its transfer runs, and the client dies with
  // this controller, so the plain pointer cannot outlive it.
  ProgressCallback onProgress = [this](qint64 received, qint64 total) {
    // A total of 0 or none says nothing about the length.
    if (total > 0) _setProgress(qBound(0.0, double(received) / double(total), 1.0));
  };
  try {
    co_await _updateClient->send(std::move(request), std::move(onProgress));
  } catch (const HttpException& failure) {
    // A write that failed ends the transfer: the file system's reason is the one to tell.
    const QString reason = file.errorString().isEmpty() ? failure.message() : file.errorString();
    throw std::runtime_error(reason.toStdString());
  }
  if (!self) throw std::runtime_error("update controller ended");

  // Character for character, as digestMatches: an upper-case digest does not match.
  const bool matches =
      data.sha256 && !data.sha256->isEmpty() && QString::fromLatin1(hash.result().toHex()) == *data.sha256;
  if (!matches) {
    file.cancel();
    QFile::remove(path);
    throw std::runtime_error(failureText.toStdString());
  }
  if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
  // Elsewhere than Windows the file needs the right to run.
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
  co_return path;
}

QCoro::Task<void> InstallerUpdateController::launchSilentInstall() { co_await _launch(); }

QCoro::Task<bool> InstallerUpdateController::_launch() {
  QPointer<InstallerUpdateController> self(this);
  // A half-written file is never started, nor one installer twice; and a tap
  // on an older "Relaunch Now" while a newer one downloads changes nothing.
  if (_isDownloading || _launching) co_return false;
  if (!_installerPath) {
    _setState(InstallerUpdateState::forcedPending);
    co_return false;
  }

  const QString path = *_installerPath;
  const auto discard = [this, &path] {
    QFile::remove(path);
    _forgetInstaller();
    if (!isForcedUpdateState(_state)) _setState(InstallerUpdateState::upToDate);
    _onLaunchFailed(QStringLiteral("the installer changed since it was verified"));
  };
  // The file sat in a folder others may write since it was checked: one changed since is not started.
  // The look at the folder is quick; the digest, read away from the window, tells a substitute of the same size.
  if (!_installerStamp || _stampOf(path) != *_installerStamp) {
    discard();
    co_return false;
  }
  _launching = true;
  auto hashing = runOnWorker([path, expected = _installerDigest] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return false;
    return expected && QString::fromLatin1(hash.result().toHex()) == *expected;
  });
  const bool intact = co_await hashing;
  if (!self) co_return false;
  if (!intact) {
    _launching = false;
    discard();
    co_return false;
  }

  const QStringList arguments = _installerArguments();
  const bool ran = co_await _environment.runInstaller(path, arguments);
  if (!self) co_return ran;
  _launching = false;
  if (!ran) {
    _onLaunchFailed(QStringLiteral("the installer could not be started"));
    co_return false;
  }
  _environment.endProcess(0);
  co_return true;
}

void InstallerUpdateController::_onLaunchFailed(const QString& reason) {
  AppLogger::error(QString::fromLatin1(_kTag), QStringLiteral("Update not installed: ") + reason);
  // Also for the forced update's dialog, which stands over the message.
  _setFailure(QStringLiteral("The update could not be installed: ") + reason + QLatin1Char('.'));
  showError(QStringLiteral("The update could not be installed. Please try again."));
}

void InstallerUpdateController::_onDownloadFailed(const InstallerVersionData& data, const QString& reason,
                                                  bool forced) {
  const QString text = reason.isEmpty()
                           ? QStringLiteral("Failed to download update v%1.").arg(data.version)
                           : QStringLiteral("Failed to download update v%1: %2").arg(data.version, reason);
  AppLogger::error(QString::fromLatin1(_kTag), text);
  _setFailure(text);
  // The forced update's dialog says it over the window, where a message would lie under it.
  if (!forced) showError(text);
}

void InstallerUpdateController::_completeCheck() {
  if (_initialCheckCompleted) return;
  _initialCheckCompleted = true;
  emit initialCheckDone();
}

void InstallerUpdateController::_setProgress(double value) {
  if (qFuzzyCompare(1.0 + _progress, 1.0 + value)) return;
  _progress = value;
  emit progressChanged();
}

void InstallerUpdateController::_setDownloading(bool value) {
  if (_isDownloading == value) return;
  _isDownloading = value;
  emit isDownloadingChanged();
}

void InstallerUpdateController::_setFailure(const QString& value) {
  if (_failure == value) return;
  _failure = value;
  emit failureChanged();
}

void InstallerUpdateController::_setState(InstallerUpdateState value) {
  if (_state == value) return;
  _state = value;
  emit stateChanged();
}

#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/utils/registry.h"
#include "data/models/installer_version_data.h"

class HttpClient;
class InstallerUpdatePresenter;

// Where the self-update stands. The forced states are the last three.
enum class InstallerUpdateState {
  upToDate,
  optionalDownloading,
  readyToInstall,
  forcedPending,
  forcedDownloading,
  forcedReady,
};
Q_DECLARE_METATYPE(InstallerUpdateState)

// True for forcedPending, forcedDownloading and forcedReady: the start screen holds on these.
bool isForcedUpdateState(InstallerUpdateState state);

// What the self-update needs from the operating system. Tests replace parts of
// it so that no real installer runs and the test process itself never ends;
// a member left empty takes the system's.
struct InstallerUpdateEnvironment {
  // Address of the update manifest; nothing is checked while it is empty.
  std::function<QString()> manifestUrl;
  // The installed version, without the build number.
  std::function<QString()> installedVersion;
  std::function<QString()> temporaryFolder;
  // Starts the installer and completes once it has ended; false when it could not be started.
  std::function<QCoro::Task<bool>(QString program, QStringList arguments)> runInstaller;
  // Ends the own process at once with the code.
  std::function<void(int code)> endProcess;

  static InstallerUpdateEnvironment system();
};

// Waits that keep a silent or stalled download server from holding the
// console, and sizes that keep an endless one from filling it; tests shorten them.
struct InstallerUpdateTimeouts {
  int connectMs = 10000;
  // Longest silence while an answer streams in.
  int receiveMs = 30000;
  // The start screen goes on after this even when the first check has not decided.
  int initialCheckMs = 20000;
  // The manifest is a few lines of JSON.
  qint64 maxManifestBytes = 64 * 1024;
  // Written to disk as it arrives, so this bounds the disk, not the memory.
  qint64 maxInstallerBytes = 1024LL * 1024 * 1024;
};

// The self-update of the installed console: reads the manifest, downloads and
// verifies the installer, and runs it silently.
class InstallerUpdateController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
  Q_PROPERTY(InstallerUpdateState state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
 public:
  static constexpr char kSilentArgument[] = "/VERYSILENT";
  static constexpr char kNoRestartArgument[] = "/NORESTART";

  explicit InstallerUpdateController(InstallerUpdateEnvironment environment = InstallerUpdateEnvironment::system(),
                                     InstallerUpdateTimeouts timeouts = {}, QObject* parent = nullptr);
  ~InstallerUpdateController() override;

  // The registered instance; it must have been registered.
  static InstallerUpdateController& to();

  // What shows the forced update's dialog and the ready message; without one
  // both are only logged.
  static void setPresenter(InstallerUpdatePresenter* presenter);
  static InstallerUpdatePresenter* presenter();

  // Starts the first check without waiting for it.
  void onReady() override;

  double progress() const { return _progress; }
  bool isDownloading() const { return _isDownloading; }
  InstallerUpdateState state() const { return _state; }
  const std::optional<QString>& installerPath() const { return _installerPath; }
  // The last check could not tell: no manifest address, or a manifest that
  // could not be fetched or read. The state stays upToDate then, which alone
  // would claim the latest version.
  bool lastCheckFailed() const { return _lastCheckFailed; }
  // What failed in the last download or installation and why, as the doctor
  // is told; empty when nothing has failed since the last check or download began.
  const QString& failure() const { return _failure; }

  // Completes once the first check has decided (or its time is up); at once
  // when that has happened already. May be awaited any number of times.
  QCoro::Task<void> initialCheck();
  bool initialCheckCompleted() const { return _initialCheckCompleted; }

  // Reads the manifest and acts on it. An optional update completes only when
  // its download and verification have ended. Never throws.
  QCoro::Task<void> checkForUpdate();
  // The forced download, verification and installation behind "Install Now".
  QCoro::Task<void> startForcedDownload(InstallerVersionData data);
  // Runs the verified installer silently, then ends the process.
  QCoro::Task<void> launchSilentInstall();

  // Remote names a higher version than installed; any segment that is not a
  // decimal integer makes the answer false.
  static bool isNewerVersion(const QString& remote, const QString& installed);
  // "ovra-setup-v" + version + ".exe" in the folder; empty unless the version is digits and dots.
  static QString buildSavePath(const QString& folder, const QString& version);
  // True only when the bytes' SHA-256, as 64 lower-case hex digits, equals expected.
  static bool digestMatches(const QByteArray& bytes, const std::optional<QString>& expected);

 signals:
  void progressChanged();
  void isDownloadingChanged();
  void stateChanged();
  void failureChanged();
  // Emitted once, when initialCheck completes.
  void initialCheckDone();

 private:
  QCoro::Task<void> _runCheck();
  void _handleForcedUpdate(const InstallerVersionData& data);
  QCoro::Task<void> _handleOptionalUpdate(InstallerVersionData data);
  // Downloads and verifies; on any failure throws, saying why. Returns the verified path.
  QCoro::Task<QString> _downloadVerified(InstallerVersionData data, QString failureText);
  // The verified installer's path, or why it could not be had ("" when no reason was given).
  struct Downloaded {
    QString path;
    std::optional<QString> whyFailed;
  };
  QCoro::Task<Downloaded> _tryDownload(InstallerVersionData data, QString failureText);
  // Runs the installer; false when nothing ran.
  QCoro::Task<bool> _launch();
  void _completeCheck();
  void _onLaunchFailed(const QString& reason);
  void _onDownloadFailed(const InstallerVersionData& data, const QString& reason, bool forced);

  void _setProgress(double value);
  void _setDownloading(bool value);
  void _setState(InstallerUpdateState value);
  void _setFailure(const QString& value);

  InstallerUpdateEnvironment _environment;
  InstallerUpdateTimeouts _timeouts;
  double _progress = 0.0;
  bool _isDownloading = false;
  InstallerUpdateState _state = InstallerUpdateState::upToDate;
  QString _failure;
  std::optional<QString> _installerPath;
  // Size and time of the installer as written once verified: a file changed
  // since is not started, without hashing it again.
  struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp _stampOf(const QString& path);
  std::optional<FileStamp> _installerStamp;
  // The digest the installer was verified against, checked again before it runs.
  std::optional<QString> _installerDigest;
  void _keepInstaller(const QString& path, const std::optional<QString>& digest);
  void _forgetInstaller();
  std::unique_ptr<HttpClient> _manifestClient;
  std::unique_ptr<HttpClient> _updateClient;
  bool _initialCheckCompleted = false;
  bool _firstCheckStarted = false;
  bool _launching = false;
  bool _lastCheckFailed = false;
  static inline InstallerUpdatePresenter* _presenter = nullptr;
};

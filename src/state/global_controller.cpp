/*
 * Keeps the application-wide state: a ticking clock, the version name, the backend's
 * configuration, and the ids that name this installation to the broker. onReady() sets the version
 * and starts the clock. Sign-in then calls fetchAppConfigRepo(), which stores the configuration
 * and passes the broker settings to an installed connector, and afterwards registers the device.
 * The broker step needs a DoctorController whose record has an id. Request failures are caught
 * here and handed to the error handling.
 */
#include "state/global_controller.h"

#include <QDir>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include "core/constants/build_settings.h"
#include "core/services/key_value_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/error_handling.h"
#include "core/utils/snackbar.h"
#include "data/repositories/global_repository.h"
#include "live/mqtt_broker_config.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"

namespace {

const QString kInstallIdKey = QStringLiteral("mqtt_client_install_id");

// Every call here belongs to a sign-in or a message the doctor sends, and is waited on.
GlobalRepository _globalRepository(QObject* owner, Loading loading) {
  return GlobalRepository(apiClientController().clientFor(owner), loading);
}

// Version name without the build number: "1.4.2+17" -> "1.4.2".
QString _versionName(const QString& version) { return version.section(QLatin1Char('+'), 0, 0); }

// "1.4.2+17" gives 17. A version with no build part, or one that is not a number, such as "1.4.2"
// or "1.4.2+beta", gives 1.
qint64 _buildNumber(const QString& version) {
  bool ok = false;
  const qint64 number = version.section(QLatin1Char('+'), 1, 1).toLongLong(&ok, 10);
  return ok ? number : 1;
}

// Architecture names in the capitals the device record expects.
QString _architectureName() {
  const QString arch = QSysInfo::currentCpuArchitecture();
  if (arch == QLatin1String("x86_64")) return QStringLiteral("X86_64");
  if (arch == QLatin1String("i386")) return QStringLiteral("X86");
  // Has to come before the "arm" prefix test, which would match "arm64" as well and answer "ARM".
  if (arch == QLatin1String("arm64")) return QStringLiteral("ARM64");
  if (arch.startsWith(QLatin1String("arm"))) return QStringLiteral("ARM");
  if (arch == QLatin1String("ia64")) return QStringLiteral("IA64");
  if (arch.startsWith(QLatin1String("mips"))) return QStringLiteral("MIPS");
  return QStringLiteral("UNKNOWN");
}

QString _userName() {
  QString name = qEnvironmentVariable("USERNAME");
  if (name.isEmpty()) name = qEnvironmentVariable("USER");
  return name.section(QLatin1Char('\\'), -1);
}

QString _kernelName() {
#ifdef Q_OS_WIN
  return qEnvironmentVariable("OS");
#else
  return QSysInfo::kernelType();
#endif
}

}  // namespace

GlobalController::GlobalController(QObject* parent) : QObject(parent), _clock(QDateTime::currentDateTime()) {}

GlobalController& GlobalController::to() { return Registry::instance().ensure<GlobalController>(); }

void GlobalController::onReady() {
  fetchAppData();
  // The timer is made once and owned by this object, so a repeated onReady() restarts it instead
  // of adding a second one.
  if (_clockTimer == nullptr) {
    _clockTimer = new QTimer(this);
    _clockTimer->setInterval(kClockInterval);
    connect(_clockTimer, &QTimer::timeout, this, &GlobalController::tickClock);
  }
  _clockTimer->start();
}

void GlobalController::setClockSource(std::function<QDateTime()> source) {
  _clockSource = std::move(source);
  // Ticks at once so the shown time follows the new source without waiting for the next interval.
  tickClock();
}

void GlobalController::tickClock() {
  const QDateTime now = _clockSource ? _clockSource() : QDateTime::currentDateTime();
  // A source that returns a fixed time causes no further signals after the first tick.
  if (now == _clock) return;
  _clock = now;
  emit clockChanged();
}

void GlobalController::fetchAppData() {
  const QString version = _versionName(_packageVersion ? _packageVersion() : BuildSettings::appVersion());
  if (version == _appVersion) return;
  _appVersion = version;
  emit appVersionChanged();
}

QCoro::Task<void> GlobalController::fetchAppConfigRepo() {
  QPointer<GlobalController> self(this);
  try {
    auto model = co_await _globalRepository(this, Loading::blocking).fetchAppConfigRepo();
    if (!self) co_return;
    if (model) {
      _appConfig = model->data;
      // Set again with each configuration that loads; login() reads it right after this call to
      // decide whether to undo the sign-in. A failed load leaves the former value and
      // configuration standing.
      _studyPairingMismatch = _appConfig.studyMode != BuildSettings::studyMode();
      emit appConfigChanged();
      if (_studyPairingMismatch)
        showPlainSnack(composeSnackText(QStringLiteral("Wrong backend"),
                                        QStringLiteral("This build is not paired with the correct backend. "
                                                       "Please contact support.")),
                       SnackDurations::kPlain);
    }
  } catch (...) {
    errorHandling(std::current_exception());
  }
  // Also runs after a failed load, so a configuration fetched earlier can still connect the
  // broker. Without a host or port the call returns at once.
  if (self) _connectBroker();
}

void GlobalController::_connectBroker() {
  if (!_appConfig.mqttHost || _appConfig.mqttHost->isEmpty() || !_appConfig.mqttPort) return;
  if (!_brokerConnector) return;
  // The client id names the doctor: without one the broker would see a stranger.
  auto* doctor = Registry::instance().find<DoctorController>();
  if (doctor == nullptr || doctor->doctorId().isEmpty()) {
    AppLogger::warn(QStringLiteral("MQTT"), QStringLiteral("No broker connection: no doctor record is loaded"));
    return;
  }
  MqttBrokerConfig config;
  config.host = *_appConfig.mqttHost;
  config.port = static_cast<int>(*_appConfig.mqttPort);
  config.username = _appConfig.mqttUsername;
  config.password = _appConfig.mqttPassword;
  config.clientId = brokerClientId();
  _brokerConnector(config);
}

namespace {
// Holds an id that overrides the stored one for this process; empty means there is no override.
QString& _installIdOfThisRun() {
  static QString id;
  return id;
}
}  // namespace

// Nothing is written to the store, so the id ends with the process or with useStoredInstallId().
void GlobalController::useInstallIdOfThisRunOnly() {
  _installIdOfThisRun() = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void GlobalController::useStoredInstallId() { _installIdOfThisRun().clear(); }

QString GlobalController::brokerInstallId() {
  if (!_installIdOfThisRun().isEmpty()) return _installIdOfThisRun();
  Box& box = KeyValueStore::instance().defaultBox();
  QString id = box.getString(kInstallIdKey);
  // The first call makes an id and stores it, so later starts find the same one. An empty stored
  // value counts as missing.
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    box.put(kInstallIdKey, id.toStdString());
  }
  return id;
}

// Doctor id "42" and install id "ab12" give "doctor_42_ab12". The install part keeps one doctor on
// two computers apart, since an MQTT broker drops the older connection when a second one uses the
// same client id. With no doctor the result is "doctor__ab12", but _connectBroker() stops before
// using that.
QString GlobalController::brokerClientId() {
  QString doctorId;
  if (auto* doctor = Registry::instance().find<DoctorController>()) doctorId = doctor->doctorId();
  return QStringLiteral("doctor_") + doctorId + QLatin1Char('_') + brokerInstallId();
}

QCoro::Task<void> GlobalController::registerDeviceForAuthenticatedDoctor(QString reason) {
  Q_UNUSED(reason)  // which path signed in matters to the caller only
  if (doctorController().token().isEmpty()) co_return;
  // A failure is reported and goes no further, so login() still succeeds when the device could not
  // be registered.
  try {
    const QString version = BuildSettings::appVersion();
    DeviceRegistrationData data;
    const QString architecture = _architectureName();
    data.windowsSystemMemory = architecture == QLatin1String("x64") ? 16 : 8;
    data.windowsComputerName = _kernelName();
    data.windowsCoreCount = QThread::idealThreadCount();
    data.windowsUserName = _userName();
    data.packageBuildNumber = _buildNumber(version);
    data.packageVersionName = _versionName(version);
    co_await _globalRepository(this, Loading::blocking).registerDevice(std::move(data));
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

// Takes the address from the caller, as the sender need not be signed in. submitSupportTicket()
// reads it from the doctor's record instead.
QCoro::Task<bool> GlobalController::createSupportTicket(QString email, QString message) {
  try {
    ordered_json fields;
    fields["emailID"] = email.toStdString();
    fields["subject"] = "Login screen query raised";
    fields["body"] = message.toStdString();
    co_return co_await _globalRepository(this, Loading::blocking).sendContactSupport(std::move(fields));
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return false;
}

QCoro::Task<bool> GlobalController::submitSupportTicket(QStringList attachments, QString body, QString subject) {
  try {
    // Stays empty when no record is loaded, and the ticket is still sent.
    QString email;
    if (const auto& record = doctorController().doctor().data) email = record->emailId;
    co_return co_await _globalRepository(this, Loading::blocking).submitSupportTicket(attachments, body, email, subject);
  } catch (...) {
    errorHandling(std::current_exception());
  }
  co_return false;
}

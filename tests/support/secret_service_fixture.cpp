/*
 * Starts a private D-Bus daemon, then a keyring daemon on that bus, both working in one temporary
 * folder, and points this process's session bus variable at the bus once the keyring answers.
 * start() takes these steps in order, and a step that fails goes through fail(), which undoes the
 * earlier ones with stop(). stop() may be called in any state, which is why start(), fail() and
 * the destructor can all use it. On platforms without the fixture, start() does nothing but fail.
 */
#include "support/secret_service_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define OVRA_SECRET_SERVICE_FIXTURE 1
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#endif

#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif

namespace {
// Given to each wait of start() separately, not to all of them together, so a slow start can last
// several times this long.
constexpr int kBusStartTimeoutMs = 10000;

// No service directories: nothing may be activated on this bus, least of all a
// keyring daemon that would pick up the real user's files.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

// A crashed test must not leave the daemons running.
void dieWithParent(QProcess& process) {
#ifdef Q_OS_LINUX
  // Runs in the child between fork and exec, where only plain system calls are allowed. The
  // setting survives the exec. Linux ties the signal to the thread that started the child, not to
  // the whole process, so start() must be called on a thread that outlives the fixture.
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
  Q_UNUSED(process)
#endif
}

// Asks first and kills after three seconds, so one process can take up to six seconds to stop. A
// process that never started, or has ended, returns at once.
void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}
}  // namespace

SecretServiceFixture::~SecretServiceFixture() { stop(); }

// Returns false so that a caller can leave with "return fail(...)". stop() does not touch
// _failure, so the reason can still be read afterwards.
bool SecretServiceFixture::fail(const QString& why) {
  _failure = why;
  stop();
  return false;
}

bool SecretServiceFixture::start() {
#ifndef OVRA_SECRET_SERVICE_FIXTURE
  return fail(QStringLiteral("no Secret Service on this platform"));
#else
  // A second start() must first put the old bus address back. Otherwise the private address of the
  // first run would be saved below as the one to restore.
  stop();
  _failure.clear();
  const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  if (busProgram.isEmpty() || keyringProgram.isEmpty()) {
    return fail(QStringLiteral("dbus-daemon or gnome-keyring-daemon missing (scripts/install-deps installs them)"));
  }

  _dir = std::make_unique<QTemporaryDir>();
  if (!_dir->isValid()) return fail(QStringLiteral("no temporary folder"));
  const QDir root(_dir->path());
  for (const char* sub : {"run", "home", "data", "config", "cache"}) root.mkpath(QString::fromLatin1(sub));
  const QString runDir = root.filePath(QStringLiteral("run"));
  // The keyring daemon refuses a runtime folder others can enter.
  QFile::setPermissions(runDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QFile config(root.filePath(QStringLiteral("bus.conf")));
  if (!config.open(QIODevice::WriteOnly) || config.write(QString::fromLatin1(kBusConfig).arg(runDir).toUtf8()) < 0) {
    return fail(QStringLiteral("cannot write the bus configuration"));
  }
  // Flushes the text to disk before the daemon reads the file.
  config.close();

  dieWithParent(_bus);
  _bus.setProcessChannelMode(QProcess::SeparateChannels);
  // Standard output must carry the address and nothing else, as its first line is taken for it.
  _bus.setStandardErrorFile(QProcess::nullDevice());
  _bus.start(busProgram, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                          QStringLiteral("--config-file=") + config.fileName()});
  QElapsedTimer clock;
  clock.start();
  // Waits for a whole line, since a part of one would be a cut address. The short waits let
  // QProcess read and notice an exit without an event loop, so a daemon that dies ends the loop
  // before the time is up.
  while (!_bus.canReadLine() && clock.elapsed() < kBusStartTimeoutMs && _bus.state() != QProcess::NotRunning) {
    _bus.waitForReadyRead(100);
  }
  _busAddress = QString::fromUtf8(_bus.readLine()).trimmed();
  if (_busAddress.isEmpty()) return fail(QStringLiteral("dbus-daemon printed no address"));

  // A copy for the keyring daemon alone. This process's own variable changes only at the end of
  // start(), when the service is ready.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kAddressVariable), _busAddress);
  environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runDir);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
  // Headless: an unlock prompt must fail at once rather than wait for a window.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  dieWithParent(_keyring);
  _keyring.setProcessEnvironment(environment);
  // Merged so that the failure message below can quote what the daemon wrote to either channel.
  _keyring.setProcessChannelMode(QProcess::MergedChannels);
  _keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
  if (!_keyring.waitForStarted(kBusStartTimeoutMs)) return fail(QStringLiteral("gnome-keyring-daemon did not start"));
  // --unlock reads the password of the login keyring, created with it, from stdin.
  _keyring.write(QByteArray::number(QRandomGenerator::system()->generate64(), 36));
  // Nothing below runs the event loop that QProcess needs to deliver it.
  _keyring.waitForBytesWritten(kBusStartTimeoutMs);
  // The password is written without a line end, so it is the end of input that completes it.
  _keyring.closeWriteChannel();

  if (!waitForSecretService(kBusStartTimeoutMs)) {
    return fail(QStringLiteral("the Secret Service did not appear on the bus: %1")
                    .arg(QString::fromUtf8(_keyring.readAll()).trimmed()));
  }

  // Saved only now, so that a start that failed earlier has nothing to restore. qgetenv() gives
  // the same empty result for an unset and an empty variable, hence the separate flag.
  _hadAddress = qEnvironmentVariableIsSet(kAddressVariable);
  _previousAddress = qgetenv(kAddressVariable);
  qputenv(kAddressVariable, _busAddress.toUtf8());
  _started = true;
  return true;
#endif
}

// Asks the bus every 20 ms until the service is there and has its default collection, or until the
// time is up or the connection is lost.
bool SecretServiceFixture::waitForSecretService(int timeoutMs) {
#ifdef OVRA_SECRET_SERVICE_FIXTURE
  // A connection of our own: the shared session bus would stay bound to this address.
  const QString name = QStringLiteral("secret-service-fixture");
  const QString secretsName = QStringLiteral("org.freedesktop.secrets");
  bool registered = false;
  {
    // Lives in a block of its own, because a named connection closes only when no QDBusConnection
    // object refers to it any more. The block ends before disconnectFromBus() below.
    QDBusConnection connection = QDBusConnection::connectToBus(_busAddress, name);
    QElapsedTimer clock;
    clock.start();
    while (connection.isConnected() && clock.elapsed() < timeoutMs && _keyring.state() == QProcess::Running) {
      // Ready once the default collection (the login keyring, unlocked) exists;
      // a write before that would ask, through a prompt, to create one.
      if (connection.interface()->isServiceRegistered(secretsName)) {
        const QDBusMessage reply = connection.call(
            QDBusMessage::createMethodCall(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"))
            << QStringLiteral("default"));
        // ReadAlias answers with the path "/" when no collection has the alias, so any other path
        // means that the keyring exists.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() != QStringLiteral("/")) {
          registered = true;
          break;
        }
      }
      QThread::msleep(20);
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return registered;
#else
  Q_UNUSED(timeoutMs)
  return false;
#endif
}

void SecretServiceFixture::stop() {
  // The keyring goes first, as it is a client of the bus.
  stopProcess(_keyring);
  stopProcess(_bus);
  // Set only by a start() that reached its end, so a failed one leaves the variable alone.
  if (_started) {
    if (_hadAddress) {
      qputenv(kAddressVariable, _previousAddress);
    } else {
      qunsetenv(kAddressVariable);
    }
    _started = false;
  }
  // Deletes the folder, which must wait until both daemons have ended, as their socket and keyring
  // files are in it.
  _dir.reset();
  _busAddress.clear();
}

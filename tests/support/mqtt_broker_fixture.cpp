/*
 * Runs a real mosquitto process for tests and publishes to it as a separate client. A start goes
 * through startOnPort, which ends the previous process, writes the configuration, launches the
 * program and waits until the broker both reports that it runs and accepts a TCP connection. What
 * the broker prints is gathered in _output, which serves the readiness check as well as the
 * failure texts. The port, password and temporary folder outlive a stop, so clients can find a
 * restarted broker again; TLS files and denied topics reach the broker only when a start rewrites
 * the configuration.
 */
#include "support/mqtt_broker_fixture.h"

#include <QElapsedTimer>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <mosquitto.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kPublishTimeoutMs = 5000;
constexpr char kLoopback[] = "127.0.0.1";

// mosquitto's own password format ("$7$"): PBKDF2-HMAC-SHA512, 101 rounds,
// 12 bytes of salt, 64 bytes of hash, both in Base64.
QByteArray passwordLine(const QString& user, const QString& password) {
  QByteArray salt(12, Qt::Uninitialized);
  // fillRange writes whole 32-bit words, here 12 / 4 = 3 of them, so the salt length must stay a
  // multiple of 4 or its last bytes remain uninitialised.
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
  const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha512, password.toUtf8(), salt, 101, 64);
  // In Base64 the 12 salt bytes become 16 characters and the 64 hash bytes become 88. The 101 in
  // the text must match the rounds used above, since the broker repeats the derivation from this
  // line.
  return user.toUtf8() + ":$7$101$" + salt.toBase64() + '$' + hash.toBase64() + '\n';
}

// Looks on PATH first, then in sbin folders that an ordinary user's PATH often lacks. Empty when
// neither has it, which startOnPort turns into a failure.
QString findMosquitto() {
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
  if (!onPath.isEmpty()) return onPath;
  return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                         QStringLiteral("/opt/homebrew/sbin"), QStringLiteral("/usr/local/opt/mosquitto/sbin")});
}

// Filled by the callbacks in publish. A connack of -1 means no answer yet, 0 accepted, and
// anything above 0 refused.
struct PublishState {
  int connack = -1;
  int sentMid = -1;
  bool acknowledged = false;
};
}  // namespace

MqttBrokerFixture::MqttBrokerFixture()
    : _password(QStringLiteral("tests-") + QString::number(QRandomGenerator::system()->generate64(), 36)) {
  // The broker logs to stderr, while readAll and waitForReadyRead work on standard output; without
  // the merge waitUntilListening would never see the broker's own word.
  _process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
  // A crashed test must not leave the broker running.
  _process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

MqttBrokerFixture::~MqttBrokerFixture() {
  // Stopping first also moves the last printed lines into _output, which the next check reads.
  stop();
  // Who connected, was refused or was kicked out is often the whole story of a failed test.
  if (QTest::currentTestFailed() && !_output.isEmpty()) qInfo().noquote() << "broker said:\n" + QString::fromUtf8(_output);
}

// Returns false in every case so that callers can write "return fail(...)". The output is taken
// before stop, which keeps the shut-down lines out of the message.
bool MqttBrokerFixture::fail(const QString& why) {
  _failure = why;
  const QString printed = output();
  if (!printed.isEmpty()) _failure += QStringLiteral("\nbroker said:\n") + printed;
  stop();
  return false;
}

// Port 0 lets the system choose. The probe closes on return, so the port is free but not reserved;
// 0 means that listening failed.
int MqttBrokerFixture::freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress(QString::fromLatin1(kLoopback)), 0)) return 0;
  return probe.serverPort();
}

QString MqttBrokerFixture::host() const {
  return _tlsCert.isEmpty() ? QString::fromLatin1(kLoopback) : QStringLiteral("localhost");
}

void MqttBrokerFixture::useTls(const QString& certFile, const QString& keyFile) {
  _tlsCert = certFile;
  _tlsKey = keyFile;
}

MqttBrokerConfig MqttBrokerFixture::config(const QString& clientId) const {
  MqttBrokerConfig config;
  config.host = host();
  config.port = _port;
  config.username = username();
  config.password = password();
  config.clientId = clientId;
  return config;
}

bool MqttBrokerFixture::start() {
  // Another program may take the port between the probe and the broker's bind: try a few.
  for (int round = 0; round < 3; ++round) {
    const int port = freePort();
    if (port == 0) return fail(QStringLiteral("no free loopback port"));
    if (startOnPort(port)) return true;
  }
  // failure() still holds the reason from the last of the three attempts.
  return false;
}

bool MqttBrokerFixture::restart() {
  if (_port == 0) return fail(QStringLiteral("restart before the first start"));
  return startOnPort(_port);
}

bool MqttBrokerFixture::writeFiles() {
  // The password stays the same for the fixture's life, so its file is written once; the
  // configuration below is rewritten on each start because the port, TLS files and denied topics
  // may have changed.
  if (!_dir) {
    _dir = std::make_unique<QTemporaryDir>();
    if (!_dir->isValid()) return false;
    QFile passwords(_dir->filePath(QStringLiteral("passwords")));
    if (!passwords.open(QIODevice::WriteOnly)) return false;
    passwords.write(passwordLine(username(), password()));
  }
  QByteArray conf;
  if (_tlsCert.isEmpty()) {
    conf += "listener " + QByteArray::number(_port) + ' ' + kLoopback + '\n';
  } else {
    conf += "listener " + QByteArray::number(_port) + " localhost\n";
    conf += "certfile " + _tlsCert.toUtf8() + '\n';
    conf += "keyfile " + _tlsKey.toUtf8() + '\n';
  }
#ifdef Q_OS_UNIX
  // Started as root, the broker would switch to its own user, who may not read the temporary folder.
  if (geteuid() == 0) {
    if (const passwd* self = getpwuid(geteuid())) conf += QByteArray("user ") + self->pw_name + '\n';
  }
#endif
  conf += "allow_anonymous false\n";
  conf += "password_file " + _dir->filePath(QStringLiteral("passwords")).toUtf8() + '\n';
  if (!_deniedTopics.isEmpty()) {
    QByteArray acl = "user " + username().toUtf8() + '\n';
    for (const QString& topic : std::as_const(_deniedTopics)) acl += "topic deny " + topic.toUtf8() + '\n';
    // With an ACL file mosquitto grants only what is listed, so without this line the user would
    // lose the other topics too.
    acl += "topic readwrite #\n";
    QFile aclFile(_dir->filePath(QStringLiteral("acl")));
    if (!aclFile.open(QIODevice::WriteOnly) || aclFile.write(acl) != acl.size()) return false;
    conf += "acl_file " + aclFile.fileName().toUtf8() + '\n';
  }
  // Retained messages and sessions are not saved to disk, so a restarted broker begins without
  // them.
  conf += "persistence false\n";
  conf += "log_dest stderr\n";  // unbuffered, so lines show up as they happen
  conf += "log_timestamp false\n";
  // "information" has to stay in this list: mosquitto logs its " running" line at that level, and
  // waitUntilListening depends on it.
  for (const char* type : {"error", "warning", "notice", "information", "subscribe", "unsubscribe"}) {
    conf += QByteArray("log_type ") + type + '\n';
  }
  QFile file(_dir->filePath(QStringLiteral("mosquitto.conf")));
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(conf) == conf.size();
}

bool MqttBrokerFixture::startOnPort(int port) {
  // The old process must release the port before a new one can bind it, as restart reuses the same
  // number.
  stop();
  _failure.clear();
  _port = port;
  const QString program = findMosquitto();
  if (program.isEmpty()) return fail(QStringLiteral("mosquitto is not installed"));
  if (!writeFiles()) return fail(QStringLiteral("could not write the broker's files"));
  // Cleared after the stop and before the launch, otherwise a " running" line from the previous
  // run would pass for this one's.
  _output.clear();
  _process.start(program, {QStringLiteral("-c"), _dir->filePath(QStringLiteral("mosquitto.conf"))});
  if (!_process.waitForStarted(kStartTimeoutMs)) return fail(QStringLiteral("mosquitto did not start: ") + _process.errorString());
  if (!waitUntilListening(kStartTimeoutMs)) return fail(QStringLiteral("mosquitto did not listen on port %1").arg(port));
  return true;
}

bool MqttBrokerFixture::waitUntilListening(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    // A broker that exits early, for instance because its port is taken, ends the wait here
    // instead of using up the whole timeout.
    if (_process.state() != QProcess::Running) return false;
    // Its own word that its listeners are bound: a probe alone may reach another
    // program's broker that took the port first, while this one is about to fail.
    if (!output().contains(QLatin1String(" running"))) {
      // Sleeps until more output comes, 20 ms at most, so the loop does not spin.
      _process.waitForReadyRead(20);
      continue;
    }
    QTcpSocket probe;
    probe.connectToHost(host(), quint16(_port));
    if (probe.waitForConnected(200)) {
      probe.abort();
      return _process.state() == QProcess::Running;
    }
    // A refused probe returns at once; this both paces the loop and notices an early exit.
    _process.waitForFinished(20);
  }
  return false;
}

void MqttBrokerFixture::stop() {
  if (_process.state() == QProcess::NotRunning) return;
  _process.terminate();
  // A frozen broker cannot act on the terminate request, so stopping it takes these 3 seconds and
  // then the kill, which works on a suspended process as well.
  if (!_process.waitForFinished(3000)) {
    _process.kill();
    _process.waitForFinished(3000);
  }
  _output += _process.readAll();
}

void MqttBrokerFixture::kill() {
  if (_process.state() == QProcess::NotRunning) return;
  _process.kill();
  _process.waitForFinished(3000);
  _output += _process.readAll();
}

bool MqttBrokerFixture::isRunning() const { return _process.state() == QProcess::Running; }

void MqttBrokerFixture::freeze() {
  // The leading :: is needed because the member kill() hides the system call of that name.
  if (isRunning()) ::kill(pid_t(_process.processId()), SIGSTOP);
}

void MqttBrokerFixture::thaw() {
  if (isRunning()) ::kill(pid_t(_process.processId()), SIGCONT);
}

QString MqttBrokerFixture::output() {
  // Takes what the broker has printed by now, whether or not the event loop ran.
  while (_process.state() == QProcess::Running && _process.waitForReadyRead(0)) {
  }
  // readAll empties the process's buffer, so the text is appended and each call returns everything
  // since the last start.
  _output += _process.readAll();
  return QString::fromUtf8(_output);
}

bool MqttBrokerFixture::publish(const QString& topic, const QByteArray& payload, bool retain) {
  if (!isRunning() || !_tlsCert.isEmpty()) return false;
  // A local static, so the library is initialised once per process, before the first client is
  // created.
  static const int libraryReady = mosquitto_lib_init();
  Q_UNUSED(libraryReady);
  // The client keeps a pointer to this local. The callbacks run inside mosquitto_loop on this same
  // thread, so no lock is needed, but the client must be destroyed before the function returns.
  PublishState state;
  mosquitto* client = mosquitto_new(nullptr, true, &state);
  if (client == nullptr) return false;
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_username_pw_set(client, username().toUtf8().constData(), password().toUtf8().constData());
  mosquitto_connect_v5_callback_set(client, [](mosquitto*, void* data, int rc, int, const mosquitto_property*) {
    static_cast<PublishState*>(data)->connack = rc;
  });
  mosquitto_publish_v5_callback_set(client, [](mosquitto*, void* data, int mid, int, const mosquitto_property*) {
    auto* s = static_cast<PublishState*>(data);
    if (mid == s->sentMid) s->acknowledged = true;
  });
  bool ok = false;
  QElapsedTimer clock;
  // One 5-second budget covers both waits below: if the connection answer takes 2 seconds, 3
  // remain for the acknowledgement.
  clock.start();
  // The blocking calls of the library are fine here: this is a test peer, not the console.
  if (mosquitto_connect(client, host().toUtf8().constData(), _port, 10) == MOSQ_ERR_SUCCESS) {
    while (state.connack < 0 && clock.elapsed() < kPublishTimeoutMs) {
      if (mosquitto_loop(client, 50, 1) != MOSQ_ERR_SUCCESS) break;
    }
    if (state.connack == 0 &&
        mosquitto_publish_v5(client, &state.sentMid, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), 1, retain, nullptr) == MOSQ_ERR_SUCCESS) {
      while (!state.acknowledged && clock.elapsed() < kPublishTimeoutMs) {
        if (mosquitto_loop(client, 50, 1) != MOSQ_ERR_SUCCESS) break;
      }
      ok = state.acknowledged;
    }
    mosquitto_disconnect(client);
    // One more round lets the library write out the disconnect if it is still queued.
    mosquitto_loop(client, 10, 1);
  }
  mosquitto_destroy(client);
  return ok;
}

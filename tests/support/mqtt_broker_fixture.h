#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "live/mqtt_broker_config.h"

// A real mosquitto broker on a loopback port, for tests of the telemetry link.
// It runs from a temporary folder with its own configuration and a password
// file (anonymous clients refused) and is stopped when the fixture ends.
// start() returns once the port accepts connections.
class MqttBrokerFixture final {
 public:
  MqttBrokerFixture();
  ~MqttBrokerFixture();
  Q_DISABLE_COPY_MOVE(MqttBrokerFixture)

  // On a free loopback port. false, with failure() saying why, when the broker does not come up.
  bool start();
  bool startOnPort(int port);
  // Stops the broker and starts it again on the same port.
  bool restart();
  // Orderly shut-down.
  void stop();
  // Ends the broker at once, as a crash would.
  void kill();
  bool isRunning() const;
  // Freezes the broker (SIGSTOP): connections stay open but nothing answers.
  void freeze();
  void thaw();

  // From the next start on, no client may publish on or read this topic;
  // a QoS 1 publish there is refused with "not authorised".
  void denyTopic(const QString& topic) { _deniedTopics << topic; }

  // Serve TLS with these PEM files from the next start on; the listener is
  // then bound to "localhost" and host() answers "localhost" so that the
  // certificate's name can be checked.
  void useTls(const QString& certFile, const QString& keyFile);

  int port() const { return _port; }
  QString host() const;
  QString username() const { return QStringLiteral("console-test"); }
  // Each broker has a password of its own: a client of another test, left retrying on a port this
  // broker took over, is refused instead of taking over this test's client ids.
  QString password() const { return _password; }
  MqttBrokerConfig config(const QString& clientId) const;
  QString failure() const { return _failure; }
  // What the broker printed so far (connections, subscriptions, errors).
  QString output();

  // Publishes as a client of its own and returns once the broker has taken
  // the message (QoS 1), so messages published one after the other arrive in
  // that order. Any bytes, not only UTF-8 text. Plain listeners only.
  bool publish(const QString& topic, const QByteArray& payload, bool retain = false);

  // A loopback port that nothing listens on right now.
  static int freePort();

 private:
  bool fail(const QString& why);
  bool writeFiles();
  bool waitUntilListening(int timeoutMs);

  std::unique_ptr<QTemporaryDir> _dir;
  QProcess _process;
  QByteArray _output;
  QString _failure;
  QString _tlsCert;
  QString _tlsKey;
  QStringList _deniedTopics;
  QString _password;
  int _port = 0;
};

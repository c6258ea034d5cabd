#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>

#include "live/mqtt_broker_config.h"

// Why an attempt ended before the broker accepted the client.
enum class MqttConnectFailure {
  // Refused, unreachable, timed out, name not found, TLS handshake: worth another try.
  transient,
  // The broker refused the credentials or the authorisation, or the settings are unusable:
  // another try would meet the same answer.
  permanent,
};

// One connection to the telemetry broker, driven by the Qt event loop on the
// calling thread. It never reconnects on its own; a new connection gets a new
// link. Signals are sent once the call that produced them has returned, so a
// slot may call back into the link (subscribe, publish, close).
//
// The link is made by a library of its own, the only one that links the MQTT
// library and the TLS library it brings: their loading held up the first
// window, so the library is opened when the first link is made.
class MqttLink : public QObject {
  Q_OBJECT
 public:
  // Short enough that a half-open link (a broker that stopped answering
  // without closing the socket) is found within 30 s: a ping goes out after
  // one period without traffic and the link ends after a second one unanswered.
  static constexpr int kKeepAliveSeconds = 10;
  // The smallest period the library accepts.
  static constexpr int kMinKeepAliveSeconds = 5;
  // The port on which the broker is reached over TLS.
  static constexpr int kTlsPort = 8883;
  // kTlsPort; a build for the tests may name another one (OVRA_MQTT_TLS_PORT),
  // so that a test broker serves TLS on whichever port is free.
  static int tlsPort();
  // How long dispose() waits for the broker to acknowledge the unsubscribes.
  static constexpr std::chrono::milliseconds kDisposeTimeout{2000};

  // A link from the shipped library, owned by parent; nullptr, with failure
  // set, when the library cannot be opened (tried again at the next call).
  static MqttLink* makeShipped(QObject* parent, QString* failure);

  using QObject::QObject;

  // Starts connecting with MQTT 5 and clean start. Whatever happens is
  // reported through the signals, never before this returns. An attempt not
  // accepted within connectTimeout fails as transient.
  virtual void open(const MqttBrokerConfig& config, std::chrono::milliseconds connectTimeout,
                    int keepAliveSeconds = kKeepAliveSeconds) = 0;
  // Ends the connection at the owner's request (DISCONNECT when connected).
  // No signal follows.
  virtual void close() = 0;
  // Like close(), but first waits (at most kDisposeTimeout) until the broker
  // has acknowledged every unsubscribe, then deletes the link. No signal follows.
  virtual void dispose() = 0;

  virtual bool isConnected() const = 0;
  virtual bool usesTls() const = 0;

  // false with error set when the library refused the request. A filter that
  // is held or pending is not sent again.
  virtual bool subscribe(const QString& filter, int qos, int options, QString* error = nullptr) = 0;
  virtual bool unsubscribe(const QString& filter, QString* error = nullptr) = 0;
  // mid, when given, receives the message id that published() reports for a QoS 1 message.
  virtual bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain,
                       QString* error = nullptr, int* mid = nullptr) = 0;

 signals:
  void connected();
  void connectFailed(MqttConnectFailure kind, const QString& reason);
  // An established connection ended without the owner asking.
  void connectionLost(const QString& reason);
  void messageArrived(const QString& topic, const QByteArray& payload);
  // The broker acknowledged the message mid; accepted is false when its reason code refused it.
  void published(int mid, bool accepted);
  // Bytes came in from the broker: a message, an acknowledgement or a ping answer.
  void heard();
};

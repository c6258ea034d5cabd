#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/utils/later_queue.h"
#include "core/utils/registry.h"
#include "live/mqtt_broker_config.h"

class MqttLink;
class MqttConnectOutcome;
class MqttPublishOutcome;
enum class MqttConnectFailure;

enum class MqttBrokerStatus { disconnected, connecting, connected, reconnecting, failed };

// "MqttBrokerStatus." + value name.
QString toString(MqttBrokerStatus status);

// Raised by connect when the broker cannot be reached or refuses the client.
class MqttConnectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the pending reconnection. The service owns one; tests put in their own
// to read the delays and fire at will.
class MqttReconnectTimer {
 public:
  virtual ~MqttReconnectTimer() = default;
  // Replaces any pending run.
  virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// The console's one connection to the telemetry broker.
class MqttClientService : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  // Reconnection attempts with a growing wait; after them a network failure
  // is retried every kMaxReconnectDelay for as long as it lasts.
  static constexpr int kMaxReconnectAttempts = 10;
  static constexpr std::chrono::seconds kMaxReconnectDelay{60};
  // An attempt that the broker has not accepted by then counts as a network failure.
  static constexpr std::chrono::milliseconds kConnectTimeout{10000};
  static constexpr int kPublishQos = 1;
  static constexpr int kSubscribeQos = 0;
  // A healthy link hears the broker at least once per keep-alive period (a
  // ping answer at the latest); silence beyond this makes it suspect.
  static constexpr std::chrono::milliseconds kSuspectAfter{15000};
  // A QoS 1 message the broker has not acknowledged by then counts as not delivered.
  static constexpr std::chrono::milliseconds kPublishAckTimeout{10000};

  explicit MqttClientService(QObject* parent = nullptr);
  ~MqttClientService() override;

  // Completes once the broker accepted the connection; throws MqttConnectError
  // when this attempt fails. A network failure leaves the service
  // reconnecting with back-off (a fresh round: attempt starts from 0 again);
  // a refusal of the credentials leaves it failed.
  QCoro::Task<void> connect(MqttBrokerConfig config);
  void subscribe(const QString& filter);
  void unsubscribe(const QString& filter);
  bool publishMessage(const QString& payload, const QString& topic);
  // Publishes with QoS 1 and completes with true only once the broker has
  // acknowledged the message; false when it could not be sent, the broker
  // refused it, the connection ended or no answer came within the ack timeout.
  QCoro::Task<bool> publishAcknowledged(QString payload, QString topic);
  QCoro::Task<void> disconnect();
  QCoro::Task<void> tearDownForLogout();

  MqttBrokerStatus status() const;
  QStringList topics() const;
  int attempt() const;

  // Connected and heard from within the suspect limit: what the console
  // hears now is all there is to hear.
  bool isLinkHealthy() const;
  // Connected, but nothing heard for longer than a live broker stays silent.
  bool isSuspect() const { return _suspect; }
  // Goes up each time the link becomes healthy, so a reader can tell that a
  // blind spell came and went between two looks.
  int healthyEpoch() const { return _healthyEpoch; }
  // Local time of the last packet heard from the broker; none before the first.
  std::optional<QDateTime> lastHeardAt() const;
  // Packets heard from the broker so far: a reader tells by it whether the broker said anything since its last look.
  quint64 heardCount() const { return _heardCount; }

  bool isReconnectPending() const;
  // The wait before reconnection attempt n (1-based): 1, 2, 4 … seconds, at most 60.
  static std::chrono::milliseconds reconnectDelay(int attempt);

  void setReconnectTimer(std::unique_ptr<MqttReconnectTimer> timer);
  // Makes each connection's link: nullptr, with failure set, when none can be
  // made. By default the shipped library's link; tests put in their own.
  using LinkMaker = std::function<MqttLink*(QObject* parent, QString* failure)>;
  void setLinkMaker(LinkMaker maker) { _linkMaker = std::move(maker); }
  void setConnectTimeout(std::chrono::milliseconds timeout);
  // Tests shorten these; they apply from the next connection (keep-alive) or at once.
  void setKeepAlive(int seconds) { _keepAliveSeconds = seconds; }
  void setSuspectAfter(std::chrono::milliseconds limit);
  void setPublishAckTimeout(std::chrono::milliseconds timeout) { _publishAckTimeout = timeout; }

  void onClose() override;

 signals:
  void statusChanged(MqttBrokerStatus status);
  // The message stream: each topic and payload, in arrival order, after the
  // code that received it has returned (see LaterQueue). The payload is the
  // bytes as received, always valid UTF-8: a message that is not is dropped.
  void messageReceived(const QString& topic, const QByteArray& payload);
  void linkHealthChanged(bool healthy);

 private:
  std::shared_ptr<MqttConnectOutcome> _startConnect(const MqttBrokerConfig& config);
  void _onConnected();
  void _onConnectFailed(const MqttBrokerConfig& config, MqttConnectFailure kind, const QString& reason);
  void _onConnectionLost(const MqttBrokerConfig& config, const QString& reason);
  void _onDisconnected(const MqttBrokerConfig& config);
  void _onMessage(const QString& topic, const QByteArray& payload);
  void _sendSubscribe(const QString& filter);
  // Ends the current client, if any, and answers a connect still waiting on it.
  void _dropClient(const QString& reason);
  void _setStatus(MqttBrokerStatus status);
  std::shared_ptr<MqttPublishOutcome> _startPublish(const QString& payload, const QString& topic);
  void _onPublished(int mid, bool accepted);
  void _onHeard();
  void _checkSilence();
  void _setSuspect(bool suspect);
  // Sends linkHealthChanged when the health differs from what was last told.
  void _updateHealth();

  QPointer<MqttLink> _client;
  std::shared_ptr<MqttConnectOutcome> _outcome;
  MqttBrokerStatus _status = MqttBrokerStatus::disconnected;
  QStringList _topics;
  int _attempt = 0;
  std::unique_ptr<MqttReconnectTimer> _reconnectTimer;
  LinkMaker _linkMaker;
  std::chrono::milliseconds _connectTimeout = kConnectTimeout;
  bool _streamClosed = false;
  struct Arrival {
    QString topic;
    QByteArray payload;
  };
  LaterQueue<Arrival> _arrivals;
  // Where payloads are decoded to be checked, kept between messages.
  std::vector<QChar> _utf8Check;

  int _keepAliveSeconds = 0;
  std::chrono::milliseconds _suspectAfter = kSuspectAfter;
  std::chrono::milliseconds _publishAckTimeout = kPublishAckTimeout;
  QHash<int, std::shared_ptr<MqttPublishOutcome>> _pendingAcks;
  QElapsedTimer _heardClock;
  qint64 _lastHeardMsecs = 0;
  quint64 _heardCount = 0;
  QTimer _silenceTimer;
  bool _suspect = false;
  bool _toldHealthy = false;
  int _healthyEpoch = 0;
};

/*
 * Keeps one broker connection alive and passes its messages on. A connect or a retry runs through
 * _startConnect, which drops the previous link, makes a new one and wires its signals to handlers
 * here. A temporary failure or a lost connection schedules the next retry with a growing delay,
 * while a permanent failure ends the round. Filters are remembered across reconnects and sent
 * again once connected, and a silence timer marks a connected but quiet link as suspect. Waiting
 * coroutines hold shared outcome objects, which are answered by a handler, by a timeout or by
 * _dropClient. Signals sent here can lead back into the service, so state is set before emitting
 * and checked again afterwards.
 */
#include "live/mqtt_client_service.h"

#include <QStringDecoder>
#include <QtEndian>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <algorithm>
#include <mqtt_protocol.h>
#include <utility>

#include "core/utils/app_logger.h"
#include "live/mqtt_link.h"
#include "live/mqtt_log.h"
#include "live/patient_telemetry_subscriber.h"

namespace {
// ORs the whole input together and tests the top bits once at the end, with no branch per byte.
// For 11 bytes that is one eight-byte word and three single bytes; a 0xC3 anywhere leaves a top
// bit set and gives false. Empty input counts as ASCII.
bool _isAscii(QByteArrayView bytes) {
  quint64 seen = 0;
  qsizetype at = 0;
  // The unaligned read is needed because the payload may start at any address.
  for (; at + 8 <= bytes.size(); at += 8) seen |= qFromUnaligned<quint64>(bytes.data() + at);
  for (; at < bytes.size(); ++at) seen |= quint8(bytes[at]);
  return (seen & 0x8080808080808080ull) == 0;
}
}  // namespace

// The answer to one connect call. It lives apart from the service, so the
// waiting coroutine reads it without touching a service that may be gone.
class MqttConnectOutcome final : public QObject {
  Q_OBJECT
 public:
  // The first answer wins and later ones are ignored. The fields are set before the signal because
  // the waiting coroutine may resume inside the emit and read them at once.
  void finish(bool succeeded, const QString& why) {
    if (done) return;
    done = true;
    ok = succeeded;
    error = why;
    emit finished();
  }

  // Read before waiting: once finished() has been sent it does not come again, so a wait begun
  // after that would never end.
  bool done = false;
  bool ok = false;
  QString error;

 signals:
  void finished();
};

// The answer to one acknowledged publish, apart from the service for the same reason.
class MqttPublishOutcome final : public QObject {
  Q_OBJECT
 public:
  // An acknowledgement, the timeout and a dropped connection can all reach the same outcome; only
  // the first of them counts.
  void finish(bool delivered) {
    if (done) return;
    done = true;
    ok = delivered;
    emit finished();
  }

  bool done = false;
  bool ok = false;

 signals:
  void finished();
};

namespace {

// No-local off (the console hears its own commands back and ignores them),
// retain-as-published on, retained messages sent on every subscription.
constexpr int kSubscribeOptions = MQTT_SUB_OPT_RETAIN_AS_PUBLISHED | MQTT_SUB_OPT_SEND_RETAIN_ALWAYS;

class QtReconnectTimer final : public MqttReconnectTimer {
 public:
  QtReconnectTimer() {
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
      // The callback is moved out before it runs. A retry calls stop() on this very timer, which
      // clears _fire and would otherwise destroy the function while it is executing.
      std::function<void()> fire = std::exchange(_fire, nullptr);
      if (fire) fire();
    });
  }
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    _fire = std::move(fire);
    _timer.start(delay);
  }
  void stop() override {
    _timer.stop();
    _fire = nullptr;
  }
  bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
  std::function<void()> _fire;
};

void log(const QString& line) { qCDebug(lcMqtt).noquote() << line; }

}  // namespace

QString toString(MqttBrokerStatus status) {
  switch (status) {
    case MqttBrokerStatus::disconnected:
      return QStringLiteral("MqttBrokerStatus.disconnected");
    case MqttBrokerStatus::connecting:
      return QStringLiteral("MqttBrokerStatus.connecting");
    case MqttBrokerStatus::connected:
      return QStringLiteral("MqttBrokerStatus.connected");
    case MqttBrokerStatus::reconnecting:
      return QStringLiteral("MqttBrokerStatus.reconnecting");
    case MqttBrokerStatus::failed:
      return QStringLiteral("MqttBrokerStatus.failed");
  }
  // Reached only by a value outside the cases above, which gives a null string.
  return {};
}

MqttClientService::MqttClientService(QObject* parent)
    : QObject(parent),
      _reconnectTimer(std::make_unique<QtReconnectTimer>()),
      _linkMaker(&MqttLink::makeShipped),
      _arrivals(this, [this](Arrival& arrival) {
        // Checked at delivery as well, because a message can still be pushed after onClose() has
        // emptied the queue.
        if (!_streamClosed) emit messageReceived(arrival.topic, arrival.payload);
      }) {
  _keepAliveSeconds = MqttLink::kKeepAliveSeconds;
  _silenceTimer.setSingleShot(true);
  QObject::connect(&_silenceTimer, &QTimer::timeout, this, &MqttClientService::_checkSilence);
}

MqttClientService::~MqttClientService() {
  // Stopped first, since the retry callback holds a pointer to this service. Dropping the client
  // then answers the coroutines still waiting, so none is left suspended.
  _reconnectTimer->stop();
  _dropClient(QStringLiteral("the service ended"));
}

void MqttClientService::onClose() {
  // The end of the message stream: nothing is handed on after this.
  _streamClosed = true;
  _arrivals.clear();
}

MqttBrokerStatus MqttClientService::status() const { return _status; }
QStringList MqttClientService::topics() const { return _topics; }
int MqttClientService::attempt() const { return _attempt; }
bool MqttClientService::isReconnectPending() const { return _reconnectTimer->isActive(); }

bool MqttClientService::isLinkHealthy() const {
  return _status == MqttBrokerStatus::connected && _client && !_suspect;
}

std::optional<QDateTime> MqttClientService::lastHeardAt() const {
  // Zero stands for "nothing heard yet".
  if (_lastHeardMsecs == 0) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(_lastHeardMsecs);
}

void MqttClientService::setSuspectAfter(std::chrono::milliseconds limit) {
  _suspectAfter = limit;
  // Applies the new limit to a wait already running. With 20 s of silence, a limit lowered to 15 s
  // makes the link suspect at once, while one raised to 30 s leaves 10 s to wait.
  if (_silenceTimer.isActive()) _checkSilence();
}

// Runs for each packet heard, so it only restarts the clock and leaves a running timer alone;
// _checkSilence works out the remainder when the timer fires.
void MqttClientService::_onHeard() {
  _heardClock.start();
  ++_heardCount;
  _lastHeardMsecs = QDateTime::currentMSecsSinceEpoch();
  if (_suspect) {
    log(QStringLiteral("the broker is heard again"));
    _setSuspect(false);
  }
  // The timer is idle after the link turned suspect, and this packet starts the watch again.
  // During _onConnected the status is not yet connected, so the start is left to that method.
  if (!_silenceTimer.isActive() && _status == MqttBrokerStatus::connected) _silenceTimer.start(_suspectAfter);
}

void MqttClientService::_checkSilence() {
  if (_status != MqttBrokerStatus::connected || !_client) return;
  // A clock that was never started counts as a full period of silence.
  const qint64 silent = _heardClock.isValid() ? _heardClock.elapsed() : _suspectAfter.count();
  if (silent >= _suspectAfter.count()) {
    // The timer starts again with the next packet heard.
    if (!_suspect) log(QStringLiteral("nothing heard from the broker for %1 ms: the link is suspect").arg(silent));
    _setSuspect(true);
    return;
  }
  // Sleeps only for what is left. With a limit of 30000 ms and the last packet 10000 ms ago, the
  // next check comes in 20000 ms.
  _silenceTimer.start(std::chrono::milliseconds(_suspectAfter.count() - silent));
}

void MqttClientService::_setSuspect(bool suspect) {
  if (_suspect == suspect) return;
  _suspect = suspect;
  _updateHealth();
}

// Emits only when the health differs from what listeners were last told. The told value and the
// epoch are updated before the signal, so a slot that changes the health again compares against
// the right state.
void MqttClientService::_updateHealth() {
  const bool healthy = isLinkHealthy();
  if (healthy == _toldHealthy) return;
  _toldHealthy = healthy;
  if (healthy) ++_healthyEpoch;
  emit linkHealthChanged(healthy);
}

std::chrono::milliseconds MqttClientService::reconnectDelay(int attempt) {
  // Doubles from one second: attempt 1 gives 1 s, attempt 2 gives 2 s, attempt 5 gives 16 s, until
  // kMaxReconnectDelay cuts it off. Attempts of zero or below count as the first, and the cap of
  // 30 keeps the shift within 64 bits however long the outage lasts.
  const int exponent = std::clamp(attempt - 1, 0, 30);
  const auto delay = std::chrono::seconds(std::int64_t{1} << exponent);
  return std::clamp<std::chrono::milliseconds>(delay, std::chrono::seconds(1), kMaxReconnectDelay);
}

void MqttClientService::setReconnectTimer(std::unique_ptr<MqttReconnectTimer> timer) {
  // A null timer is ignored, because the other methods use _reconnectTimer without checking it. A
  // retry waiting on the old timer is cancelled, not carried over.
  if (!timer) return;
  _reconnectTimer->stop();
  _reconnectTimer = std::move(timer);
}

void MqttClientService::setConnectTimeout(std::chrono::milliseconds timeout) { _connectTimeout = timeout; }

QCoro::Task<void> MqttClientService::connect(MqttBrokerConfig config) {
  // A connect from outside (sign-in, a new configuration) starts a fresh round
  // of retries; only the retries themselves count towards giving up.
  _attempt = 0;
  // The coroutine holds its own reference, so the outcome outlives the service if that ends during
  // the wait. Failure reaches the caller as an MqttConnectError.
  const std::shared_ptr<MqttConnectOutcome> outcome = _startConnect(config);
  if (!outcome->done) co_await qCoro(outcome.get(), &MqttConnectOutcome::finished);
  if (!outcome->ok) throw MqttConnectError(outcome->error.toStdString());
}

std::shared_ptr<MqttConnectOutcome> MqttClientService::_startConnect(const MqttBrokerConfig& config) {
  auto outcome = std::make_shared<MqttConnectOutcome>();
  // A connect asked for while a retry waits makes that retry pointless.
  _reconnectTimer->stop();
  // Also answers an earlier connect that is still waiting, with a failure.
  _dropClient(QStringLiteral("replaced by a newer connect"));
  _setStatus(MqttBrokerStatus::connecting);
  // A statusChanged slot may have moved the status on, for example by calling disconnect(); no
  // link is made then.
  if (_status != MqttBrokerStatus::connecting) {
    outcome->finish(false, QStringLiteral("replaced by a newer request"));
    return outcome;
  }

  QString unmade;
  MqttLink* link = _linkMaker ? _linkMaker(this, &unmade) : nullptr;
  _outcome = outcome;
  if (link == nullptr) {
    // Never a quiet failure: the console must not look as if it could hear its
    // patients. It counts as a network failure, so the link shows as
    // interrupted and each reconnection tries again.
    AppLogger::error(QStringLiteral("MQTT"), QStringLiteral("no link to the broker: ") + unmade);
    // Queued so that the caller has the outcome in hand before the failure is handled. The
    // comparison drops the report if another connect or a disconnect has replaced or answered this
    // outcome meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, config, unmade] {
          if (_outcome == outcome) _onConnectFailed(config, MqttConnectFailure::transient, unmade);
        },
        Qt::QueuedConnection);
    return outcome;
  }
  _client = link;
  // Each handler checks that its link is still the current one: a replaced
  // client's late reports change nothing.
  QObject::connect(link, &MqttLink::connected, this, [this, link] {
    if (_client == link) _onConnected();
  });
  // The config is captured by copy, so a later retry uses the settings this link was opened with.
  QObject::connect(link, &MqttLink::connectFailed, this,
                   [this, link, config](MqttConnectFailure kind, const QString& reason) {
                     if (_client == link) _onConnectFailed(config, kind, reason);
                   });
  QObject::connect(link, &MqttLink::connectionLost, this, [this, link, config](const QString& reason) {
    if (_client == link) _onConnectionLost(config, reason);
  });
  QObject::connect(link, &MqttLink::messageArrived, this,
                   [this, link](const QString& topic, const QByteArray& payload) {
                     if (_client == link) _onMessage(topic, payload);
                   });
  QObject::connect(link, &MqttLink::published, this, [this, link](int mid, bool accepted) {
    if (_client == link) _onPublished(mid, accepted);
  });
  QObject::connect(link, &MqttLink::heard, this, [this, link] {
    if (_client == link) _onHeard();
  });
  log(QStringLiteral("connecting to %1:%2%3 as %4")
          .arg(config.host)
          .arg(config.port)
          .arg(config.port == MqttLink::tlsPort() ? QStringLiteral(" (TLS)") : QString())
          .arg(config.clientId));
  // Opened last: _client, _outcome and the handlers must be in place before the link can report
  // anything.
  link->open(config, _connectTimeout, _keepAliveSeconds);
  return outcome;
}

void MqttClientService::_onConnected() {
  _attempt = 0;
  // Cleared directly, so _onHeard neither logs a recovery nor signals health; _setStatus does that
  // once the status is connected.
  _suspect = false;
  _onHeard();
  _setStatus(MqttBrokerStatus::connected);
  if (_status == MqttBrokerStatus::connected) _silenceTimer.start(_suspectAfter);
  // A listener of the status may already have ended this connection.
  const QStringList kept = _topics;
  // Sends the filters gathered while offline and those of the previous connection. It walks a
  // copy, so _topics may change meanwhile. A failed subscribe is only logged and does not fail the
  // connect.
  for (const QString& filter : kept) {
    if (_status != MqttBrokerStatus::connected || !_client) break;
    _sendSubscribe(filter);
  }
  // Emptied before finishing, because the resumed coroutine may start another connect that stores
  // its own outcome here.
  if (auto outcome = std::exchange(_outcome, nullptr)) outcome->finish(true, {});
}

void MqttClientService::_onConnectFailed(const MqttBrokerConfig& config, MqttConnectFailure kind,
                                         const QString& reason) {
  log(QStringLiteral("connect failed: ") + reason);
  // Taken out before _dropClient, which would otherwise answer it early. The caller hears of the
  // failure only after the status has settled and any retry is scheduled.
  auto outcome = std::exchange(_outcome, nullptr);
  _dropClient(reason);
  if (kind == MqttConnectFailure::permanent) {
    _reconnectTimer->stop();
    _setStatus(MqttBrokerStatus::failed);
  } else {
    _onDisconnected(config);
  }
  if (outcome) outcome->finish(false, reason);
}

void MqttClientService::_onConnectionLost(const MqttBrokerConfig& config, const QString& reason) {
  log(QStringLiteral("connection lost: ") + reason);
  _dropClient(reason);
  _onDisconnected(config);
}

void MqttClientService::_onDisconnected(const MqttBrokerConfig& config) {
  // Disconnected means the connection was ended on purpose, so no retry follows.
  if (_status == MqttBrokerStatus::disconnected) return;
  ++_attempt;
  // A network that stays down is tried once a minute for as long as it
  // lasts: giving up would leave the console deaf until the next sign-in.
  if (_attempt == kMaxReconnectAttempts + 1) {
    log(QStringLiteral("still unreachable after %1 reconnection attempts; trying every %2 s")
            .arg(kMaxReconnectAttempts)
            .arg(kMaxReconnectDelay.count()));
  }
  _setStatus(MqttBrokerStatus::reconnecting);
  // A slot may have disconnected or started a new connect; scheduling a retry now would disturb
  // that.
  if (_status != MqttBrokerStatus::reconnecting) return;
  const std::chrono::milliseconds delay = reconnectDelay(_attempt);
  log(QStringLiteral("reconnecting in %1 ms (attempt %2)").arg(delay.count()).arg(_attempt));
  // Calls _startConnect and not connect(), which would reset _attempt and with it the growing
  // delay. Nobody waits for the returned outcome.
  _reconnectTimer->start(delay, [this, config] { _startConnect(config); });
}

void MqttClientService::_onMessage(const QString& topic, const QByteArray& payload) {
  // Only checked: the listeners take the bytes as they came, so no text is
  // built per message; the check's buffer is reused. Plain ASCII, what a
  // headband sends, is UTF-8 as it stands.
  if (!_isAscii(payload)) {
    // Stateless makes a sequence cut off at the end of the payload an error, where a stateful
    // decoder would keep it for the next call.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The buffer only grows. It must hold requiredSpace() characters, since appendToBuffer does
    // not check the bounds itself.
    _utf8Check.resize(std::max<std::size_t>(_utf8Check.size(), std::size_t(decoder.requiredSpace(payload.size()))));
    decoder.appendToBuffer(_utf8Check.data(), payload);
    if (decoder.hasError()) return;
  }
  // Listeners run later, in arrival order, never inside the link's own reading.
  _arrivals.push({topic, payload});
}

// Offline the filter is only remembered and goes out in _onConnected. Repeating a filter while
// connected sends it again, which also brings its retained messages again, though the list holds
// it once.
void MqttClientService::subscribe(const QString& filter) {
  if (!_topics.contains(filter)) _topics.append(filter);
  if (_status == MqttBrokerStatus::connected && _client) _sendSubscribe(filter);
}

void MqttClientService::unsubscribe(const QString& filter) {
  // Forgotten first, so a reconnect does not ask for it again even when the request below fails or
  // the link is down.
  _topics.removeAll(filter);
  if (_status != MqttBrokerStatus::connected || !_client) return;
  QString error;
  if (!_client->unsubscribe(filter, &error)) log(QStringLiteral("unsubscribe failed on ") + filter + QStringLiteral(": ") + error);
}

void MqttClientService::_sendSubscribe(const QString& filter) {
  QString error;
  if (!_client->subscribe(filter, kSubscribeQos, kSubscribeOptions, &error)) {
    log(QStringLiteral("subscribe failed on ") + filter + QStringLiteral(": ") + error);
  }
}

// True means the link accepted the message, not that the broker has it. Nothing is queued while
// offline.
bool MqttClientService::publishMessage(const QString& payload, const QString& topic) {
  if (!_client || _status != MqttBrokerStatus::connected) {
    log(QStringLiteral("publish dropped (not connected): ") + topic);
    return false;
  }
  QString error;
  if (!_client->publish(topic, payload.toUtf8(), kPublishQos, false, &error)) {
    log(QStringLiteral("publish failed on ") + topic + QStringLiteral(": ") + error);
    return false;
  }
  return true;
}

// After the wait only the outcome is read, so the service may be gone by then.
QCoro::Task<bool> MqttClientService::publishAcknowledged(QString payload, QString topic) {
  const std::shared_ptr<MqttPublishOutcome> outcome = _startPublish(payload, topic);
  if (!outcome->done) co_await qCoro(outcome.get(), &MqttPublishOutcome::finished);
  co_return outcome->ok;
}

std::shared_ptr<MqttPublishOutcome> MqttClientService::_startPublish(const QString& payload, const QString& topic) {
  auto outcome = std::make_shared<MqttPublishOutcome>();
  if (!_client || _status != MqttBrokerStatus::connected) {
    log(QStringLiteral("publish dropped (not connected): ") + topic);
    outcome->finish(false);
    return outcome;
  }
  QString error;
  int mid = 0;
  if (!_client->publish(topic, payload.toUtf8(), kPublishQos, false, &error, &mid)) {
    log(QStringLiteral("publish failed on ") + topic + QStringLiteral(": ") + error);
    outcome->finish(false);
    return outcome;
  }
  _pendingAcks.insert(mid, outcome);
  // Holds the outcome weakly: once it is answered and the caller has let go of it, the timer finds
  // nothing to do.
  QTimer::singleShot(_publishAckTimeout, this, [this, mid, topic, weak = std::weak_ptr(outcome)] {
    const std::shared_ptr<MqttPublishOutcome> waiting = weak.lock();
    if (!waiting || waiting->done) return;
    // Message ids get reused, so the entry is removed only if it still belongs to this publish.
    if (_pendingAcks.value(mid) == waiting) _pendingAcks.remove(mid);
    log(QStringLiteral("publish not acknowledged in time on ") + topic);
    waiting->finish(false);
  });
  return outcome;
}

void MqttClientService::_onPublished(int mid, bool accepted) {
  // Gives null for an id nobody waits for, such as one from publishMessage or one that has already
  // timed out.
  const std::shared_ptr<MqttPublishOutcome> waiting = _pendingAcks.take(mid);
  if (!waiting) return;
  if (!accepted) log(QStringLiteral("publish refused by the broker (message %1)").arg(mid));
  waiting->finish(accepted);
}

QCoro::Task<void> MqttClientService::disconnect() {
  _reconnectTimer->stop();
  // Set before the client is dropped, so code resumed by the drop already sees the service as
  // disconnected. Clearing the filters afterwards is what sets this apart from a lost connection,
  // which keeps them.
  _setStatus(MqttBrokerStatus::disconnected);
  _dropClient(QStringLiteral("disconnected"));
  _topics.clear();
  co_return;
}

QCoro::Task<void> MqttClientService::tearDownForLogout() {
  // Cleared while the connection and the filters still stand; without a subscriber only the
  // disconnect runs.
  if (auto* subscriber = Registry::instance().find<PatientTelemetrySubscriber>()) subscriber->clear();
  co_await disconnect();
}

void MqttClientService::_dropClient(const QString& reason) {
  if (MqttLink* link = _client.data()) {
    // Forgotten and disconnected before dispose(), so nothing the link reports while closing
    // reaches the handlers.
    _client = nullptr;
    QObject::disconnect(link, nullptr, this, nullptr);
    link->dispose();
  }
  _silenceTimer.stop();
  _suspect = false;
  if (auto outcome = std::exchange(_outcome, nullptr)) outcome->finish(false, reason);
  // Messages still unacknowledged went with the connection.
  const auto pending = std::exchange(_pendingAcks, {});
  // The map was emptied beforehand, so a coroutine resumed here can publish again without changing
  // the list being walked.
  for (const std::shared_ptr<MqttPublishOutcome>& waiting : pending) waiting->finish(false);
  // The status is left to the caller, but without a client the link is no longer healthy, and
  // listeners must hear that.
  _updateHealth();
}

// Listeners hear the status before the health. A slot may set another status during the emit, so
// callers check _status again before going on.
void MqttClientService::_setStatus(MqttBrokerStatus status) {
  if (_status == status) return;
  _status = status;
  emit statusChanged(status);
  _updateHealth();
}

#include "mqtt_client_service.moc"

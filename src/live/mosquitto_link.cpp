#include "live/mosquitto_link.h"

#include "core/utils/later_queue.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <utility>
#include <mosquitto.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif
#include <mqtt_protocol.h>

namespace {

// Where Debian-like systems keep the trusted certificate authorities; the
// library adds the OS defaults on top of it.
constexpr char kSystemCaPath[] = "/etc/ssl/certs";
constexpr int kVerifyPeer = 1;  // SSL_VERIFY_PEER

void initLibraryOnce() {
  static const int result = mosquitto_lib_init();
  Q_UNUSED(result);
}

QString libraryError(int rc, int savedErrno) {
  if (rc == MOSQ_ERR_ERRNO && savedErrno != 0) return qt_error_string(savedErrno);
  return QString::fromUtf8(mosquitto_strerror(rc));
}

// Refusals that a retry with the same settings would meet again.
bool isPermanentRefusal(int reasonCode) {
  switch (reasonCode) {
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
    case MQTT_RC_CLIENTID_NOT_VALID:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
    case MQTT_RC_BANNED:
    case MQTT_RC_BAD_AUTHENTICATION_METHOD:
      return true;
    default:
      return false;
  }
}

MqttConnectFailure kindOfStartError(int rc) {
  switch (rc) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOT_SUPPORTED:
      return MqttConnectFailure::permanent;
    default:
      return MqttConnectFailure::transient;
  }
}

QByteArray utf8OrNull(const QString& text) { return text.isEmpty() ? QByteArray() : text.toUtf8(); }

constexpr int kPacketsPerWake = 64;
// Wakes with messages closer together than this come from a busy stream. After
// such a wake the socket is left a moment, and the next wake reads what came
// meanwhile: waking the loop for nearly every message cost more than the message.
constexpr qint64 kBusyWakeMs = 10;
constexpr std::chrono::milliseconds kReadPause{4};

// Whether a read stopped because the socket had nothing more for now.
bool socketWasDrained(int error) {
#ifdef _WIN32
  if (error == WSAEWOULDBLOCK) return true;
#endif
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool hasUnreadBytes(int fd) {
  if (fd == -1) return false;
#ifdef _WIN32
  u_long count = 0;
  return ioctlsocket(SOCKET(fd), FIONREAD, &count) == 0 && count > 0;
#else
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0;
#endif
}

}  // namespace

// C entry points of the library; they only take notes on the link.
struct MosquittoCallbacks {
  static void onConnect(mosquitto*, void* link, int reasonCode, int, const mosquitto_property*) {
    static_cast<MosquittoLink*>(link)->_noteConnack(reasonCode);
  }
  static void onDisconnect(mosquitto*, void* link, int rc) {
    const int savedErrno = errno;
    static_cast<MosquittoLink*>(link)->_noteSocketClosed(rc, savedErrno);
  }
  static void onMessage(mosquitto*, void* link, const mosquitto_message* message) {
    static_cast<MosquittoLink*>(link)->_noteMessage(message->topic, message->payload, message->payloadlen);
  }
  static void onUnsubscribe(mosquitto*, void* link, int mid) { static_cast<MosquittoLink*>(link)->_noteUnsubscribed(mid); }
  static void onPublish(mosquitto*, void* link, int mid, int reasonCode, const mosquitto_property*) {
    static_cast<MosquittoLink*>(link)->_notePublished(mid, reasonCode);
  }
};

MosquittoLink::MosquittoLink(QObject* parent) : MqttLink(parent) {
  _miscTimer.setInterval(kMiscInterval);
  QObject::connect(&_miscTimer, &QTimer::timeout, this, &MosquittoLink::_onMisc);
  _readPause.setSingleShot(true);
  _readPause.setInterval(kReadPause);
  QObject::connect(&_readPause, &QTimer::timeout, this, [this] {
    if (_readNotifier != nullptr) _readNotifier->setEnabled(true);
  });
  _connectTimer.setSingleShot(true);
  QObject::connect(&_connectTimer, &QTimer::timeout, this, &MosquittoLink::_onConnectTimeout);
}

MosquittoLink::~MosquittoLink() {
  _dropNotifiers();
  if (_mosq != nullptr) {
    mosquitto_connect_v5_callback_set(_mosq, nullptr);
    mosquitto_disconnect_callback_set(_mosq, nullptr);
    mosquitto_message_callback_set(_mosq, nullptr);
    mosquitto_unsubscribe_callback_set(_mosq, nullptr);
    mosquitto_publish_v5_callback_set(_mosq, nullptr);
    // A DISCONNECT that could not leave at once gets one more chance.
    if (_disconnectSent && mosquitto_socket(_mosq) != -1 && mosquitto_want_write(_mosq)) {
      mosquitto_loop_write(_mosq, 1);
    }
    mosquitto_destroy(_mosq);
  }
}

void MosquittoLink::open(const MqttBrokerConfig& config, std::chrono::milliseconds connectTimeout,
                         int keepAliveSeconds) {
  Q_ASSERT(_state == State::idle && _mosq == nullptr);
  initLibraryOnce();
  _keepAliveSeconds = std::max(keepAliveSeconds, kMinKeepAliveSeconds);
  _state = State::connecting;
  _host = config.host;
  _port = config.port;
  _tls = config.port == tlsPort();
  _connectTimer.start(connectTimeout);

  const QByteArray clientId = utf8OrNull(config.clientId);
  _mosq = mosquitto_new(clientId.isNull() ? nullptr : clientId.constData(), true, this);
  if (_mosq == nullptr) {
    _failSoon(MqttConnectFailure::permanent, QStringLiteral("client could not be made: ") + qt_error_string(errno));
    return;
  }
  mosquitto_int_option(_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_connect_v5_callback_set(_mosq, &MosquittoCallbacks::onConnect);
  mosquitto_disconnect_callback_set(_mosq, &MosquittoCallbacks::onDisconnect);
  mosquitto_message_callback_set(_mosq, &MosquittoCallbacks::onMessage);
  mosquitto_unsubscribe_callback_set(_mosq, &MosquittoCallbacks::onUnsubscribe);
  mosquitto_publish_v5_callback_set(_mosq, &MosquittoCallbacks::onPublish);

  const QByteArray username = utf8OrNull(config.username);
  const QByteArray password = utf8OrNull(config.password);
  int rc = mosquitto_username_pw_set(_mosq, username.isNull() ? nullptr : username.constData(),
                                     password.isNull() ? nullptr : password.constData());
  if (rc == MOSQ_ERR_SUCCESS && _tls) {
    // Certificates are always checked against the system's authorities, host name included.
    mosquitto_int_option(_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (QFileInfo(QString::fromLatin1(kSystemCaPath)).isDir()) {
      rc = mosquitto_tls_set(_mosq, nullptr, kSystemCaPath, nullptr, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(_mosq, kVerifyPeer, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(_mosq, false);
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    _failSoon(MqttConnectFailure::permanent, libraryError(rc, errno));
    return;
  }

  // The library resolves names with a blocking call; an address literal
  // resolves at once, anything else is looked up off the event loop first.
  if (QHostAddress literal; literal.setAddress(_host)) {
    _startSocket(_host);
  } else {
    QHostInfo::lookupHost(_host, this, &MosquittoLink::_onHostFound);
  }
}

void MosquittoLink::_onHostFound(const QHostInfo& info) {
  if (_state != State::connecting) return;
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    _noteFailure(MqttConnectFailure::transient, QStringLiteral("host not found: ") + info.errorString());
    _sendNotes();
    return;
  }
  if (_tls) {
    // The certificate is checked against the name, so the library gets the
    // name; the system resolver has just answered for it.
    _startSocket(_host);
    return;
  }
  QHostAddress chosen = info.addresses().constFirst();
  for (const QHostAddress& address : info.addresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      chosen = address;
      break;
    }
  }
  _startSocket(chosen.toString());
}

void MosquittoLink::_startSocket(const QString& address) {
  errno = 0;
  const int rc = mosquitto_connect_async(_mosq, address.toUtf8().constData(), _port, _keepAliveSeconds);
  const int savedErrno = errno;
  if (rc != MOSQ_ERR_SUCCESS) {
    _failSoon(kindOfStartError(rc), libraryError(rc, savedErrno));
    return;
  }
  const int fd = mosquitto_socket(_mosq);
  if (fd == -1) {
    _failSoon(MqttConnectFailure::transient, libraryError(MOSQ_ERR_NO_CONN, 0));
    return;
  }
  _readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  QObject::connect(_readNotifier, &QSocketNotifier::activated, this, &MosquittoLink::_onReadable);
  _writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  QObject::connect(_writeNotifier, &QSocketNotifier::activated, this, &MosquittoLink::_onWritable);
  _miscTimer.start();
  _updateWriteInterest();
}

void MosquittoLink::close() {
  _silenced = true;
  _notes.clear();
  const bool wasConnected = _state == State::connected;
  // Set first: the library reports its own DISCONNECT through the callback, which must find nothing to do.
  _state = State::ended;
  _miscTimer.stop();
  _connectTimer.stop();
  if (wasConnected && _mosq != nullptr) _disconnectSent = mosquitto_disconnect(_mosq) == MOSQ_ERR_SUCCESS;
  _dropNotifiers();
}

void MosquittoLink::dispose() {
  _silenced = true;
  _notes.clear();
  if (_state != State::connected || _unackedUnsubscribes.isEmpty()) {
    _closeAfterDraining();
    return;
  }
  // The library closes the socket right after writing the DISCONNECT. Data
  // still unread then (an UNSUBACK) makes the kernel reset the connection,
  // and the broker drops what it has not read yet: the last unsubscribes, the
  // DISCONNECT itself. So the link first hears every unsubscribe answered.
  _disposing = true;
  QTimer::singleShot(kDisposeTimeout, this, &MosquittoLink::_closeAfterDraining);
}

void MosquittoLink::_closeAfterDraining() {
  if (_disposed) return;
  _disposed = true;
  // Bounded: a broker that keeps sending must not keep the link alive.
  for (int i = 0; i < 64 && _state == State::connected && hasUnreadBytes(mosquitto_socket(_mosq)); ++i) {
    mosquitto_loop_read(_mosq, 1);
    if (mosquitto_socket(_mosq) == -1) _noteSocketClosed(MOSQ_ERR_CONN_LOST, 0);
  }
  close();
  deleteLater();
}

bool MosquittoLink::subscribe(const QString& filter, int qos, int options, QString* error) {
  if (_held.contains(filter)) return true;
  if (_state != State::connected) {
    if (error) *error = libraryError(MOSQ_ERR_NO_CONN, 0);
    return false;
  }
  const int rc = mosquitto_subscribe_v5(_mosq, nullptr, filter.toUtf8().constData(), qos, options, nullptr);
  const int savedErrno = errno;
  _updateWriteInterest();
  if (rc != MOSQ_ERR_SUCCESS) {
    if (error) *error = libraryError(rc, savedErrno);
    return false;
  }
  _held.insert(filter);
  return true;
}

bool MosquittoLink::unsubscribe(const QString& filter, QString* error) {
  if (!_held.remove(filter)) return true;
  if (_state != State::connected) return true;
  int mid = 0;
  const int rc = mosquitto_unsubscribe_v5(_mosq, &mid, filter.toUtf8().constData(), nullptr);
  const int savedErrno = errno;
  _updateWriteInterest();
  if (rc != MOSQ_ERR_SUCCESS) {
    if (error) *error = libraryError(rc, savedErrno);
    return false;
  }
  _unackedUnsubscribes.insert(mid);
  return true;
}

bool MosquittoLink::publish(const QString& topic, const QByteArray& payload, int qos, bool retain, QString* error,
                            int* mid) {
  if (_state != State::connected) {
    if (error) *error = libraryError(MOSQ_ERR_NO_CONN, 0);
    return false;
  }
  const int rc = mosquitto_publish_v5(_mosq, mid, topic.toUtf8().constData(), int(payload.size()),
                                      payload.constData(), qos, retain, nullptr);
  const int savedErrno = errno;
  _updateWriteInterest();
  if (rc != MOSQ_ERR_SUCCESS) {
    if (error) *error = libraryError(rc, savedErrno);
    return false;
  }
  return true;
}

void MosquittoLink::_onReadable() {
  // What the burst's messages set off runs once it is read, in this turn.
  const LoopTurn turn;
  const QPointer<MosquittoLink> alive(this);
  if (_mosq != nullptr && (_state == State::connected || _state == State::connecting) &&
      hasUnreadBytes(mosquitto_socket(_mosq))) {
    emit heard();
    if (!alive) return;
  }
  // The library reads one packet per call. A burst is read in this turn rather
  // than one packet per wake-up of the loop, bounded so that a broker which
  // keeps sending never holds the loop. The library tells that the socket had
  // nothing more only through errno; asking the socket before each packet
  // instead cost a system call per message.
  bool more = false;
  const auto readPacket = [this, &more] {
    errno = 0;
    mosquitto_loop_read(_mosq, 1);
    more = !socketWasDrained(errno);
  };
  _drive(readPacket);
  for (int packet = 1;
       packet < kPacketsPerWake && more && alive && _mosq != nullptr && _state == State::connected; ++packet) {
    _drive(readPacket);
  }
  // Only a stream of messages waits: acknowledgements pace what this side sends.
  if (!alive || !std::exchange(_heardMessage, false)) return;
  const bool busy = _lastMessageWake.isValid() && _lastMessageWake.elapsed() < kBusyWakeMs;
  _lastMessageWake.start();
  // A wake that stopped at its bound leaves the rest to be read at once.
  if (busy && !more && _readNotifier != nullptr && _state == State::connected) {
    _readNotifier->setEnabled(false);
    _readPause.start();
  }
}

void MosquittoLink::_onWritable() {
  _drive([this] {
    // While the TLS handshake runs, the library advances it from its read
    // step only, even when it is waiting for the socket to take data.
    if (_tls && _state == State::connecting) {
      mosquitto_loop_read(_mosq, 1);
      if (_state != State::connecting || mosquitto_socket(_mosq) == -1) return;
    }
    mosquitto_loop_write(_mosq, 1);
  });
}

void MosquittoLink::_onMisc() {
  _drive([this] { mosquitto_loop_misc(_mosq); });
}

void MosquittoLink::_onConnectTimeout() {
  if (_state != State::connecting) return;
  _noteFailure(MqttConnectFailure::transient, QStringLiteral("timed out"));
  _dropNotifiers();
  _sendNotes();
}

template <class Step>
void MosquittoLink::_drive(Step step) {
  if (_mosq == nullptr || _state == State::ended || _state == State::idle) return;
  step();
  _afterLibraryCall();
}

void MosquittoLink::_afterLibraryCall() {
  if (_state != State::ended && mosquitto_socket(_mosq) == -1) {
    // Some failures close the socket without a callback.
    _noteSocketClosed(MOSQ_ERR_CONN_LOST, 0);
  }
  if (_state == State::ended) {
    _dropNotifiers();
  } else {
    _updateWriteInterest();
  }
  _sendNotes();
  if (_disposing && (_unackedUnsubscribes.isEmpty() || _state != State::connected)) _closeAfterDraining();
}

void MosquittoLink::_noteConnack(int reasonCode) {
  if (_state != State::connecting) return;
  if (reasonCode == 0) {
    _state = State::connected;
    _connectTimer.stop();
    _notes.emplace_back(Connected{});
    return;
  }
  const MqttConnectFailure kind =
      isPermanentRefusal(reasonCode) ? MqttConnectFailure::permanent : MqttConnectFailure::transient;
  _noteFailure(kind, QStringLiteral("refused by the broker: ") + QString::fromUtf8(mosquitto_reason_string(reasonCode)));
}

void MosquittoLink::_noteSocketClosed(int rc, int savedErrno) {
  const QString reason = rc == MOSQ_ERR_SUCCESS ? QStringLiteral("closed") : libraryError(rc, savedErrno);
  if (_state == State::connecting) {
    _noteFailure(MqttConnectFailure::transient, reason);
  } else if (_state == State::connected) {
    _state = State::ended;
    _miscTimer.stop();
    _notes.emplace_back(Lost{reason});
  }
  // Otherwise a refusal or the owner's close came first.
}

void MosquittoLink::_noteMessage(const char* topic, const void* payload, int length) {
  if (_state != State::connected) return;
  _heardMessage = true;
  _notes.emplace_back(Message{QString::fromUtf8(topic), QByteArray(static_cast<const char*>(payload), length)});
}

void MosquittoLink::_noteUnsubscribed(int mid) { _unackedUnsubscribes.remove(mid); }

void MosquittoLink::_notePublished(int mid, int reasonCode) {
  if (_state != State::connected) return;
  // Reason codes from 0x80 on are refusals.
  _notes.emplace_back(Acknowledged{mid, reasonCode < 0x80});
}

void MosquittoLink::_noteFailure(MqttConnectFailure kind, const QString& reason) {
  _state = State::ended;
  _miscTimer.stop();
  _connectTimer.stop();
  _notes.emplace_back(Failed{kind, reason});
}

void MosquittoLink::_failSoon(MqttConnectFailure kind, const QString& reason) {
  _noteFailure(kind, reason);
  QTimer::singleShot(0, this, &MosquittoLink::_sendNotes);
}

void MosquittoLink::_sendNotes() {
  if (_sending) return;  // the outer run sends the rest
  _sending = true;
  const QPointer<MosquittoLink> alive(this);
  while (!_notes.empty()) {
    if (_silenced) {
      _notes.clear();
      break;
    }
    Event event = std::move(_notes.front());
    _notes.pop_front();
    if (std::holds_alternative<Connected>(event)) {
      emit connected();
    } else if (const auto* failed = std::get_if<Failed>(&event)) {
      emit connectFailed(failed->kind, failed->reason);
    } else if (const auto* lost = std::get_if<Lost>(&event)) {
      emit connectionLost(lost->reason);
    } else if (const auto* message = std::get_if<Message>(&event)) {
      emit messageArrived(message->topic, message->payload);
    } else if (const auto* ack = std::get_if<Acknowledged>(&event)) {
      emit published(ack->mid, ack->accepted);
    }
    if (!alive) return;
  }
  _sending = false;
}

void MosquittoLink::_updateWriteInterest() {
  if (_writeNotifier == nullptr || _mosq == nullptr) return;
  _writeNotifier->setEnabled(_state != State::ended && mosquitto_want_write(_mosq));
}

void MosquittoLink::_dropNotifiers() {
  _readPause.stop();
  // Possibly called from their own activation: disable now, delete later.
  for (QSocketNotifier** notifier : {&_readNotifier, &_writeNotifier}) {
    if (*notifier == nullptr) continue;
    (*notifier)->setEnabled(false);
    (*notifier)->deleteLater();
    *notifier = nullptr;
  }
}

// What the console calls once it has opened this library (see MqttLink::makeShipped).
extern "C" Q_DECL_EXPORT MqttLink* ovraMakeMqttLink(QObject* parent) { return new MosquittoLink(parent); }

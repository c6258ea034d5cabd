#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <variant>
#include <vector>

#include "live/mqtt_broker_config.h"

struct mosquitto;
class QHostInfo;
class QSocketNotifier;

// Why an attempt ended before the broker accepted the client.
enum class MqttConnectFailure {
  // Refused, unreachable, timed out, name not found, TLS handshake: worth another try.
  transient,
  // The broker refused the credentials or the authorisation, or the settings are unusable:
  // another try would meet the same answer.
  permanent,
};

// One libmosquitto client driven by the Qt event loop on the calling thread:
// socket notifiers feed mosquitto_loop_read/write, a timer runs
// mosquitto_loop_misc for the keep-alive. The library never reconnects on its
// own; one link serves one connection and a new connection gets a new link.
//
// Library callbacks only take notes; the signals are sent once the library
// call that produced them has returned, so a slot may call back into the link
// (subscribe, publish, close) without re-entering libmosquitto.
class MosquittoLink final : public QObject {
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
  // Keep-alive bookkeeping: far below the keep-alive period, cheap when idle.
  static constexpr std::chrono::milliseconds kMiscInterval{1000};

  explicit MosquittoLink(QObject* parent = nullptr);
  ~MosquittoLink() override;
  Q_DISABLE_COPY_MOVE(MosquittoLink)

  // Starts connecting with MQTT 5, clean start and keep-alive 60 s. Whatever
  // happens is reported through the signals, never before this returns. An
  // attempt not accepted within connectTimeout fails as transient.
  void open(const MqttBrokerConfig& config, std::chrono::milliseconds connectTimeout,
            int keepAliveSeconds = kKeepAliveSeconds);
  // Ends the connection at the owner's request (DISCONNECT when connected).
  // No signal follows.
  void close();
  // Like close(), but first waits (at most kDisposeTimeout) until the broker
  // has acknowledged every unsubscribe, then deletes the link. No signal follows.
  void dispose();
  static constexpr std::chrono::milliseconds kDisposeTimeout{2000};

  bool isConnected() const { return _state == State::connected; }
  bool usesTls() const { return _tls; }

  // false with error set when the library refused the request. A filter that
  // is held or pending is not sent again.
  bool subscribe(const QString& filter, int qos, int options, QString* error = nullptr);
  bool unsubscribe(const QString& filter, QString* error = nullptr);
  // mid, when given, receives the message id that published() reports for a QoS 1 message.
  bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain, QString* error = nullptr,
               int* mid = nullptr);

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

 private:
  friend struct MosquittoCallbacks;

  enum class State { idle, connecting, connected, ended };

  struct Connected {};
  struct Failed {
    MqttConnectFailure kind;
    QString reason;
  };
  struct Lost {
    QString reason;
  };
  struct Message {
    QString topic;
    QByteArray payload;
  };
  struct Acknowledged {
    int mid;
    bool accepted;
  };
  using Event = std::variant<Connected, Failed, Lost, Message, Acknowledged>;

  void _onHostFound(const QHostInfo& info);
  void _startSocket(const QString& address);
  void _onReadable();
  void _onWritable();
  void _onMisc();
  void _onConnectTimeout();
  // Runs one library step, then notices a closed socket and sends what the callbacks noted.
  template <class Step>
  void _drive(Step step);
  void _afterLibraryCall();

  // Callback side: notes only.
  void _noteConnack(int reasonCode);
  void _noteSocketClosed(int rc, int savedErrno);
  void _noteMessage(const char* topic, const void* payload, int length);
  void _noteUnsubscribed(int mid);
  void _notePublished(int mid, int reasonCode);
  void _noteFailure(MqttConnectFailure kind, const QString& reason);

  void _closeAfterDraining();
  void _failSoon(MqttConnectFailure kind, const QString& reason);
  void _sendNotes();
  void _updateWriteInterest();
  void _dropNotifiers();

  mosquitto* _mosq = nullptr;
  State _state = State::idle;
  bool _silenced = false;
  bool _tls = false;
  bool _sending = false;
  bool _disconnectSent = false;
  bool _disposing = false;
  bool _disposed = false;
  int _port = 0;
  int _keepAliveSeconds = kKeepAliveSeconds;
  QString _host;
  QSocketNotifier* _readNotifier = nullptr;
  QSocketNotifier* _writeNotifier = nullptr;
  QTimer _miscTimer;
  QTimer _connectTimer;
  QSet<QString> _held;
  QSet<int> _unackedUnsubscribes;
  std::vector<Event> _notes;
};

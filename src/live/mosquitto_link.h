#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <variant>

#include "live/mqtt_link.h"

struct mosquitto;
class QHostInfo;
class QSocketNotifier;

// One libmosquitto client driven by the Qt event loop on the calling thread:
// socket notifiers feed mosquitto_loop_read/write, a timer runs
// mosquitto_loop_misc for the keep-alive.
//
// Library callbacks only take notes; the signals are sent once the library
// call that produced them has returned, so a slot may call back into the link
// without re-entering libmosquitto.
class MosquittoLink final : public MqttLink {
  Q_OBJECT
 public:
  // Keep-alive bookkeeping: far below the keep-alive period, cheap when idle.
  static constexpr std::chrono::milliseconds kMiscInterval{1000};

  explicit MosquittoLink(QObject* parent = nullptr);
  ~MosquittoLink() override;
  Q_DISABLE_COPY_MOVE(MosquittoLink)

  void open(const MqttBrokerConfig& config, std::chrono::milliseconds connectTimeout, int keepAliveSeconds) override;
  void close() override;
  void dispose() override;

  bool isConnected() const override { return _state == State::connected; }
  bool usesTls() const override { return _tls; }

  bool subscribe(const QString& filter, int qos, int options, QString* error) override;
  bool unsubscribe(const QString& filter, QString* error) override;
  bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain, QString* error,
               int* mid) override;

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
  bool _heardMessage = false;
  int _port = 0;
  int _keepAliveSeconds = kKeepAliveSeconds;
  QString _host;
  QSocketNotifier* _readNotifier = nullptr;
  QSocketNotifier* _writeNotifier = nullptr;
  QTimer _miscTimer;
  QTimer _connectTimer;
  QTimer _readPause;
  QElapsedTimer _lastMessageWake;
  QSet<QString> _held;
  QSet<int> _unackedUnsubscribes;
  std::deque<Event> _notes;
};

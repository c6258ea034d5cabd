#include "platform/connectivity_platform.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "core/utils/wake_latch.h"

namespace {

QString _mediumName(QNetworkInformation::TransportMedium medium) {
  switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet: return QStringLiteral("ethernet");
    case QNetworkInformation::TransportMedium::Cellular: return QStringLiteral("cellular");
    case QNetworkInformation::TransportMedium::WiFi: return QStringLiteral("wifi");
    case QNetworkInformation::TransportMedium::Bluetooth: return QStringLiteral("bluetooth");
    case QNetworkInformation::TransportMedium::Unknown: break;
  }
  return QStringLiteral("unknown");
}

// The system's network information, or nullptr where no backend can be loaded.
QNetworkInformation* _information() {
  // Loading talks to the system once; a failed attempt is not worth repeating.
  static const bool attempted = QNetworkInformation::instance() != nullptr ||
                                QNetworkInformation::loadDefaultBackend() ||
                                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  Q_UNUSED(attempted)
  return QNetworkInformation::instance();
}

// Suspends until QHostInfo answers, or until the context goes first: the lookup
// then ends abandoned on the next turn (after the context's destruction, not
// inside it), so that no caller stays suspended for good. Qt keeps the lookup's
// callback until the resolver answers; it is handed to the application, since
// Qt loses the callback of a receiver that went meanwhile.
class HostLookup {
 public:
  HostLookup(QString host, QObject* context) : _host(std::move(host)), _context(context) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    WakeLatch::Awaiter{&_state->latch}.await_suspend(awaiting);
    _state->gone = QObject::connect(_context, &QObject::destroyed, [state = _state] {
      state->abandoned = true;
      state->latch.wakeLater();
    });
    QObject* receiver = QCoreApplication::instance() != nullptr ? QCoreApplication::instance() : _context;
    QHostInfo::lookupHost(_host, receiver, [state = _state](const QHostInfo& info) {
      if (state->latch.woken()) return;
      if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) state->addresses.append(address.toString());
      }
      state->latch.wake();
    });
  }
  QStringList await_resume() {
    QObject::disconnect(_state->gone);
    if (_state->abandoned) throw LookupAbandoned();
    return std::move(_state->addresses);
  }

 private:
  struct State {
    WakeLatch latch;
    QMetaObject::Connection gone;
    bool abandoned = false;
    QStringList addresses;
  };

  QString _host;
  QObject* _context;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

class SystemConnectivityPlatform final : public ConnectivityPlatform {
 public:
  QStringList connectionKinds() override {
    const QNetworkInformation* info = _information();
    if (info == nullptr) return {};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {QString(kConnectionKindNone)};
    return {_mediumName(info->transportMedium())};
  }

  QCoro::Task<QStringList> lookupHost(QString host) override {
    // A named awaiter: this compiler destroys a temporary one's members twice.
    HostLookup lookup(std::move(host), this);
    co_return co_await lookup;
  }

  void watchChanges() override {
    QNetworkInformation* info = _information();
    if (info == nullptr || _watching) return;
    _watching = true;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { _queueReport(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { _queueReport(); });
  }

 private:
  // Reachability and medium often change together: report the settled state once.
  void _queueReport() {
    if (_reportQueued) return;
    _reportQueued = true;
    QTimer::singleShot(0, this, [this] {
      _reportQueued = false;
      emit connectionKindsChanged(connectionKinds());
    });
  }

  bool _watching = false;
  bool _reportQueued = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT ConnectivityPlatform* ovraMakeSystemConnectivityPlatform() {
  return new SystemConnectivityPlatform();
}

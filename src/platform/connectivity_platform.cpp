#include "platform/connectivity_platform.h"

#include <QHostInfo>
#include <QNetworkInformation>
#include <QTimer>
#include <coroutine>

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

// Suspends until QHostInfo answers. The context holds the pending lookup: when
// it is destroyed first, the answer is dropped and the lookup ends abandoned at
// once, so that no caller stays suspended for good.
class HostLookup {
 public:
  HostLookup(QString host, QObject* context) : _host(std::move(host)), _context(context) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    _gone = QObject::connect(_context, &QObject::destroyed, [this, awaiting] {
      _abandoned = true;
      awaiting.resume();
    });
    QHostInfo::lookupHost(_host, _context, [this, awaiting](const QHostInfo& info) {
      QObject::disconnect(_gone);
      if (info.error() == QHostInfo::NoError) _addresses = info.addresses();
      awaiting.resume();
    });
  }
  QList<QHostAddress> await_resume() {
    if (_abandoned) throw LookupAbandoned();
    return std::move(_addresses);
  }

 private:
  QString _host;
  QObject* _context;
  QMetaObject::Connection _gone;
  bool _abandoned = false;
  QList<QHostAddress> _addresses;
};

class SystemConnectivityPlatform final : public ConnectivityPlatform {
 public:
  QStringList connectionKinds() override {
    const QNetworkInformation* info = _information();
    if (info == nullptr) return {};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {QString(kConnectionKindNone)};
    return {_mediumName(info->transportMedium())};
  }

  QCoro::Task<QList<QHostAddress>> lookupHost(QString host) override {
    co_return co_await HostLookup(std::move(host), this);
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

std::unique_ptr<ConnectivityPlatform> createSystemConnectivityPlatform() {
  return std::make_unique<SystemConnectivityPlatform>();
}

#include "infrastructure/controllers/network_controller.h"

#include <array>
#include <coroutine>
#include <vector>

#include "core/constants/build_settings.h"
#include "core/utils/snackbar.h"
#include "infrastructure/network/http_types.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/no_internet_dialog.h"

namespace {

// Suspends until the dialog finishes or is destroyed, whichever comes first,
// and tells which it was. Bound to context: when that goes first, the
// coroutine is never resumed.
class DialogClosed {
 public:
  DialogClosed(QDialog* dialog, QObject* context) : _dialog(dialog), _context(context) {}

  bool await_ready() const noexcept { return _dialog.isNull(); }
  void await_suspend(std::coroutine_handle<> awaiting) {
    auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    auto resume = [awaiting, connections] {
      for (const auto& connection : *connections) QObject::disconnect(connection);
      awaiting.resume();
    };
    (*connections)[0] = QObject::connect(_dialog, &QDialog::finished, _context, resume);
    (*connections)[1] = QObject::connect(_dialog, &QObject::destroyed, _context, [this, resume] {
      _destroyed = true;
      resume();
    });
  }
  // True when the dialog still exists (it finished rather than being destroyed).
  bool await_resume() const noexcept { return !_destroyed && !_dialog.isNull(); }

 private:
  QPointer<QDialog> _dialog;
  QObject* _context;
  bool _destroyed = false;
};

}  // namespace

// One running lookup and the callers that joined it.
struct NetworkController::Probe {
  bool reachable = false;
  // The controller went while it ran: its waiters end as their requests' owner went.
  bool abandoned = false;
  std::vector<std::coroutine_handle<>> waiting;
};

class NetworkController::ProbeAnswer {
 public:
  explicit ProbeAnswer(std::shared_ptr<Probe> probe) : _probe(std::move(probe)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) { _probe->waiting.push_back(awaiting); }
  bool await_resume() const {
    if (_probe->abandoned) throw HttpException::ownerGone();
    return _probe->reachable;
  }

 private:
  std::shared_ptr<Probe> _probe;
};

QString appNetworkStatusText(AppNetworkStatus status) {
  switch (status) {
    case AppNetworkStatus::checking: return QStringLiteral("AppNetworkStatus.checking");
    case AppNetworkStatus::connected: return QStringLiteral("AppNetworkStatus.connected");
    case AppNetworkStatus::notConnected: return QStringLiteral("AppNetworkStatus.notConnected");
  }
  return QString();
}

NetworkController::NetworkController(std::unique_ptr<ConnectivityPlatform> platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform)) {}

NetworkController::~NetworkController() {
  // Its awaiting caller is bound to this controller and will not resume anyway.
  if (_dialog) _dialog->deleteLater();
}

NetworkController& NetworkController::to() { return Registry::instance().ensure<NetworkController>(); }

QCoro::Task<bool> NetworkController::checkConnectivity() {
  if (_platform->connectionKinds().contains(kConnectionKindNone)) {
    _setNetworkStatus(AppNetworkStatus::notConnected);
    co_return false;
  }
  co_return co_await checkInternetAccess();
}

QCoro::Task<bool> NetworkController::checkInternetAccess() {
  if (_runningProbe) co_return co_await ProbeAnswer(_runningProbe);

  const QString host = BuildSettings::reachabilityHost();
  if (host.isEmpty()) {
    // No probe host in this build: there is nothing to resolve, so having a
    // network has to count as being online.
    _setNetworkStatus(AppNetworkStatus::connected);
    co_return true;
  }

  const auto probe = std::make_shared<Probe>();
  _runningProbe = probe;
  _setNetworkStatus(AppNetworkStatus::checking);
  bool reachable = false;
  try {
    const QList<QHostAddress> addresses = co_await _platform->lookupHost(host);
    reachable = !addresses.isEmpty() && !addresses.first().isNull();
  } catch (const LookupAbandoned&) {
    // Ended inside this controller's destruction: none of its members may be touched.
    probe->abandoned = true;
    for (const auto waiting : std::exchange(probe->waiting, {})) waiting.resume();
    throw HttpException::ownerGone();
  } catch (...) {
    reachable = false;
  }
  _runningProbe.reset();
  _setNetworkStatus(reachable ? AppNetworkStatus::connected : AppNetworkStatus::notConnected);
  probe->reachable = reachable;
  for (const auto waiting : std::exchange(probe->waiting, {})) waiting.resume();
  co_return reachable;
}

void NetworkController::loadConnectivityCheck() {
  QCoro::connect(checkConnectivity(), this, [this](bool online) {
    if (!online) {
      _setNetworkStatus(AppNetworkStatus::notConnected);
      _showNoInternetDialogDetached();
    }
    _watchNetworkChanges();
  });
}

QCoro::Task<bool> NetworkController::showNoInternetDialog() {
  const Navigator* navigator = Navigator::root();
  QWidget* top = navigator != nullptr ? navigator->top() : nullptr;
  // Without a window there is nothing to show the notice over.
  if (top == nullptr) co_return true;

  const QPointer<NoInternetDialog> previous = _dialog;
  const quint64 generation = ++_dialogGeneration;
  auto* dialog = new NoInternetDialog(top->window());
  _dialog = dialog;
  connect(dialog, &NoInternetDialog::checkInternetRequested, this, [this, dialog] { _checkFromDialog(dialog); });
  _setNoInternetDialogOpen(true);
  // The replacement is already current, so the flag stays true through the swap.
  if (previous) previous->closeDialog();
  dialog->open();

  const bool stillExists = co_await DialogClosed(dialog, this);

  if (_dialogGeneration == generation) {
    _dialog = nullptr;
    _setNoInternetDialogOpen(false);
  }
  if (stillExists) dialog->deleteLater();
  co_return true;
}

NoInternetDialog* NetworkController::noInternetDialog() const { return _dialog; }

void NetworkController::closeNoInternetDialog() {
  if (_dialog) _dialog->closeDialog();
}

void NetworkController::_setNetworkStatus(AppNetworkStatus status) {
  if (_networkStatus == status) return;
  _networkStatus = status;
  emit networkStatusChanged();
}

void NetworkController::_setNoInternetDialogOpen(bool open) {
  if (_isNoInternetDialogOpen == open) return;
  _isNoInternetDialogOpen = open;
  emit isNoInternetDialogOpenChanged();
}

void NetworkController::_showNoInternetDialogDetached() {
  // Nobody awaits it: the task runs on and frees itself when the dialog closes.
  [[maybe_unused]] auto shown = showNoInternetDialog();
}

void NetworkController::_watchNetworkChanges() {
  // The start screen checks again on every visit; one subscription serves them all.
  if (_watching) return;
  _watching = true;
  connect(_platform.get(), &ConnectivityPlatform::connectionKindsChanged, this,
          &NetworkController::_onConnectionKindsChanged);
  _platform->watchChanges();
}

void NetworkController::_onConnectionKindsChanged(const QStringList& kinds) {
  for (const QString& kind : kinds) {
    if (kind == kConnectionKindNone) {
      _setNetworkStatus(AppNetworkStatus::notConnected);
      _showNoInternetDialogDetached();
      continue;
    }
    QCoro::connect(checkInternetAccess(), this, [this](bool reachable) {
      if (!reachable) {
        _showNoInternetDialogDetached();
      } else if (_isNoInternetDialogOpen) {
        closeNoInternetDialog();
      }
    });
  }
}

void NetworkController::_checkFromDialog(NoInternetDialog* dialog) {
  QCoro::connect(checkConnectivity(), dialog, [dialog](bool online) {
    if (online) {
      dialog->closeDialog();
    } else {
      showError(QStringLiteral("Internet is not yet connected"), QStringLiteral("Internet Required"));
    }
  });
}

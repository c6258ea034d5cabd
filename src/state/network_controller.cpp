#include "state/network_controller.h"

#include <coroutine>
#include <memory>
#include <vector>

#include "core/constants/build_settings.h"
#include "core/utils/app_logger.h"
#include "core/utils/snackbar.h"
#include "core/utils/wake_latch.h"
#include "data/network/http_types.h"
#include "state/no_internet_presenter.h"

namespace {

// Where one notice stands: its caller waits on the latch until it has ended.
struct NoticeEnd {
  WakeLatch latch;
  bool ended = false;
  quint64 generation = 0;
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
  // Its waiting call resumes once the notice is gone, and finds this controller gone.
  if (_notice) _notice->deleteLater();
}

NetworkController& NetworkController::to() { return Registry::instance().ensure<NetworkController>(); }

void NetworkController::setPresenter(NoInternetPresenter* presenter) { _presenter = presenter; }

NoInternetPresenter* NetworkController::presenter() { return _presenter; }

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
    const QStringList addresses = co_await _platform->lookupHost(host);
    reachable = !addresses.isEmpty() && !addresses.first().isEmpty();
  } catch (const LookupAbandoned&) {
    // Ended as this controller went: none of its members may be touched.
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
  NoInternetPresenter* presenter = _presenter;
  if (presenter == nullptr) {
    AppLogger::warn(QStringLiteral("NETWORK"),
                    QStringLiteral("no presenter for the no-internet dialog; told by a message instead"));
    showError(QStringLiteral("Please check your internet connection"), QStringLiteral("No Internet"));
    co_return true;
  }
  const QPointer<NetworkController> self(this);
  // Told from the notice's close or its destruction: the controller's record
  // follows at once, and this call goes on after either, on a later turn, never
  // inside the notice's own call.
  const auto end = std::make_shared<NoticeEnd>();
  const auto ended = [end, self] {
    if (std::exchange(end->ended, true)) return;
    if (self && self->_dialogGeneration == end->generation) {
      self->_notice = nullptr;
      self->_setNoInternetDialogOpen(false);
    }
    end->latch.wakeLater();
  };
  // The notice is known once made; its button is pressed only after that.
  const auto made = std::make_shared<QPointer<QObject>>();
  QObject* notice = presenter->makeNotice(
      [self, made] {
        if (self && *made) self->_checkFromDialog(*made);
      },
      ended);
  // Without a window there is nothing to show the notice over.
  if (notice == nullptr) co_return true;
  *made = notice;

  const QPointer<QObject> previous = _notice;
  end->generation = ++_dialogGeneration;
  _notice = notice;
  _setNoInternetDialogOpen(true);
  // The replacement is already current, so the flag stays true through the swap.
  if (previous) presenter->closeNotice(previous);
  presenter->showNotice(notice);

  co_await end->latch;
  co_return true;
}

void NetworkController::closeNoInternetDialog() {
  if (_notice && _presenter != nullptr) _presenter->closeNotice(_notice);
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

void NetworkController::_checkFromDialog(QObject* notice) {
  QCoro::connect(checkConnectivity(), notice, [notice](bool online) {
    if (online) {
      if (_presenter != nullptr) _presenter->closeNotice(notice);
    } else {
      showError(QStringLiteral("Internet is not yet connected"), QStringLiteral("Internet Required"));
    }
  });
}

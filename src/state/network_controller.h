#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

#include "core/utils/registry.h"
#include "platform/connectivity_platform.h"

class NoInternetPresenter;

enum class AppNetworkStatus { checking, connected, notConnected };
Q_DECLARE_METATYPE(AppNetworkStatus)

// "AppNetworkStatus." followed by the value name.
QString appNetworkStatusText(AppNetworkStatus status);

// Whether the console can reach the internet, and the one no-internet dialog
// that stays on screen while it cannot.
class NetworkController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(bool isNoInternetDialogOpen READ isNoInternetDialogOpen NOTIFY isNoInternetDialogOpenChanged)
  Q_PROPERTY(AppNetworkStatus networkStatus READ networkStatus NOTIFY networkStatusChanged)
 public:
  explicit NetworkController(std::unique_ptr<ConnectivityPlatform> platform = createSystemConnectivityPlatform(),
                             QObject* parent = nullptr);
  ~NetworkController() override;
  static NetworkController& to();

  // What draws the dialog; without one the notice falls back to an error
  // message, since being offline must never go unsaid.
  static void setPresenter(NoInternetPresenter* presenter);
  static NoInternetPresenter* presenter();

  bool isNoInternetDialogOpen() const { return _isNoInternetDialogOpen; }
  AppNetworkStatus networkStatus() const { return _networkStatus; }

  // False at once when the platform reports no network; otherwise the probe's answer.
  QCoro::Task<bool> checkConnectivity();
  // Resolves the reachability host. A call while a probe runs shares that
  // probe's answer instead of starting another lookup.
  QCoro::Task<bool> checkInternetAccess();
  // Runs a first check (showing the dialog when offline), then watches network changes.
  void loadConnectivityCheck();
  // Shows the dialog, replacing one already open; completes with true once it has closed.
  QCoro::Task<bool> showNoInternetDialog();
  // Closes the open dialog, if any; whoever awaits it resumes.
  void closeNoInternetDialog();

 signals:
  void isNoInternetDialogOpenChanged();
  void networkStatusChanged();

 private:
  struct Probe;
  class ProbeAnswer;

  void _setNetworkStatus(AppNetworkStatus status);
  void _setNoInternetDialogOpen(bool open);
  void _showNoInternetDialogDetached();
  void _watchNetworkChanges();
  void _onConnectionKindsChanged(const QStringList& kinds);
  void _checkFromDialog(QObject* notice);

  std::unique_ptr<ConnectivityPlatform> _platform;
  bool _isNoInternetDialogOpen = false;
  AppNetworkStatus _networkStatus = AppNetworkStatus::checking;
  std::shared_ptr<Probe> _runningProbe;
  QPointer<QObject> _notice;
  static inline NoInternetPresenter* _presenter = nullptr;
  quint64 _dialogGeneration = 0;
  bool _watching = false;
};

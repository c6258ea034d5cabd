#pragma once

#include <memory>

#include "data/network/api_interceptors.h"
#include "support/backend_routes.h"
#include "support/recorders.h"
#include "support/request_log.h"
#include "support/stand_in_backend.h"

class ApiClientController;

// A stand-in backend with the demo data, an ApiClientController pointed at it
// (with a connectivity gate the test controls) and recorders for snacks and
// the overlay. Resets the registry on both ends.
class ApiFixture final {
 public:
  class Gate final : public ConnectivityGate {
   public:
    bool online = true;
    int dialogsShown = 0;
    QCoro::Task<bool> checkConnectivity() override;
    QCoro::Task<bool> showNoInternetDialog() override;
  };

  ApiFixture();
  ~ApiFixture();

  StandInBackend& backend() { return *_backend; }
  ApiClientController& api() { return *_api; }
  DemoData data = DemoData::standard();
  Gate gate;
  RecordingSnackPresenter snacks;
  RecordingOverlayPresenter overlay;
  // Signs in as far as the interceptor is concerned.
  void useToken();
  // What the console sent and read back.
  const QStringList& sent() const { return _log->sent(); }
  const QStringList& handled() const { return _log->handled(); }
  bool hasHandled(const QString& path) const { return _log->hasHandled(path); }
  bool settled() const { return _log->settled(); }

 private:
  std::unique_ptr<StandInBackend> _backend;
  ApiClientController* _api = nullptr;
  std::unique_ptr<RequestLog> _log;
};

#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "data/network/http_client.h"

// Answers whether the internet is reachable, and shows the no-internet dialog
// until it is closed. The user interface provides it.
class ConnectivityGate {
 public:
  virtual ~ConnectivityGate() = default;
  // Throws HttpException::ownerGone() when whoever answers goes while asking.
  virtual QCoro::Task<bool> checkConnectivity() = 0;
  virtual QCoro::Task<bool> showNoInternetDialog() = 0;
};

// Refuses requests while offline, after the no-internet dialog has been closed.
class ApiConnectivityInterceptor final : public HttpInterceptor {
 public:
  explicit ApiConnectivityInterceptor(std::function<ConnectivityGate*()> gate) : _gate(std::move(gate)) {}
  QCoro::Task<void> onRequest(HttpRequest& request) override;

 private:
  std::function<ConnectivityGate*()> _gate;
};

// Shows the loading overlay with the first tracked request and dismisses it
// when the last tracked request has ended.
class ApiLoadingInterceptor final : public HttpInterceptor {
 public:
  QCoro::Task<void> onRequest(HttpRequest& request) override;
  void onResponse(const HttpRequest& request, const HttpResponse& response) override;
  void onError(const HttpRequest& request, const HttpException& failure) override;
  int inFlight() const { return _count; }

 private:
  void _ended(const HttpRequest& request);
  int _count = 0;
};

// Adds "authorization" with the stored sign-in value when one is held.
class AuthorizationInterceptor final : public HttpInterceptor {
 public:
  explicit AuthorizationInterceptor(std::function<QString()> token) : _token(std::move(token)) {}
  QCoro::Task<void> onRequest(HttpRequest& request) override;

 private:
  std::function<QString()> _token;
};

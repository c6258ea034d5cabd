#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "core/utils/registry.h"
#include "data/network/api_failures.h"
#include "data/network/http_client.h"

class ConnectivityGate;
class ApiLoadingInterceptor;

// Owner of the one HTTP client every backend request goes through, and of
// the mapping of failures to what the user sees.
class ApiClientController : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr int kReceiveTimeoutMs = 30000;
  // Far above the largest real answer (a long patient list is a few megabytes).
  static constexpr qint64 kMaxAnswerBytes = 64LL * 1024 * 1024;

  // gate: the connectivity question; by default the network controller.
  explicit ApiClientController(std::function<ConnectivityGate*()> gate = {}, QObject* parent = nullptr);
  ~ApiClientController() override;
  static ApiClientController& to();

  void onInit() override;

  HttpClient& client();
  // The client for requests made on behalf of owner: they end, unseen, once owner is destroyed.
  HttpClient& clientFor(QObject* owner) { return client().forOwner(owner); }
  // Base options of the client: address, time-outs and JSON headers.
  static HttpOptions baseOptions();

  void handleRequestException(const HttpException& failure, bool showErrorToUser = true);
  void handleFailure(const json& body);
  std::optional<QString> getApiErrorMessage(const HttpException& failure);

  const ApiLoadingInterceptor& loadingInterceptor() const { return *_loading; }

 private:
  void _initializeClient();

  std::function<ConnectivityGate*()> _gate;
  std::unique_ptr<HttpClient> _client;
  std::shared_ptr<ApiLoadingInterceptor> _loading;
};

/*
 * Builds the HTTP client and its chain of interceptors, added in the order connectivity, loading,
 * authorization. onInit() builds the client, and client() does so if none exists yet. Failures are
 * passed straight to ApiFailures, so no failure state is kept here.
 */
#include "state/api_client_controller.h"

#include "core/constants/build_settings.h"
#include "core/utils/bounded_json.h"
#include "data/network/api_interceptors.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/network_controller.h"

namespace {
// The network controller answers the interceptor's question.
class NetworkGate final : public ConnectivityGate {
 public:
  QCoro::Task<bool> checkConnectivity() override { co_return co_await networkController().checkConnectivity(); }
  // The leading :: selects the free function; without it the name would find this method, which
  // would then await itself without end.
  QCoro::Task<bool> showNoInternetDialog() override { co_return co_await ::showNoInternetDialog(); }
};
}  // namespace

ApiClientController::ApiClientController(std::function<ConnectivityGate*()> gate, QObject* parent)
    : QObject(parent), _gate(std::move(gate)) {
  // An empty function means no gate was given. The default gate is static, so the pointer stays
  // valid between calls.
  if (!_gate) {
    _gate = [] {
      static NetworkGate gate;
      return &gate;
    };
  }
}

ApiClientController::~ApiClientController() = default;

ApiClientController& ApiClientController::to() { return Registry::instance().ensure<ApiClientController>(); }

void ApiClientController::onInit() { _initializeClient(); }

HttpOptions ApiClientController::baseOptions() {
  HttpOptions options;
  options.baseUrl = BuildSettings::apiBaseUrl();
  options.connectTimeoutMs = kConnectTimeoutMs;
  options.receiveTimeoutMs = kReceiveTimeoutMs;
  options.maxAnswerBytes = kMaxAnswerBytes;
  options.maxJsonDepth = BoundedJson::kMaxDepth;
  options.headers = {{"Accept", "application/json"}, {"Content-type", "application/json"}};
  return options;
}

void ApiClientController::_initializeClient() {
  // A debug build stops here on a second call. A release build returns, so references already
  // handed out by client() stay valid.
  Q_ASSERT_X(!_client, "ApiClientController", "the client is built once");
  if (_client) return;
  _client = std::make_unique<HttpClient>(baseOptions());
  // Kept as a member too, because loadingInterceptor() dereferences it; that getter needs the
  // client to have been built.
  _loading = std::make_shared<ApiLoadingInterceptor>();
  _client->addInterceptor(std::make_shared<ApiConnectivityInterceptor>(_gate));
  _client->addInterceptor(_loading);
  // The token comes through a function rather than as a value, since the client can be built
  // before a doctor signs in.
  _client->addInterceptor(std::make_shared<AuthorizationInterceptor>([] { return doctorController().token(); }));
}

HttpClient& ApiClientController::client() {
  if (!_client) _initializeClient();
  return *_client;
}

void ApiClientController::handleRequestException(const HttpException& failure, bool showErrorToUser) {
  ApiFailures::handleRequestException(failure, showErrorToUser);
}

void ApiClientController::handleFailure(const json& body) { ApiFailures::handleFailure(body); }

std::optional<QString> ApiClientController::getApiErrorMessage(const HttpException& failure) {
  return ApiFailures::getApiErrorMessage(failure);
}

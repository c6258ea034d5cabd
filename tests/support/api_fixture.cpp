/*
 * Wires an API client to a local test backend. The backend is running and its address is in
 * OVRA_API_BASE_URL before the client controller is created; teardown empties the registry before
 * the backend goes.
 */
#include "support/api_fixture.h"

#include "core/utils/registry.h"
#include "state/api_client_controller.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"

QCoro::Task<bool> ApiFixture::Gate::checkConnectivity() { co_return online; }

QCoro::Task<bool> ApiFixture::Gate::showNoInternetDialog() {
  ++dialogsShown;
  co_return true;
}

ApiFixture::ApiFixture() : _backend(std::make_unique<StandInBackend>()) {
  Registry::instance().reset();
  _backend->start();
  installDoctorRoutes(*_backend, data);
  qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
  // The gate is reached through this, so a test can change gate.online later.
  _api = Registry::instance().put(std::make_unique<ApiClientController>([this] { return &gate; }));
  _log = std::make_unique<RequestLog>(_api->client());
}

ApiFixture::~ApiFixture() {
  Registry::instance().reset();
  _backend.reset();
}

void ApiFixture::useToken() { doctorController().setToken(QStringLiteral("Doctor ") + data.token); }

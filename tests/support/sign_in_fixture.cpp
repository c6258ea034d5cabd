/*
 * Opens the key-value store in the fixture's temp folder, then puts recorded analytics, a memory
 * token vault and a recording broker connector in place for the sign-in code.
 */
#include "support/sign_in_fixture.h"

#include "core/services/key_value_store.h"
#include "platform/memory_token_vault.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/global_controller.h"

SignInFixture::SignInFixture() {
  restartStore();
  analytics.install();
  doctorController().setTokenVault(std::make_unique<MemoryTokenVault>(&KeyValueStore::instance()));
  // Only notes the configuration; the lambda opens no connection.
  globalController().setBrokerConnector([this](const MqttBrokerConfig& config) { brokerConnects << config; });
}

SignInFixture::~SignInFixture() { KeyValueStore::instance().close(); }

QStringList SignInFixture::requestLog() {
  QStringList out;
  for (const auto& request : api.backend().requests())
    out << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
  return out;
}

void SignInFixture::restartStore() {
  auto& store = KeyValueStore::instance();
  store.close();
  // The path is the same on every call, so a restart comes back to the same file.
  store.open(_dir.filePath(QStringLiteral("store.sqlite3")));
}

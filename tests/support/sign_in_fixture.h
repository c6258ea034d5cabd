#pragma once

#include <QList>
#include <QTemporaryDir>
#include <memory>

#include "live/mqtt_broker_config.h"
#include "support/api_fixture.h"
#include "support/fake_analytics.h"

// Everything the sign-in paths touch: a stand-in backend, a store in a temp
// folder, a memory-only token vault, recorded analytics and the broker
// connections the configuration asked for.
class SignInFixture final {
 public:
  SignInFixture();
  ~SignInFixture();

  ApiFixture api;
  FakeAnalytics analytics;
  QList<MqttBrokerConfig> brokerConnects;

  StandInBackend& backend() { return api.backend(); }
  DemoData& data() { return api.data; }
  // Paths of the requests the backend saw, as "METHOD /path".
  QStringList requestLog();
  // Reopens the store as a new run would.
  void restartStore();

 private:
  QTemporaryDir _dir;
};

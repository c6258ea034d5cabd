#pragma once

#include <QString>

// Settings of one broker connection, filled from the app configuration.
struct MqttBrokerConfig {
  QString host;
  int port = 1883;
  QString username;
  QString password;
  QString clientId;
};

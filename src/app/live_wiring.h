#pragma once

#include <QString>
#include <functional>

class LegacyPatientDataAdapter;
class MqttClientService;
class MqttMessageRouter;
class PatientTelemetryStore;
class PatientTelemetrySubscriber;
class SessionCommandService;

// The live link as the console runs it, registered and connected in one place:
// the broker's messages reach the router and through the store the home page's
// cards, the link's health reaches the banner and the link alarm at once, and a
// command the broker acknowledged brings the day's schedule and counts up to date.
namespace LiveWiring {
struct Parts {
  PatientTelemetryStore* store = nullptr;
  MqttClientService* mqtt = nullptr;
  MqttMessageRouter* router = nullptr;
  PatientTelemetrySubscriber* subscriber = nullptr;
  LegacyPatientDataAdapter* adapter = nullptr;
  SessionCommandService* commands = nullptr;
};

// Makes each part the registry does not hold yet (one already registered, with
// its own clock or intervals, is kept) and connects them; ownDoctorId is asked
// on every message and command. The adapter is left to be started by the caller.
Parts install(std::function<QString()> ownDoctorId);
}  // namespace LiveWiring

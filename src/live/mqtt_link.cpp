/*
 * Picks the broker's TLS port and makes links, through a library opened at run time or, without
 * OVRA_MQTT_LIBRARY, directly.
 */
#include "live/mqtt_link.h"

#include "core/constants/build_settings.h"

#ifdef OVRA_MQTT_LIBRARY
#include "platform/sibling_library.h"
#else
#include "live/mosquitto_link.h"
#endif

int MqttLink::tlsPort() {
  bool ok = false;
  // Text such as "abc", "0" or "-5" gives 8883; "18883" gives 18883.
  const int port = BuildSettings::resolve("OVRA_MQTT_TLS_PORT", "").toInt(&ok);
  return ok && port > 0 ? port : kTlsPort;
}

MqttLink* MqttLink::makeShipped(QObject* parent, QString* failure) {
#ifdef OVRA_MQTT_LIBRARY
  using Make = MqttLink* (*)(QObject*);
  // Kept between calls, so once found the symbol is not looked up again.
  static Make make = nullptr;
  QString why;
  if (make == nullptr) make = reinterpret_cast<Make>(siblingSymbol(OVRA_MQTT_LIBRARY, "ovraMakeMqttLink", &why));
  if (make == nullptr) {
    if (failure != nullptr) *failure = QStringLiteral("the broker link's library could not be opened: ") + why;
    return nullptr;
  }
  return make(parent);
#else
  Q_UNUSED(failure);
  return new MosquittoLink(parent);
#endif
}

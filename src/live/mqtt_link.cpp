#include "live/mqtt_link.h"

#include "core/constants/build_settings.h"

#ifdef OVRA_MQTT_LIBRARY
#include <dlfcn.h>

#include "platform/sibling_library.h"
#else
#include "live/mosquitto_link.h"
#endif

int MqttLink::tlsPort() {
  bool ok = false;
  const int port = BuildSettings::resolve("OVRA_MQTT_TLS_PORT", "").toInt(&ok);
  return ok && port > 0 ? port : kTlsPort;
}

MqttLink* MqttLink::makeShipped(QObject* parent, QString* failure) {
#ifdef OVRA_MQTT_LIBRARY
  static void* library = nullptr;
  QString why;
  if (library == nullptr) library = openSiblingLibrary(OVRA_MQTT_LIBRARY, &why);
  using Make = MqttLink* (*)(QObject*);
  const auto make = library != nullptr ? reinterpret_cast<Make>(dlsym(library, "ovraMakeMqttLink")) : nullptr;
  if (make == nullptr) {
    if (library != nullptr) why = QString::fromLocal8Bit(dlerror());
    if (failure != nullptr) *failure = QStringLiteral("the broker link's library could not be opened: ") + why;
    return nullptr;
  }
  return make(parent);
#else
  Q_UNUSED(failure);
  return new MosquittoLink(parent);
#endif
}

/*
 * Makes the client's wire, either through a function looked up in a sibling library or directly as
 * a QtHttpWire, as the build decides.
 */
#include "data/network/http_wire.h"

#ifdef OVRA_NET_LIBRARY
#include "platform/sibling_library.h"
#else
#include "data/network/qt_http_wire.h"
#endif

HttpWire* HttpWire::makeShipped(QObject* parent, QString* failure) {
#ifdef OVRA_NET_LIBRARY
  using Make = HttpWire* (*)(QObject*);
  static Make make = nullptr;
  QString why;
  // Only a found function is kept; after a failure the pointer stays null.
  if (make == nullptr) make = reinterpret_cast<Make>(siblingSymbol(OVRA_NET_LIBRARY, "ovraMakeHttpWire", &why));
  if (make == nullptr) {
    if (failure != nullptr) *failure = QStringLiteral("the network library could not be opened: ") + why;
    return nullptr;
  }
  return make(parent);
#else
  Q_UNUSED(failure);
  return new QtHttpWire(parent);
#endif
}

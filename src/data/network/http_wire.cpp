#include "data/network/http_wire.h"

#ifdef OVRA_NET_LIBRARY
#include <dlfcn.h>

#include "platform/sibling_library.h"
#else
#include "data/network/qt_http_wire.h"
#endif

#ifdef OVRA_NET_LIBRARY
namespace {
// Never closed: the wires it makes may live to the end.
void* _netLibrary(QString* why) {
  static void* library = nullptr;
  if (library == nullptr) library = openSiblingLibrary(OVRA_NET_LIBRARY, why);
  return library;
}
}  // namespace
#endif

HttpWire* HttpWire::makeShipped(QObject* parent, QString* failure) {
#ifdef OVRA_NET_LIBRARY
  QString why;
  void* library = _netLibrary(&why);
  using Make = HttpWire* (*)(QObject*);
  const auto make = library != nullptr ? reinterpret_cast<Make>(dlsym(library, "ovraMakeHttpWire")) : nullptr;
  if (make == nullptr) {
    if (library != nullptr) why = QString::fromLocal8Bit(dlerror());
    if (failure != nullptr) *failure = QStringLiteral("the network library could not be opened: ") + why;
    return nullptr;
  }
  return make(parent);
#else
  Q_UNUSED(failure);
  return new QtHttpWire(parent);
#endif
}

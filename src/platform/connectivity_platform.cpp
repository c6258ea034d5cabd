#include "platform/connectivity_platform.h"

#include "core/utils/app_logger.h"

#ifdef OVRA_NET_LIBRARY
#include "platform/sibling_library.h"
#else
extern "C" ConnectivityPlatform* ovraMakeSystemConnectivityPlatform();
#endif

namespace {
// Without the network module nothing can be told or resolved: the console
// then counts itself offline and says so, rather than guessing.
class UnopenedConnectivityPlatform final : public ConnectivityPlatform {
 public:
  QStringList connectionKinds() override { return {}; }
  QCoro::Task<QStringList> lookupHost(QString) override { co_return QStringList(); }
  void watchChanges() override {}
};
}  // namespace

std::unique_ptr<ConnectivityPlatform> createSystemConnectivityPlatform() {
#ifdef OVRA_NET_LIBRARY
  QString why;
  using Make = ConnectivityPlatform* (*)();
  const auto make = reinterpret_cast<Make>(siblingSymbol(OVRA_NET_LIBRARY, "ovraMakeSystemConnectivityPlatform", &why));
  if (make == nullptr) {
    AppLogger::error(QStringLiteral("NETWORK"), QStringLiteral("the network library could not be opened: ") + why);
    return std::make_unique<UnopenedConnectivityPlatform>();
  }
  return std::unique_ptr<ConnectivityPlatform>(make());
#else
  return std::unique_ptr<ConnectivityPlatform>(ovraMakeSystemConnectivityPlatform());
#endif
}

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

// A lookup still running when its platform went: nobody is left to answer.
class LookupAbandoned final : public std::exception {
 public:
  const char* what() const noexcept override { return "the lookup's platform went"; }
};

// The connection kind that means "no network at all".
inline constexpr QLatin1String kConnectionKindNone("none");

// What the operating system says about the network: the kinds of the current
// connections, name resolution and change reports. Tests replace it.
class ConnectivityPlatform : public QObject {
  Q_OBJECT
 public:
  explicit ConnectivityPlatform(QObject* parent = nullptr) : QObject(parent) {}

  // "none" when the system knows there is no network, otherwise the medium
  // ("ethernet", "wifi", "cellular", "bluetooth", "unknown"); an empty list
  // when the system cannot tell.
  virtual QStringList connectionKinds() = 0;
  // The addresses of host, as text; an empty list when the lookup fails. A lookup
  // still running when the platform is destroyed ends with LookupAbandoned on
  // the next turn, after the destruction.
  virtual QCoro::Task<QStringList> lookupHost(QString host) = 0;
  // Starts connectionKindsChanged. Where the system reports no changes,
  // nothing is ever emitted.
  virtual void watchChanges() = 0;

 signals:
  void connectionKindsChanged(const QStringList& kinds);
};

// The running system's platform: QNetworkInformation for kinds and changes,
// QHostInfo for name resolution. It lives in the network module, opened here;
// without that module, a platform that cannot tell the kinds and resolves
// nothing (the reason is logged).
std::unique_ptr<ConnectivityPlatform> createSystemConnectivityPlatform();

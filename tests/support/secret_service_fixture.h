#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private session bus with an unlocked Secret Service (gnome-keyring) for
// tests of code that keeps secrets in the user's keychain. The bus, the keyring
// and its password are throwaway and live in a temporary folder, so the real
// user's bus and keyrings are never touched. While started, this process's
// DBUS_SESSION_BUS_ADDRESS points at the private bus.
// Only on Linux and the BSDs; start() fails elsewhere.
class SecretServiceFixture final {
 public:
  SecretServiceFixture() = default;
  // Stops both daemons and restores the environment.
  ~SecretServiceFixture();
  Q_DISABLE_COPY_MOVE(SecretServiceFixture)

  // false, with failure() saying why, when a program is missing or does not come up in time.
  bool start();
  void stop();
  QString failure() const { return _failure; }
  QString busAddress() const { return _busAddress; }

 private:
  bool fail(const QString& why);
  bool waitForSecretService(int timeoutMs);

  std::unique_ptr<QTemporaryDir> _dir;
  QProcess _bus;
  QProcess _keyring;
  QString _busAddress;
  QString _failure;
  bool _started = false;
  bool _hadAddress = false;
  QByteArray _previousAddress;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class StandInBackend;

// The update download server: a manifest at "/version.json" and installer
// files under "/downloads/". Tests change the data freely between requests.
struct UpdateDemoData {
  nlohmann::json manifest;
  // Served in place of the manifest when set (garbage, an empty body, ...).
  std::optional<QByteArray> rawManifest;
  int manifestStatus = 200;
  // The manifest's answer waits until the test releases it (StandInBackend::release).
  bool holdManifest = false;
  bool stallManifest = false;

  QString installerName = QStringLiteral("ovra-setup.exe");
  QByteArray installer;
  int installerStatus = 200;
  int installerDelayMs = 0;

  // A manifest offering version, its installer on backend, forced below
  // forceUpdateBelow, with the installer's true digest.
  static UpdateDemoData offering(const StandInBackend& backend, const QString& version,
                                 const QString& forceUpdateBelow, const QByteArray& installer);
  // The lower-case hex SHA-256 of bytes.
  static QString sha256Of(const QByteArray& bytes);
};

void installUpdateRoutes(StandInBackend& backend, UpdateDemoData& data);

QString manifestUrl(const StandInBackend& backend);

#include "support/update_routes.h"

#include <QCryptographicHash>

#include "support/stand_in_backend.h"

using nlohmann::json;
using Request = StandInBackend::Request;
using Answer = StandInBackend::Answer;

QString UpdateDemoData::sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

UpdateDemoData UpdateDemoData::offering(const StandInBackend& backend, const QString& version,
                                        const QString& forceUpdateBelow, const QByteArray& installer) {
  UpdateDemoData data;
  data.installer = installer;
  // The address and digest are computed once, here. A test that later changes installerName or
  // installer must change the manifest too if they are to agree.
  data.manifest = {{"version", version.toStdString()},
                   {"build_number", 42},
                   {"download_url", (backend.baseUrl() + QStringLiteral("/downloads/") + data.installerName).toStdString()},
                   {"release_notes", "Faster session review."},
                   {"force_update_below", forceUpdateBelow.toStdString()},
                   {"sha256", sha256Of(installer).toStdString()}};
  return data;
}

// The handlers keep a reference to data, so it must outlive the routes.
void installUpdateRoutes(StandInBackend& backend, UpdateDemoData& data) {
  backend.route("GET", QStringLiteral("/version.json"), [&data](const Request&) {
    // A rawManifest that is set but empty still wins, giving an empty body.
    Answer answer = StandInBackend::raw(data.manifestStatus, data.rawManifest.value_or(QByteArray::fromStdString(data.manifest.dump())));
    answer.held = data.holdManifest;
    answer.stall = data.stallManifest;
    return answer;
  });
  backend.route("GET", QStringLiteral("/downloads/:file"), [&data](const Request& request) {
    // Only the current installerName is served; another name gets 404 whatever installerStatus
    // says.
    if (request.params.value(QStringLiteral("file")) != data.installerName) {
      return StandInBackend::raw(404, "no such file", "text/plain");
    }
    Answer answer = StandInBackend::raw(data.installerStatus, data.installer, "application/octet-stream");
    answer.delayMs = data.installerDelayMs;
    return answer;
  });
}

QString manifestUrl(const StandInBackend& backend) { return backend.baseUrl() + QStringLiteral("/version.json"); }

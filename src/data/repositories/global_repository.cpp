/*
 * Sends the application-wide calls: configuration, device registration and support messages. Each
 * one passes through _fetch, which applies the loading setting, and the calls that only save
 * something report success as the presence of an answer. A support ticket is the longer path: its
 * attachments are read one after another on a worker, gathered in a multipart form and sent as one
 * body.
 */
#include "data/repositories/global_repository.h"

#include <QFile>
#include <QFileInfo>

#include "core/utils/worker.h"
#include "data/network/api_call.h"
#include "data/network/multipart_form.h"

QCoro::Task<std::optional<json>> GlobalRepository::_fetch(HttpRequest request) {
  request.setLoading(_loading);
  co_return co_await ApiCall::fetch(_client, std::move(request));
}

QCoro::Task<std::optional<AppConfigModel>> GlobalRepository::fetchAppConfigRepo() {
  const QString path = QStringLiteral("/api/v3/doctor/config");
  const auto body = co_await _fetch(ApiCall::getRequest(path));
  if (!body) co_return std::nullopt;
  co_return ApiCall::parse<AppConfigModel>(*body, QStringLiteral("GET ") + path);
}

QCoro::Task<bool> GlobalRepository::registerDevice(DeviceRegistrationData data) {
  const auto body = co_await _fetch(ApiCall::jsonRequest("POST", QStringLiteral("/api/v3/device/doctor"), data.toJson()));
  co_return body.has_value();
}

QCoro::Task<bool> GlobalRepository::sendContactSupport(ordered_json fields) {
  const auto body = co_await _fetch(ApiCall::jsonRequest("POST", QStringLiteral("/api/v3/doctor/support"), fields));
  co_return body.has_value();
}

// Judges by the file name alone and never opens the file: "scan.JPG" gives "jpg" and so
// image/jpeg. Without a dot the whole path is compared. An unlisted extension gives nothing, and
// the caller picks the fallback.
std::optional<QByteArray> GlobalRepository::imageMediaTypeFor(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString extension = (dot < 0 ? path : path.mid(dot + 1)).toLower();
  if (extension == QLatin1String("png")) return QByteArray("image/png");
  if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) return QByteArray("image/jpeg");
  if (extension == QLatin1String("webp")) return QByteArray("image/webp");
  return std::nullopt;
}

QCoro::Task<bool> GlobalRepository::submitSupportTicket(QStringList attachments, QString body, QString emailId,
                                                        QString subject) {
  MultipartForm form;
  form.addField(QStringLiteral("subject"), subject);
  form.addField(QStringLiteral("body"), body);
  // An empty address leaves the field out altogether instead of sending it blank.
  if (!emailId.isEmpty()) form.addField(QStringLiteral("emailID"), emailId);
  for (const QString& path : attachments) {
    // A picture of megabytes, or a file on a slow share, must not hold up the window.
    auto reading = runOnWorker([path]() -> std::optional<QByteArray> {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
      return file.readAll();
    });
    // The window's events go on during this wait. The repository must outlive it, since _fetch is
    // called on this object afterwards.
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes) {
      errorHandling(QStringLiteral("The attachment %1 could not be read").arg(QFileInfo(path).fileName()));
      co_return false;
    }
    // Only the file's own name is sent, not the folder it lies in.
    form.addFile(QStringLiteral("attachments"), QFileInfo(path).fileName(),
                 imageMediaTypeFor(path).value_or(QByteArray("application/octet-stream")), *bytes);
  }
  HttpRequest request;
  request.method = "POST";
  request.path = QStringLiteral("/api/v3/doctor/support");
  // All parts must be in the form by now. The whole body, every attachment included, is held in
  // memory.
  request.body = form.body();
  request.headers.append({"Content-type", form.contentType()});
  const auto answer = co_await _fetch(std::move(request));
  co_return answer.has_value();
}

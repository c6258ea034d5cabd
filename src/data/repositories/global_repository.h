#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

#include "data/models/app_config_model.h"
#include "data/models/device_registration_model.h"
#include "data/network/http_types.h"

class HttpClient;

// The backend calls that belong to the application as a whole.
class GlobalRepository final {
 public:
  explicit GlobalRepository(HttpClient& client, Loading loading = Loading::blocking)
      : _client(client), _loading(loading) {}

  QCoro::Task<std::optional<AppConfigModel>> fetchAppConfigRepo();
  QCoro::Task<bool> registerDevice(DeviceRegistrationData data);
  // fields: "emailID", "subject", "body".
  QCoro::Task<bool> sendContactSupport(ordered_json fields);
  // Unreadable attachments end it with false before anything is sent.
  QCoro::Task<bool> submitSupportTicket(QStringList attachments, QString body, QString emailId, QString subject);

  static std::optional<QByteArray> imageMediaTypeFor(const QString& path);

 private:
  QCoro::Task<std::optional<json>> _fetch(HttpRequest request);

  HttpClient& _client;
  Loading _loading;
};

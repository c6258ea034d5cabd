#include "data/repositories/protocol_repository.h"

#include "core/utils/app_logger.h"
#include "data/network/api_call.h"

namespace {
const QString kProtocolTag = QStringLiteral("PROTOCOL");

// Deletions read the answer themselves: an empty 2xx answer is logged as a
// failed deletion as well as an unreadable one, and never shown.
// `what` names the deletion in the log lines: "protocol" or "session".
QCoro::Task<bool> _delete(HttpClient& client, HttpRequest request, QString what) {
  std::optional<HttpResponse> response;
  try {
    response = co_await client.send(std::move(request));
  } catch (const HttpException& failure) {
    AppLogger::error(kProtocolTag, QStringLiteral("Delete %1 request failure: %2").arg(what, failure.message()));
    ApiFailures::handleRequestException(failure);
    errorHandling(failure);
    co_return false;
  }
  try {
    const json body = ApiFailures::bodyOf(*response);
    if (ApiFailures::isSuccess(response->statusCode, body)) co_return true;
    AppLogger::error(kProtocolTag, QStringLiteral("Delete %1 failed: %2").arg(what, QString::fromUtf8(response->body)));
    JsonRead::requireObject(body, "deletion answer");
    ApiFailures::handleFailure(body);
  } catch (const std::exception& e) {
    AppLogger::error(kProtocolTag, QStringLiteral("Delete %1 error: %2").arg(what, QString::fromUtf8(e.what())));
    errorHandling(e);
  }
  co_return false;
}
}  // namespace

QCoro::Task<bool> ProtocolRepository::createUpdateProtocolRepo(ordered_json body, bool isUpdate) {
  const QByteArray method = isUpdate ? QByteArrayLiteral("PATCH") : QByteArrayLiteral("POST");
  HttpRequest request = ApiCall::jsonRequest(method, QStringLiteral("/api/v3/protocol"), body);
  request.setLoading(_loading);
  const auto answer = co_await ApiCall::fetch(_client, std::move(request));
  co_return answer.has_value();
}

QCoro::Task<bool> ProtocolRepository::deleteProtocolRepo(QString patientId) {
  HttpRequest request;
  request.method = "DELETE";
  request.path = QStringLiteral("/api/v3/protocol/") + encodeUrlPart(patientId);
  request.setLoading(_loading);
  co_return co_await _delete(_client, std::move(request), QStringLiteral("protocol"));
}

QCoro::Task<bool> ProtocolRepository::deleteSession(QString sessionId, QString protocolId) {
  HttpRequest request;
  request.method = "DELETE";
  request.path = QStringLiteral("/api/v3/protocol/session/") + encodeUrlPart(sessionId) + QStringLiteral("?protocol=") +
                 encodeUrlPart(protocolId);
  request.setLoading(_loading);
  // Signed out there is nothing to send: an empty header would reach the backend as a blank sign-in.
  const QString token = _token ? _token() : QString();
  if (!token.isEmpty()) HttpHeader::set(request.headers, "Authorization", token.toUtf8());
  co_return co_await _delete(_client, std::move(request), QStringLiteral("session"));
}

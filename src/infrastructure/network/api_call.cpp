#include "infrastructure/network/api_call.h"

namespace ApiCall {

namespace {
// The backend answered and said no (a wrong password or code, an unknown
// address): an expected outcome, not a fault of this program.
bool _isRefusal(const HttpException& failure) {
  if (failure.kind() != HttpFailureKind::badResponse || !failure.response()) return false;
  const int status = failure.response()->statusCode;
  return status >= 400 && status <= 499;
}
}  // namespace

QCoro::Task<std::optional<json>> fetch(HttpClient& client, HttpRequest request, Options options) {
  std::optional<HttpException> failure;
  std::optional<HttpResponse> response;
  try {
    response = co_await client.send(std::move(request));
  } catch (const HttpException& e) {
    failure = e;
  }
  if (failure) {
    if (failure->isOwnerGone() || options.quietFailures.contains(failure->kind())) co_return std::nullopt;
    ApiFailures::handleRequestException(*failure, options.showErrorToUser);
    // A refusal has had its one log line above; a stack trace is for real faults.
    if (!_isRefusal(*failure)) errorHandling(*failure);
    co_return std::nullopt;
  }
  const json body = ApiFailures::bodyOf(*response);
  if (!body.is_object()) {
    errorHandling(QStringLiteral("The answer of %1 is not a JSON object").arg(response->statusCode));
    co_return std::nullopt;
  }
  if (!ApiFailures::isSuccess(response->statusCode, body, options.rule)) {
    if (response->statusCode >= 200 && response->statusCode <= 299) ApiFailures::handleFailure(body);
    co_return std::nullopt;
  }
  co_return body;
}

HttpRequest jsonRequest(const QByteArray& method, const QString& path, const json& body) {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.body = QByteArray::fromStdString(body.dump());
  return request;
}

HttpRequest jsonRequest(const QByteArray& method, const QString& path, const ordered_json& body) {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.body = QByteArray::fromStdString(body.dump());
  return request;
}

HttpRequest getRequest(const QString& path) {
  HttpRequest request;
  request.method = "GET";
  request.path = path;
  return request;
}

}  // namespace ApiCall

/*
 * Asks the backend about one session instance and turns each answer into a model. The timeline and
 * the feedback share _fetchThrowing, so their failures reach the caller as a std::runtime_error
 * that begins with the text of that call. The presigned address goes through TestedAnswer::fetch
 * instead and ends in nothing when no usable address comes back.
 */
#include "data/repositories/session_instance_repository.h"

#include <stdexcept>

#include "core/constants/build_settings.h"
#include "data/models/presigned_url_models.h"
#include "data/network/api_call.h"
#include "data/network/http_client.h"
#include "data/repositories/tested_answer.h"

namespace {
// These three calls name the whole address rather than a path under the client's base.
QString _onApiHost(const QString& path) { return BuildSettings::apiBaseUrl() + path; }

// The tail is appended as it stands, so it must bring its own leading slash, as "/timeline" does;
// only the id is encoded.
QString _sessionInstancePath(const QString& id, const char* tail) {
  return QStringLiteral("/api/v3/session-instance/") + encodeUrlPart(id) + QLatin1String(tail);
}
}  // namespace

QCoro::Task<ordered_json> SessionInstanceRepository::_fetchThrowing(QString path, QString context) {
  std::string failure;
  try {
    HttpRequest request = ApiCall::getRequest(_onApiHost(path));
    request.setLoading(_loading);
    const HttpResponse response = co_await _client.send(std::move(request));
    co_return JsonRead::parseOrderedObject(response.body);
  } catch (const std::exception& e) {
    // The text is copied because the caught exception is gone once the handler ends.
    failure = e.what();
  }
  throw std::runtime_error(context.toStdString() + failure);
}

QCoro::Task<QList<SessionTimelineEvent>> SessionInstanceRepository::getSessionTimelineEvents(QString sessionInstanceId) {
  const QString context = QStringLiteral("Failed to fetch session timeline: ");
  const ordered_json body = co_await _fetchThrowing(_sessionInstancePath(sessionInstanceId, "/timeline"), context);
  // Only the conversion is guarded here. The fetch above already prefixes its own failures, so
  // inside this block their message would carry the context twice.
  try {
    co_return SessionTimelineResponse::fromJson(body).timeline;
  } catch (const std::exception& e) {
    throw std::runtime_error(context.toStdString() + e.what());
  }
}

QCoro::Task<FeedbackResponse> SessionInstanceRepository::getFeedback(QString sessionInstanceId) {
  const QString context = QStringLiteral("Failed to fetch feedback: ");
  const ordered_json body = co_await _fetchThrowing(
      QStringLiteral("/api/v3/feedback/session-instance/") + encodeUrlPart(sessionInstanceId), context);
  try {
    // The plain json copy sorts its keys, so the order received is lost from here on.
    co_return FeedbackResponse::fromJson(json(body));
  } catch (const std::exception& e) {
    throw std::runtime_error(context.toStdString() + e.what());
  }
}

QCoro::Task<std::optional<QString>> SessionInstanceRepository::getPresignedUrl(QString sessionInstanceId,
                                                                              QString fileUrl) {
  const QString id = sessionInstanceId.trimmed();
  const QString url = fileUrl.trimmed();
  // Ids or addresses made only of spaces are empty after trimming and send no request.
  if (id.isEmpty() || url.isEmpty()) co_return std::nullopt;

  const QString path = _sessionInstancePath(id, "/presigned-url");
  HttpRequest request = ApiCall::jsonRequest("POST", _onApiHost(path), PresignUrlRequest{url}.toJson());
  // Replaces the whole header list, so nothing that jsonRequest put there remains.
  request.headers = TestedAnswer::jsonHeaders(_token());
  request.setLoading(_loading);
  const auto body = co_await TestedAnswer::fetch(_client, std::move(request));
  if (!body) co_return std::nullopt;
  const auto answer = ApiCall::parse<PresignedUrlResponse>(*body, QStringLiteral("POST ") + path);
  if (!answer || !answer->data || answer->data->url.isEmpty()) co_return std::nullopt;
  co_return answer->data->url;
}

/*
 * Sends analytics events and screen changes as JSON posts, each carrying the screen, user id and
 * tags held at that moment. Setting the user id or a tag only changes that state and sends
 * nothing, so both must be set before the event they should appear in. _post() builds the body and
 * hands it to the coroutine _send().
 */
#include "core/services/analytics_recorder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include "core/utils/app_logger.h"
#include "core/utils/json_reader.h"
#include "infrastructure/network/http_client.h"

namespace {
// Fire and forget: a failed send is logged and dropped.
QCoro::Task<void> _send(HttpClient* client, QString endpoint, QByteArray body) {
  // Endpoint and body are taken by value because the coroutine can still be suspended after
  // _post() has returned and its locals are gone.
  HttpRequest request;
  request.method = "POST";
  request.path = endpoint;
  request.body = std::move(body);
  request.headers = {{"Content-Type", "application/json"}};
  try {
    co_await client->send(std::move(request));
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("CLARITY"), QStringLiteral("Failed to send event: ") + QString::fromUtf8(e.what()));
  }
}
}  // namespace

HttpAnalyticsRecorder::HttpAnalyticsRecorder(QString endpoint, QString projectId, QObject* parent)
    : QObject(parent), _endpoint(std::move(endpoint)), _projectId(std::move(projectId)) {
  // Any other endpoint, an empty one included, leaves the client null, which turns _post() into a
  // no-op.
  if (_endpoint.startsWith(QLatin1String("https://")) || _endpoint.startsWith(QLatin1String("http://"))) {
    HttpOptions options;
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 15000;
    _client = std::make_unique<HttpClient>(options);
  }
}

HttpAnalyticsRecorder::~HttpAnalyticsRecorder() = default;

void HttpAnalyticsRecorder::sendCustomEvent(const QString& name) { _post(QStringLiteral("event"), name); }

void HttpAnalyticsRecorder::setCurrentScreenName(const QString& name) {
  // Stored before posting, so the event's "screen" field already holds the new name.
  _screenName = name;
  _post(QStringLiteral("screen"), name);
}

void HttpAnalyticsRecorder::setCustomUserId(const QString& id) { _userId = id; }

void HttpAnalyticsRecorder::setCustomTag(const QString& key, const QString& value) {
  // A known key is overwritten in place, so each key occurs once and keeps its position.
  for (auto& tag : _tags) {
    if (tag.first == key) {
      tag.second = value;
      return;
    }
  }
  _tags.append({key, value});
}

void HttpAnalyticsRecorder::_post(const QString& kind, const QString& name) {
  // Such events are dropped, not queued for later.
  if (!_client || _projectId.isEmpty()) return;
  ordered_json tags = ordered_json::object();
  for (const auto& [key, value] : _tags) tags[key.toStdString()] = value.toStdString();
  ordered_json body;
  body["projectId"] = _projectId.toStdString();
  body["kind"] = kind.toStdString();
  body["name"] = name.toStdString();
  body["screen"] = _screenName.toStdString();
  body["userId"] = _userId.toStdString();
  body["tags"] = tags;
  body["at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  _send(_client.get(), _endpoint, QByteArray::fromStdString(body.dump()));
}

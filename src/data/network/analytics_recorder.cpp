/*
 * Posts usage events as JSON without making the caller wait. Setters for user, screen and tags
 * change stored state, and _post copies that state into each body, so an event carries the values
 * of its own moment. _send counts the requests under way, and allSent fires when the count returns
 * to zero, which whenSent uses to delay work such as quitting. No client is created for an address
 * that is not http or https, and then nothing is sent.
 */
#include "data/network/analytics_recorder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "core/utils/app_logger.h"
#include "core/utils/json_reader.h"
#include "data/network/http_client.h"


HttpAnalyticsRecorder::HttpAnalyticsRecorder(QString endpoint, QString projectId, QObject* parent)
    : QObject(parent), _endpoint(std::move(endpoint)), _projectId(std::move(projectId)) {
  if (_endpoint.startsWith(QLatin1String("https://")) || _endpoint.startsWith(QLatin1String("http://"))) {
    HttpOptions options;
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 15000;
    _client = std::make_unique<HttpClient>(options);
  }
}

HttpAnalyticsRecorder::~HttpAnalyticsRecorder() {
  // Must come before the client is released: sends that end because of the release check this flag
  // and leave without touching the count or emitting.
  _closing = true;
  // Ends the sends under way while the rest of the recorder is still whole.
  _client.reset();
}

void HttpAnalyticsRecorder::sendCustomEvent(const QString& name) { _post(QStringLiteral("event"), name); }

void HttpAnalyticsRecorder::setCurrentScreenName(const QString& name) {
  _screenName = name;
  _post(QStringLiteral("screen"), name);
}

void HttpAnalyticsRecorder::setCustomUserId(const QString& id) { _userId = id; }

// Keys stay unique: a known key has its value replaced in place, so its position in the list does
// not change.
void HttpAnalyticsRecorder::setCustomTag(const QString& key, const QString& value) {
  for (auto& tag : _tags) {
    if (tag.first == key) {
      tag.second = value;
      return;
    }
  }
  _tags.append({key, value});
}

void HttpAnalyticsRecorder::removeCustomTag(const QString& key) {
  _tags.removeIf([&key](const QPair<QString, QString>& tag) { return tag.first == key; });
}

void HttpAnalyticsRecorder::_post(const QString& kind, const QString& name) {
  // State setters have already done their work by now, so without a client or project id only the
  // sending is skipped.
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
  // QCoro tasks start at once and keep running after the Task object is gone, so dropping it does
  // not cancel the send. The body is passed by value and lives in the coroutine.
  [[maybe_unused]] auto sending = _send(QByteArray::fromStdString(body.dump()));
}

// Fire and forget: a failed send is logged and dropped.
QCoro::Task<void> HttpAnalyticsRecorder::_send(QByteArray body) {
  HttpRequest request;
  request.method = "POST";
  request.path = _endpoint;
  request.body = std::move(body);
  request.headers = {{"Content-Type", "application/json"}};
  const QPointer<HttpAnalyticsRecorder> self(this);
  ++_inFlight;
  try {
    co_await _client->send(std::move(request));
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("CLARITY"), QStringLiteral("Failed to send event: ") + QString::fromUtf8(e.what()));
  }
  // The recorder may have been destroyed during the wait. The pointer is tested first because
  // reading _closing already needs a living object.
  if (!self || _closing) co_return;
  if (--_inFlight == 0) emit allSent();
}

void HttpAnalyticsRecorder::whenSent(std::chrono::milliseconds limit, std::function<void()> then) {
  if (_inFlight == 0) {
    then();
    return;
  }
  // Whichever comes first runs it; the other finds it gone.
  auto once = std::make_shared<std::function<void()>>(std::move(then));
  const auto run = [once] {
    if (!*once) return;
    // The function is emptied before it is called, so the later trigger, or one raised from inside
    // the call, finds nothing to run.
    const auto call = std::exchange(*once, {});
    call();
  };
  // Both triggers use the recorder as context, so neither runs once it is destroyed.
  connect(this, &HttpAnalyticsRecorder::allSent, this, run, Qt::SingleShotConnection);
  QTimer::singleShot(limit, this, run);
}

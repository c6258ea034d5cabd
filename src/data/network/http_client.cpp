#include "data/network/http_client.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <coroutine>

#include "core/utils/bounded_json.h"
#include "core/utils/owned_delay.h"
#include "data/network/http_wire.h"

QCoro::Task<void> HttpInterceptor::onRequest(HttpRequest&) { co_return; }
void HttpInterceptor::onResponse(const HttpRequest&, const HttpResponse&) {}
void HttpInterceptor::onError(const HttpRequest&, const HttpException&) {}

HttpClient::HttpClient(HttpOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _sends(true), _era(std::make_shared<Era>()) {}

HttpClient::HttpClient(HttpClient& shared)
    : QObject(&shared), _options(shared._options), _era(shared._era), _shared(&shared) {}

HttpClient::~HttpClient() {
  _closing = true;
  // An owner's client goes with its shared client, which ends every reply.
  if (_wire == nullptr) return;
  // A reply freed with its wire never finishes, and whoever awaits it would
  // stay suspended for good. Aborting finishes each one; a request started from
  // inside that emission is refused.
  QSet<HttpWireReply*> aborted;
  for (;;) {
    HttpWireReply* running = nullptr;
    for (auto* reply : _wire->findChildren<HttpWireReply*>(Qt::FindDirectChildrenOnly)) {
      if (reply->isRunning() && !aborted.contains(reply)) running = reply;
    }
    if (running == nullptr) break;
    aborted.insert(running);
    running->abort();
  }
}

const HttpOptions& HttpClient::options() const { return _shared ? _shared->_options : _options; }

const QList<std::shared_ptr<HttpInterceptor>>& HttpClient::interceptors() const {
  return _shared ? _shared->_interceptors : _interceptors;
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
  if (_shared) {
    _shared->addInterceptor(std::move(interceptor));
    return;
  }
  _interceptors.append(std::move(interceptor));
}

HttpClient& HttpClient::forOwner(QObject* owner) {
  Q_ASSERT(owner != nullptr);
  if (_shared) return _shared->forOwner(owner);
  if (auto* open = _ownerClients.value(owner)) return *open;
  auto* client = new HttpClient(*this);
  _ownerClients.insert(owner, client);
  connect(owner, &QObject::destroyed, client, [this, client, owner] {
    _ownerClients.remove(owner);
    client->_closeForGoneOwner();
  });
  return *client;
}

void HttpClient::_closeForGoneOwner() {
  _closing = true;
  // Each reply is aborted from the event loop, not inside the owner's destruction; its request then
  // ends as ownerGone. Should the shared client go first, it ends them at once.
  for (const auto& reply : std::as_const(_issued)) {
    if (!reply) continue;
    QMetaObject::invokeMethod(
        reply.data(),
        [running = reply.data()] {
          if (running->isRunning()) running->abort();
        },
        Qt::QueuedConnection);
  }
}

void HttpClient::endRequestsInFlight() {
  ++_era->count;
  _era->wires.removeIf([](const QPointer<HttpWire>& wire) { return wire.isNull(); });
  // Aborted from the event loop, as for a gone owner: the caller may be inside a reply's emission.
  for (const auto& wire : std::as_const(_era->wires)) {
    for (auto* reply : wire->findChildren<HttpWireReply*>(Qt::FindDirectChildrenOnly)) {
      QMetaObject::invokeMethod(
          reply,
          [running = QPointer<HttpWireReply>(reply)] {
            if (running && running->isRunning()) running->abort();
          },
          Qt::QueuedConnection);
    }
  }
}

std::unique_ptr<HttpClient> HttpClient::copyWith(HttpOptions options) const {
  auto copy = std::make_unique<HttpClient>(std::move(options));
  copy->_era = _era;
  for (const auto& interceptor : interceptors()) copy->addInterceptor(interceptor);
  if (_shared) copy->_sendsFor = QPointer<HttpClient>(const_cast<HttpClient*>(this));
  else copy->_sendsFor = _sendsFor;
  return copy;
}

QUrl HttpClient::resolve(const QString& path) const {
  const bool absolute = path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
  const QString text = absolute ? path : options().baseUrl + path;
  // Callers encode their parts; strict parsing keeps them as they are.
  return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

QCoro::Task<HttpResponse> HttpClient::get(const QString& path, QVariantMap extra) {
  HttpRequest request;
  request.method = "GET";
  request.path = path;
  request.extra = std::move(extra);
  co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString& path, QByteArray body, HttpHeaders headers) {
  HttpRequest request;
  request.method = "POST";
  request.path = path;
  request.body = std::move(body);
  request.headers = std::move(headers);
  co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, ProgressCallback onProgress) {
  if (_sends) co_return co_await _send(std::move(request), std::move(onProgress), _sendsFor);
  if (_closing) throw HttpException::ownerGone();
  if (!_shared) throw HttpException(HttpFailureKind::cancel, QStringLiteral("The request was cancelled"));
  const QPointer<HttpClient> self(this);
  HttpResponse response = co_await _shared->_send(std::move(request), std::move(onProgress), self);
  if (!self || self->_closing) throw HttpException::ownerGone();
  co_return response;
}

QCoro::Task<HttpResponse> HttpClient::_send(HttpRequest request, ProgressCallback onProgress, Issuer issuer) {
  HttpHeaders merged = _options.headers;
  for (const auto& [name, value] : request.headers) HttpHeader::set(merged, name, value);
  request.headers = merged;

  // Concurrent requests keep the chain they started with.
  const auto chain = _interceptors;
  const std::shared_ptr<Era> eras = _era;
  const quint64 era = eras->count;
  const auto ended = [&eras, era] { return eras->count != era; };
  for (const auto& interceptor : chain) co_await interceptor->onRequest(request);

  std::optional<HttpException> failure;
  HttpResponse response;
  if (ended()) {
    failure = HttpException::ownerGone();
  } else {
    try {
      response = co_await _transfer(request, std::move(onProgress), std::move(issuer));
    } catch (const HttpException& e) {
      failure = e;
    }
    if (ended()) failure = HttpException::ownerGone();
  }
  if (failure) {
    for (const auto& interceptor : chain) interceptor->onError(request, *failure);
    throw *failure;
  }
  for (const auto& interceptor : chain) interceptor->onResponse(request, response);
  co_return response;
}

namespace {
enum class AbortReason { none, connectTimeout, sendTimeout, receiveTimeout, tooLarge, notStored };

bool _mayGoTwice(const QByteArray& method) { return method == "GET" || method == "HEAD" || method == "OPTIONS"; }

HttpException _oversized() { return HttpException::oversized(); }

// Resumes its caller from inside the reply's own finished emission, not on a
// later turn: the client's destructor ends each request that way before the
// replies go with their wire.
class _WireFinished {
 public:
  explicit _WireFinished(HttpWireReply* reply) : _reply(reply) {}
  bool await_ready() const noexcept { return _reply == nullptr || _reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> caller) {
    _connection = QObject::connect(_reply, &HttpWireReply::finished, _reply, [this, caller] {
      QObject::disconnect(_connection);
      caller.resume();
    });
  }
  void await_resume() const noexcept {}

 private:
  HttpWireReply* _reply;
  QMetaObject::Connection _connection;
};
}  // namespace

HttpWire* HttpClient::_openWire(QString* failure) {
  if (_wire == nullptr) {
    _wire = HttpWire::makeShipped(this, failure);
    if (_wire != nullptr) _era->wires.append(_wire);
  }
  return _wire;
}

QCoro::Task<HttpResponse> HttpClient::_transfer(HttpRequest request, ProgressCallback onProgress, Issuer issuer) {
  if (_closing) throw HttpException(HttpFailureKind::cancel, QStringLiteral("The request was cancelled"));
  // The owner may have gone while the interceptors ran.
  const auto ownerGone = [&issuer] { return issuer && (!*issuer || (*issuer)->_closing); };
  if (ownerGone()) throw HttpException::ownerGone();
  const QUrl url = resolve(request.path);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    throw HttpException(HttpFailureKind::unknown, QStringLiteral("Invalid request address"));
  }
  QString unopened;
  HttpWire* wire = _openWire(&unopened);
  if (wire == nullptr) throw HttpException(HttpFailureKind::unknown, unopened);
  QPointer<HttpWireReply> reply = wire->send(url, request.method, request.headers, request.body,
                                             _options.followRedirects, _mayGoTwice(request.method));
  std::unique_ptr<HttpWireReply, void (*)(HttpWireReply*)> owner(reply.data(), [](HttpWireReply* r) {
    r->disconnect();
    r->deleteLater();
  });
  if (issuer) {
    auto& issued = (*issuer)->_issued;
    issued.removeIf([](const QPointer<HttpWireReply>& r) { return r.isNull(); });
    issued.append(reply);
  }
  const auto unlist = qScopeGuard([&issuer, &reply] {
    if (issuer && *issuer) (*issuer)->_issued.removeAll(reply);
  });

  AbortReason reason = AbortReason::none;
  auto abortFor = [&reason, reply](AbortReason why) {
    if (reason != AbortReason::none || !reply) return;
    reason = why;
    reply->abort();
  };

  QTimer connectTimer;
  connectTimer.setSingleShot(true);
  QObject::connect(&connectTimer, &QTimer::timeout, [&] { abortFor(AbortReason::connectTimeout); });
  QTimer sendTimer;
  sendTimer.setSingleShot(true);
  QObject::connect(&sendTimer, &QTimer::timeout, [&] { abortFor(AbortReason::sendTimeout); });
  QTimer receiveTimer;
  receiveTimer.setSingleShot(true);
  receiveTimer.setInterval(_options.receiveTimeoutMs);
  QObject::connect(&receiveTimer, &QTimer::timeout, [&] { abortFor(AbortReason::receiveTimeout); });

  bool connected = false;
  auto markConnected = [&] {
    if (connected) return;
    connected = true;
    connectTimer.stop();
    if (_options.sendTimeoutMs && request.body && !request.body->isEmpty()) sendTimer.start(*_options.sendTimeoutMs);
  };
  QObject::connect(reply, &HttpWireReply::uploadProgress, reply, [&](qint64 sent, qint64) {
    if (sent > 0) markConnected();
  });
  // Once the whole request is out, a failure no longer proves that nothing was done.
  bool sent = false;
  QObject::connect(reply, &HttpWireReply::requestSent, reply, [&] {
    sent = true;
    markConnected();
    sendTimer.stop();
    receiveTimer.start();
  });
  auto dataArrived = [&] {
    markConnected();
    sendTimer.stop();
    receiveTimer.start();
  };
  // The body is taken out of the reply as it arrives: reading it whole at the end would hold
  // the reply's buffer and its copy at once.
  QByteArray body;
  qint64 taken = 0;
  const auto takeBody = [&] {
    if (!reply || reason != AbortReason::none) return;
    if (request.bodySink) {
      const QByteArray piece = reply->readAll();
      taken += piece.size();
      if (_options.maxAnswerBytes && taken > *_options.maxAnswerBytes) {
        abortFor(AbortReason::tooLarge);
      } else if (!piece.isEmpty() && !request.bodySink(piece)) {
        abortFor(AbortReason::notStored);
      }
      return;
    }
    if (body.isEmpty()) {
      const qint64 announced = reply->announcedLength();
      // Only a capped answer is trusted with its announced size.
      if (_options.maxAnswerBytes && announced > 0 && announced <= *_options.maxAnswerBytes) body.reserve(announced);
    }
    body.append(reply->readAll());
    taken = body.size();
    if (_options.maxAnswerBytes && taken > *_options.maxAnswerBytes) {
      body.clear();
      body.squeeze();
      abortFor(AbortReason::tooLarge);
    }
  };
  QObject::connect(reply, &HttpWireReply::metaDataChanged, reply, dataArrived);
  QObject::connect(reply, &HttpWireReply::readyRead, reply, [&] {
    dataArrived();
    takeBody();
  });
  QObject::connect(reply, &HttpWireReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
    if (_options.maxAnswerBytes && (received > *_options.maxAnswerBytes || total > *_options.maxAnswerBytes)) {
      abortFor(AbortReason::tooLarge);
      return;
    }
    if (onProgress) onProgress(received, total);
  });
  connectTimer.start(_options.connectTimeoutMs);

  // A named awaiter: this compiler destroys a temporary one's members twice.
  _WireFinished finished(reply.data());
  co_await finished;
  if (_closing) {
    // Finished by the client's destructor, which frees the reply with its manager right after.
    (void)owner.release();
    if (ownerGone()) throw HttpException::ownerGone();
    throw HttpException(HttpFailureKind::cancel, QStringLiteral("The request was cancelled"));
  }
  // The reply is still inside its own abort() or finished emission here; a caller that drops this client
  // once the request ends would free the reply under it. Go on from a clean stack.
  OwnedDelay turn(this, std::chrono::milliseconds(0));
  if (!co_await turn || !reply) {
    // The client went in that turn, and its replies with it: touch neither.
    (void)owner.release();
    throw HttpException(HttpFailureKind::cancel, QStringLiteral("The request was cancelled"));
  }

  connectTimer.stop();
  sendTimer.stop();
  receiveTimer.stop();
  // Ended by the owner's going (aborted), or answered in the turn it went: either way nothing resumes for it.
  if (ownerGone()) throw HttpException::ownerGone();

  switch (reason) {
    case AbortReason::connectTimeout:
      throw HttpException(HttpFailureKind::connectionTimeout, QStringLiteral("The connection could not be made in time"));
    case AbortReason::sendTimeout:
      throw HttpException(HttpFailureKind::sendTimeout, QStringLiteral("The request could not be sent in time"));
    case AbortReason::receiveTimeout: {
      HttpException failure(HttpFailureKind::receiveTimeout, QStringLiteral("The answer did not arrive in time"));
      throw sent ? HttpException::afterSending(std::move(failure)) : failure;
    }
    case AbortReason::tooLarge: throw _oversized();
    case AbortReason::notStored:
      throw HttpException(HttpFailureKind::unknown, QStringLiteral("The answer could not be stored"));
    case AbortReason::none: break;
  }

  if (const std::optional<int> status = reply->status()) {
    HttpResponse response;
    response.statusCode = *status;
    takeBody();
    if (reason == AbortReason::tooLarge) throw _oversized();
    if (reason == AbortReason::notStored) {
      throw HttpException(HttpFailureKind::unknown, QStringLiteral("The answer could not be stored"));
    }
    response.body = std::move(body);
    if (_options.maxJsonDepth && !BoundedJson::withinDepth(response.body, *_options.maxJsonDepth)) {
      throw HttpException(HttpFailureKind::badResponse, QStringLiteral("The answer nests too deeply"));
    }
    response.headers = reply->rawHeaderPairs();
    response.location = QString::fromUtf8(reply->rawHeader("Location"));
    if (_options.validateStatus(response.statusCode)) co_return response;
    throw HttpException(HttpFailureKind::badResponse,
                        QStringLiteral("The answer has the status %1").arg(response.statusCode), std::move(response));
  }
  HttpException failure(reply->failureKind(), reply->errorString(), std::nullopt, reply->errorString());
  throw sent ? HttpException::afterSending(std::move(failure)) : failure;
}

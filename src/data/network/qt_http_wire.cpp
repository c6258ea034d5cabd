#include "data/network/qt_http_wire.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <cstring>

namespace {

HttpFailureKind _kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::SslHandshakeFailedError: return HttpFailureKind::badCertificate;
    case QNetworkReply::OperationCanceledError: return HttpFailureKind::cancel;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    // A request that may not go twice lost its connection before any answer.
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return HttpFailureKind::connectionError;
    default: return HttpFailureKind::unknown;
  }
}

// The link failed: whatever came before it (a status, part of a body) is no answer.
// Errors from 201 on stand for an HTTP status and go with the answer that carries it.
bool _isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Qt's HTTP layer sends a request again by itself when its connection closes
// before an answer, which a backend that had already read it would take twice.
// A body that cannot be read a second time (sequential, unbuffered) makes that
// resend fail instead, so a request that creates or changes something goes
// once and a lost answer is a failure the doctor sees.
class _OnceOnlyBody final : public QIODevice {
 public:
  _OnceOnlyBody(QByteArray data, QObject* parent) : QIODevice(parent), _data(std::move(data)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return _data.size() - _read + QIODevice::bytesAvailable(); }
  qint64 size() const override { return _data.size(); }

 protected:
  qint64 readData(char* into, qint64 most) override {
    const qint64 count = qMin(most, qint64(_data.size()) - _read);
    if (count <= 0) return _read >= _data.size() ? -1 : 0;
    std::memcpy(into, _data.constData() + _read, static_cast<size_t>(count));
    _read += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray _data;
  qint64 _read = 0;
};

class _QtWireReply final : public HttpWireReply {
 public:
  _QtWireReply(QNetworkReply* reply, QObject* parent) : HttpWireReply(parent), _reply(reply) {
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpWireReply::uploadProgress);
    connect(reply, &QNetworkReply::requestSent, this, &HttpWireReply::requestSent);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpWireReply::metaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &HttpWireReply::readyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpWireReply::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &HttpWireReply::finished);
  }
  ~_QtWireReply() override {
    // Possibly inside one of the reply's own emissions: it goes on a later turn.
    if (!_reply) return;
    _reply->disconnect(this);
    _reply->deleteLater();
  }

  void abort() override {
    if (_reply) _reply->abort();
  }
  bool isRunning() const override { return _reply && _reply->isRunning(); }
  // A reply freed with its manager never finishes: count it as finished.
  bool isFinished() const override { return !_reply || _reply->isFinished(); }
  QByteArray readAll() override { return _reply ? _reply->readAll() : QByteArray(); }
  qint64 announcedLength() const override {
    return _reply ? _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
  }
  std::optional<int> status() const override {
    if (!_reply) return std::nullopt;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || _isTransportError(_reply->error())) return std::nullopt;
    return status.toInt();
  }
  HttpFailureKind failureKind() const override {
    return _reply ? _kindOf(_reply->error()) : HttpFailureKind::cancel;
  }
  QString errorString() const override {
    return _reply ? _reply->errorString() : QStringLiteral("The request was cancelled");
  }
  HttpHeaders rawHeaderPairs() const override {
    HttpHeaders headers;
    if (_reply) {
      for (const auto& header : _reply->rawHeaderPairs()) headers.append(header);
    }
    return headers;
  }
  QByteArray rawHeader(const QByteArray& name) const override { return _reply ? _reply->rawHeader(name) : QByteArray(); }

 private:
  QPointer<QNetworkReply> _reply;
};

}  // namespace

QtHttpWire::QtHttpWire(QObject* parent) : HttpWire(parent), _network(new QNetworkAccessManager(this)) {
  // The client's own timers decide; Qt's whole-transfer time-out stays off.
  _network->setTransferTimeout(0);
}

HttpWireReply* QtHttpWire::send(const QUrl& url, const QByteArray& method, const HttpHeaders& headers,
                                const std::optional<QByteArray>& body, bool followRedirects, bool mayGoTwice) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nullptr;
  if (mayGoTwice) {
    reply = body ? _network->sendCustomRequest(request, method, *body) : _network->sendCustomRequest(request, method);
  } else {
    const QByteArray data = body.value_or(QByteArray());
    request.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* once = new _OnceOnlyBody(data, nullptr);
    reply = _network->sendCustomRequest(request, method, once);
    once->setParent(reply);
  }
  return new _QtWireReply(reply, this);
}

extern "C" Q_DECL_EXPORT HttpWire* ovraMakeHttpWire(QObject* parent) { return new QtHttpWire(parent); }
